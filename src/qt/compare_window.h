// The comparison of the panel's configuration with a file or the defaults,
// as the panel presents it: a table of the fields that differ (field,
// register, the chip's value and the other side's, as entry texts with
// their units), a "Take" per row and "Load all". It only draws the view and
// passes the user's choices on.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>

#include "panel/compare.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace motavik::qt {

class CompareWindow : public QDialog {
  Q_OBJECT
 public:
  explicit CompareWindow(QWidget* parent = nullptr);

  /// Draws `view` (the table rebuilt only when it changed).
  void draw(const ComparisonView& view);

  /// Where the user's choices go: a row taken, every row, the window closed.
  std::function<void(std::size_t)> onTake;
  std::function<void()> onTakeAll;
  std::function<void()> onClosed;

  QTableWidget* table() const { return table_; }
  QPushButton* loadAllButton() const { return loadAll_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* summary_;
  QTableWidget* table_;
  QPushButton* loadAll_;
  std::optional<ComparisonView> shown_;
};

}  // namespace motavik::qt
