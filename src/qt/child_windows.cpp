#include "qt/child_windows.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#include "qt/panel_style.h"
#include "qt/panel_widgets.h"
#include "qt/remembered_settings.h"
#include "qt/window_placement.h"

namespace motavik::qt {

ChildWindow::ChildWindow(const layout::WindowLayout& table, const BuildContext& context,
                         QWidget* owner, QWidget* side)
    : QDialog(owner, kChildWindowFlags), dialog_(table.dialog) {
  setFont(PanelFont());
  if (side) {
    // The controls keep their own size at the top left; the side grows.
    auto* controls = new QWidget;
    BuildWindowContents(*controls, table, context);
    controls->layout()->setContentsMargins(0, 0, 0, 0);
    controls->layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(controls->windowTitle());
    auto* row = new QHBoxLayout(this);
    row->addWidget(controls, 0, Qt::AlignTop);
    row->addWidget(side, 1);
  } else {
    BuildWindowContents(*this, table, context);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
  }
  // Closing (close box, Escape) hides through reject(); the window is never
  // destroyed before the main window.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void ChildWindow::reject() {
  if (closeGuard_ && !closeGuard_()) return;
  QDialog::reject();
}

void ChildWindow::keyPressEvent(QKeyEvent* event) {
  if (PressFocusedButton(*this, *event)) return;
  QDialog::keyPressEvent(event);
}

namespace {

// How many child windows of the same owner are shown already: each opens a
// step further down, so none hides another's title.
int ShownSiblings(const QWidget& window) {
  int shown = 0;
  if (const QWidget* owner = window.parentWidget())
    for (const ChildWindow* sibling : owner->findChildren<ChildWindow*>(Qt::FindDirectChildrenOnly))
      if (sibling != &window && sibling->isVisible()) ++shown;
  return shown;
}

}  // namespace

void ChildWindow::showEvent(QShowEvent* event) {
  const bool first = !placed_;
  if (first) PlaceOnFirstShow();
  QDialog::showEvent(event);
  // A window manager adds its frame once the window is mapped; a window
  // placed at the top of the screen may then have its title bar above it,
  // out of reach. Once the frame is known, the title bar is brought back.
  if (first) QTimer::singleShot(kFrameSettleMs, this, [this] { KeepTitleBarOnScreen(); });
}

void ChildWindow::KeepTitleBarOnScreen() {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  const QRect frame = frameGeometry();
  if (frame.top() < area.top()) move(frame.left(), area.top());
}

void ChildWindow::hideEvent(QHideEvent* event) {
  if (placed_) remembered::ChildWindowPosition(dialog_).write(pos());
  QDialog::hideEvent(event);
}

void ChildWindow::PlaceOnFirstShow() {
  placed_ = true;
  const QWidget* owner = parentWidget();
  QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = sizeHint().expandedTo(minimumSizeHint());
  if (const std::optional<QPoint> kept = remembered::ChildWindowPosition(dialog_).read()) {
    for (const QScreen* any : QGuiApplication::screens()) {
      const auto at = StillOnScreen(*kept, size, any->availableGeometry());
      const bool coversKeepClear = at && keepClear_ && QRect(*at, size).intersects(keepClear_());
      if (at && !coversKeepClear) {
        move(*at);
        return;
      }
    }
  }
  if (owner)
    move(PlaceBeside(owner->frameGeometry(), size, area, ShownSiblings(*this), keepClear_ ? keepClear_() : QRect()));
}

}  // namespace motavik::qt
