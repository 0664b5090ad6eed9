// The link log window: every change of the board link, with its time and
// reason, as the engine's link log holds it. Opened from the Windows menu;
// it follows the log while it is open.
#pragma once

#include <QDialog>

#include <cstdint>

class QPlainTextEdit;

namespace motavik {
class LinkLog;
}

namespace motavik::qt {

class LinkLogWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LinkLogWindow(QWidget* owner);

  /// Shows the entries noted since the last call.
  void follow(const LinkLog& log);
  QString text() const;

 private:
  QPlainTextEdit* view_;
  std::uint64_t shown_ = 0;
};

}  // namespace motavik::qt
