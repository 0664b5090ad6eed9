// The demand typed as a number beside the demand list, and the demand in %
// of full scale. The list has an entry for every demand value; the entry
// field is another way to choose one of them: a typed value is looked up
// among the list's entries, and a value found there is chosen in the list
// as a click on it would choose it (so it reaches the board by the same
// single path). Anything else is refused with a message and sends nothing.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;

namespace motavik::qt {

/// The entry of `list` whose text is the whole number `typed` (blanks
/// round it allowed, as the entries carry them), or why there is none.
struct DemandLookup {
  std::optional<int> index;
  QString problem;  // empty when found
};
DemandLookup FindDemandEntry(const QComboBox& list, const QString& typed);

/// The demand of `index` in % of full scale (the list's last entry), as the
/// panel shows it ("50.0 %"); empty for no entry.
QString DemandPercentText(const QComboBox& list, int index);

class DemandEntry : public QLineEdit {
  Q_OBJECT
 public:
  /// Follows `list` (its text and `percent` show the entry chosen there).
  DemandEntry(QComboBox& list, QLabel& percent, QWidget* parent = nullptr);

  /// Told when a typed value is refused.
  void setProblemSink(std::function<void(const QString&)> sink) { problemSink_ = std::move(sink); }

  /// What Enter does: chooses the typed value in the list, or refuses it.
  /// True when chosen.
  bool choose();

 protected:
  /// Enter chooses the typed value and goes no further (in the main
  /// window it would close the panel); Escape puts back the list's value.
  void keyPressEvent(QKeyEvent* event) override;
  /// Leaving the field unchosen puts back the list's value.
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void follow();

  QPointer<QComboBox> list_;
  QPointer<QLabel> percent_;
  std::function<void(const QString&)> problemSink_;
};

}  // namespace motavik::qt
