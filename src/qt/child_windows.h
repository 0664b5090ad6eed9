// The nine child windows of the panel: parameter pages, register display,
// data acquisition and automatic tuning, each a dock of the main window. It
// opens docked beside or below the main controls (never over them), can
// float, move and be closed; its close box or Escape only hides it, so its
// button shows it again as it was. A close guard may keep it open (the Data
// Acquisition window asks first while it records).
//
// Its controls stand in a scroll area that shows them whole wherever the
// dock has room, and scrolls when it has not. Below them, always in view, a
// STOP button stops the motor as the main window's STOP does, so the motor
// can be stopped from whichever window the user looks at.
#pragma once

#include <QDockWidget>

#include <functional>

class QPushButton;
class QScrollArea;

#include "qt/window_builder.h"

namespace motavik::qt {

class ChildWindow : public QDockWidget {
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
  /// Whether the user can see the window: open, and docked in front of any
  /// window it shares a tab group with (a tab behind another is not seen).
  bool inView() const { return inView_; }
  /// Whether it was ever docked or floated where the user can see it: a
  /// window never shown is placed by the main window's rule first.
  bool placed() const { return placed_; }
  void setPlaced(bool placed) { placed_ = placed; }
  /// The size the window asks for to show its controls whole (its title
  /// bar and STOP included).
  QSize wholeSize() const;

  void setCloseGuard(CloseGuard guard) { closeGuard_ = std::move(guard); }
  /// Docks the window where it first shows (the main window's rule): `dock`
  /// asked once before the window shows, until it is placed, and `docked`
  /// once it shows there.
  void setPlacer(std::function<void(ChildWindow&)> dock, std::function<void()> docked) {
    placer_ = std::move(dock);
    docked_ = std::move(docked);
  }

  void setVisible(bool visible) override;

 signals:
  /// The window came into view or went out of it (shown, hidden, its tab
  /// chosen or another's).
  void inViewChanged(bool inView);

 protected:
  /// Enter presses the focused button; Escape closes the window (as its
  /// close box does).
  void keyPressEvent(QKeyEvent* event) override;
  /// The close box and Escape: hides the window unless the close guard
  /// keeps it.
  void closeEvent(QCloseEvent* event) override;

 private:
  int dialog_;
  bool inView_ = false;
  bool placed_ = false;
  CloseGuard closeGuard_;
  std::function<void(ChildWindow&)> placer_;
  std::function<void()> docked_;
  QScrollArea* controlsArea_ = nullptr;
  QPushButton* stopButton_ = nullptr;
};

}  // namespace motavik::qt
