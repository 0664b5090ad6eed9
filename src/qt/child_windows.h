// The nine child windows of the panel: parameter pages, register display,
// data acquisition and automatic tuning. Each is owned by the main window
// (it stays above it and has no task-bar entry), starts hidden, and its close
// box or Escape only hides it, so its button shows it again as it was. A
// close guard may keep it open (the Data Acquisition window asks first while
// it records). It opens beside the main window, not over its buttons, or
// where the user left it last time.
//
// Its controls stand in a scroll area that shows them whole wherever the
// screen has room, and scrolls on a screen too small for them. Below them,
// always in view, a STOP button stops the motor as the main window's STOP
// does, so the motor can be stopped from whichever window is in front.
#pragma once

#include <QDialog>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;

#include "qt/window_builder.h"

namespace motavik::qt {

class ChildWindow : public QDialog {
  Q_OBJECT
 public:
  /// Asked before the close box or Escape hides the window; false keeps it.
  using CloseGuard = std::function<bool()>;

  /// `side`, when given, stands to the right of the window's own controls
  /// and takes the spare room when the window is resized.
  ChildWindow(const layout::WindowLayout& table, const BuildContext& context, QWidget* owner,
              QWidget* side = nullptr);

  int dialog() const { return dialog_; }
  /// The window's STOP button; the main window joins it to the motor stop.
  QPushButton* stopButton() const { return stopButton_; }
  /// The scroll area around the window's own controls.
  QScrollArea* controlsArea() const { return controlsArea_; }

  /// Sizes the window as `remembered` says, else to show its controls
  /// whole, but no larger than `area` (a screen's available area) leaves
  /// room for, its frame included; the controls scroll when cut.
  void fitInto(const QRect& area, const std::optional<QSize>& remembered = std::nullopt);

  void setCloseGuard(CloseGuard guard) { closeGuard_ = std::move(guard); }
  /// The area (global coordinates) the window should leave clear: the main
  /// window's RUN/STOP button.
  void setKeepClear(std::function<QRect()> area) { keepClear_ = std::move(area); }
  /// The main window's controls (global coordinates): a remembered place
  /// that would cover any of them is not used, nor one over the main window
  /// where the placement rule has room beside it; so places remembered on a
  /// small screen do not pile the windows onto the main window on another.
  void setOwnerControls(std::function<QRegion()> area) { ownerControls_ = std::move(area); }

  /// The close box and Escape: hides the window unless the close guard
  /// keeps it.
  void reject() override;

 protected:
  /// Enter presses the focused button; without one it does what it does in
  /// any dialog (presses the window's default button, if it has one).
  void keyPressEvent(QKeyEvent* event) override;
  /// The first time: where it was left last run, if a screen still shows
  /// that place, else beside the main window.
  void showEvent(QShowEvent* event) override;
  /// Remembers where the window was left, and its size.
  void hideEvent(QHideEvent* event) override;

 private:
  void PlaceOnFirstShow();
  int ScrollBarExtent() const;
  void KeepTitleBarOnScreen();
  /// How long after the first show the window manager's frame is awaited.
  static constexpr int kFrameSettleMs = 150;

  int dialog_;
  bool placed_ = false;
  bool hasSide_ = false;
  CloseGuard closeGuard_;
  std::function<QRect()> keepClear_;
  std::function<QRegion()> ownerControls_;
  QScrollArea* controlsArea_ = nullptr;
  QPushButton* stopButton_ = nullptr;
};

}  // namespace motavik::qt
