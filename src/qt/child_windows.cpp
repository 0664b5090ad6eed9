#include "qt/child_windows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "qt/panel_style.h"
#include "qt/panel_widgets.h"
#include "qt/remembered_settings.h"
#include "qt/window_placement.h"

namespace motavik::qt {

namespace {

/// A scroll area as large as the controls it holds: it asks for their whole
/// size, and is cut (and scrolls) only when its window is.
class ControlsArea : public QScrollArea {
 public:
  explicit ControlsArea(QWidget* controls) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setWidget(controls);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
  }
  QSize sizeHint() const override { return widget()->sizeHint(); }
  /// The controls' size changes once the style has laid them out: the
  /// window's layout must then ask again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::Resize) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
  QSize minimumSizeHint() const override {
    // As narrow as the controls, as low as a few rows of them.
    const QSize whole = widget()->sizeHint();
    return {whole.width(), std::min(whole.height(), 6 * fontMetrics().height())};
  }
};

}  // namespace

ChildWindow::ChildWindow(const layout::WindowLayout& table, const BuildContext& context,
                         QWidget* owner, QWidget* side)
    : QDialog(owner, kChildWindowFlags), dialog_(table.dialog) {
  setFont(PanelFont());
  // The controls keep their own size; the scroll area round them shows them
  // whole when the window has room and scrolls when it has not.
  auto* controls = new QWidget;
  BuildWindowContents(*controls, table, context);
  controls->layout()->setSizeConstraint(QLayout::SetFixedSize);
  setWindowTitle(controls->windowTitle());
  controlsArea_ = new ControlsArea(controls);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (side) {
    // The side stands to the right of the controls and takes the spare room.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(controlsArea_, 0);
    row->addWidget(side, 1);
    column->addLayout(row, 1);
  } else {
    column->addWidget(controlsArea_, 1);
  }
  // STOP, always in view below the controls. It never takes Enter: only a
  // window's declared default button does.
  stopButton_ = new QPushButton(tr("STOP"));
  stopButton_->setAutoDefault(false);
  stopButton_->setDefault(false);
  stopButton_->setAccessibleName(tr("STOP"));
  stopButton_->setToolTip(tr("Stops the motor: clears the run bit and sends it to the chip, "
                             "as STOP on the main window does"));
  auto* bar = new QHBoxLayout;
  const int margin = style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
  bar->setContentsMargins(margin, 0, margin, margin);
  bar->addStretch(1);
  bar->addWidget(stopButton_);
  column->addLayout(bar);
  hasSide_ = side != nullptr;
  // Closing (close box, Escape) hides through reject(); the window is never
  // destroyed before the main window.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

int ChildWindow::ScrollBarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void ChildWindow::fitInto(const QRect& area, const std::optional<QSize>& remembered) {
  const QSize room = RoomOn(area);
  QSize wanted = sizeHint();
  // A cut side gets the other side's scroll bar room, so that cutting the
  // height does not also cut the width.
  if (wanted.height() > room.height()) wanted.rwidth() += ScrollBarExtent();
  if (wanted.width() > room.width()) wanted.rheight() += ScrollBarExtent();
  if (remembered) wanted = remembered->expandedTo(minimumSizeHint()).boundedTo(maximumSize());
  resize(wanted.boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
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
  if (placed_) {
    remembered::ChildWindowPosition(dialog_).write(pos());
    remembered::ChildWindowSize(dialog_).write(size());
  }
  QDialog::hideEvent(event);
}

void ChildWindow::PlaceOnFirstShow() {
  placed_ = true;
  const QWidget* owner = parentWidget();
  QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Without a side to grow, the window grows no larger than its controls
  // (and their scroll bars) need; known once the style has laid them out.
  ensurePolished();
  if (QLayout* controls = controlsArea_->widget()->layout()) controls->activate();
  layout()->activate();
  if (!hasSide_) setMaximumSize(sizeHint() + QSize(ScrollBarExtent(), ScrollBarExtent()));
  fitInto(area, remembered::ChildWindowSize(dialog_).read());
  const QSize frame = FrameSizeOf(size(), frameGeometry().size());
  const QRect ownerFrame = owner ? owner->frameGeometry() : QRect();
  // The rule's place (and size, when the window is cut to fit beside).
  QRect byRule(PlaceBeside(ownerFrame, frame, area, ShownSiblings(*this), keepClear_ ? keepClear_() : QRect()), frame);
  if (owner && byRule.intersects(ownerFrame)) {
    // No side has room for the whole window: one may have room for it cut
    // (its controls scroll), which beats covering the main window.
    // Cut to no less than half its height, and with room for the scroll
    // bar its controls then need.
    const QSize border = frame - size();
    const QSize bar(ScrollBarExtent(), 0);
    QSize least = minimumSizeHint().expandedTo(minimumSize()) + border + bar;
    least.setHeight(std::max(least.height(), frame.height() / 2));
    const auto cutBeside = [&](const QRect& from) -> std::optional<QRect> {
      std::optional<QRect> cut = ShrunkBeside(from, frame + bar, least, area);
      if (cut && cut->height() >= frame.height()) cut = ShrunkBeside(from, frame, least - bar, area);
      return cut;
    };
    std::optional<QRect> cut = cutBeside(ownerFrame);
    // Failing that, beside STOP at least, when the place found covers it.
    const QRect stop = keepClear_ ? keepClear_() : QRect();
    if (!cut && !stop.isEmpty() && byRule.intersects(stop)) cut = cutBeside(stop);
    if (cut) byRule = *cut;
  }
  // A remembered place is kept unless it covers the main window's controls,
  // or covers the main window at all where the rule finds room beside it (a
  // place left on a smaller screen, where nothing else had room).
  const bool ruleLeavesOwnerClear = owner && !byRule.intersects(ownerFrame);
  if (const std::optional<QPoint> kept = remembered::ChildWindowPosition(dialog_).read()) {
    for (const QScreen* any : QGuiApplication::screens()) {
      const auto at = StillOnScreen(*kept, frame, any->availableGeometry());
      if (!at) continue;
      const QRect there(*at, frame);
      const bool coversControls = (keepClear_ && there.intersects(keepClear_())) ||
                                  (ownerControls_ && ownerControls_().intersects(there));
      const bool coversOwner = owner && there.intersects(ownerFrame);
      if (!coversControls && !(coversOwner && ruleLeavesOwnerClear)) {
        move(*at);
        return;
      }
    }
  }
  if (!owner) return;
  if (byRule.size() != frame) resize(size() + (byRule.size() - frame));
  move(byRule.topLeft());
}

}  // namespace motavik::qt
