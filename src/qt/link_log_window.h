// The link log window: every change of the board link, with its time and
// reason, in the lines the engine presents. Opened from the Windows menu; it
// takes the new lines whether it is open or not, and keeps as many as the
// link log does.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;

namespace motavik::qt {

class LinkLogWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LinkLogWindow(QWidget* owner);

  /// Adds lines after those shown.
  void append(const std::vector<std::string>& lines);
  QString text() const;

 private:
  QPlainTextEdit* view_;
};

}  // namespace motavik::qt
