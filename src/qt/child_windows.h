// The nine child windows of the panel: parameter pages, register display,
// data acquisition and automatic tuning. Each is owned by the main window
// (it stays above it and has no task-bar entry), starts hidden, and its close
// box or Escape only hides it, so its button shows it again as it was.
#pragma once

#include <QDialog>

#include "qt/window_builder.h"

namespace motavik::qt {

class ChildWindow : public QDialog {
  Q_OBJECT
 public:
  /// `side`, when given, stands to the right of the window's own controls
  /// and takes the spare room when the window is resized.
  ChildWindow(const layout::WindowLayout& table, const BuildContext& context, QWidget* owner,
              QWidget* side = nullptr);

  int dialog() const { return dialog_; }

 protected:
  /// Enter presses the focused button; without one it does what it does in
  /// any dialog (presses the window's default button, if it has one).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int dialog_;
};

}  // namespace motavik::qt
