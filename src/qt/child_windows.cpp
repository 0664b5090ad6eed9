#include "qt/child_windows.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "qt/panel_style.h"
#include "qt/panel_widgets.h"

namespace motavik::qt {

namespace {

/// A scroll area as large as the controls it holds: it asks for their whole
/// size, and is cut (and scrolls) only when its dock is.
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
  /// dock's layout must then ask again.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::Resize) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
  QSize minimumSizeHint() const override {
    // As narrow as the controls, as low as a few rows of them: they scroll
    // up and down rather than push the main window off a small screen.
    // The width keeps room for the scroll bar a cut height brings.
    const QSize whole = widget()->sizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {whole.width() + bar, std::min(whole.height(), 4 * fontMetrics().height())};
  }
};

/// The side beside the controls (the chart of Data Acquisition): it takes
/// the room it is given, never less wide than it can be, and scrolls up and
/// down in a dock lower than it needs.
class SideArea : public QScrollArea {
 public:
  explicit SideArea(QWidget* side) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(side);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
  }
  QSize sizeHint() const override { return widget()->sizeHint(); }
  QSize minimumSizeHint() const override {
    // As narrow as its widest few words, as low as a few lines: it scrolls
    // in a dock smaller than it needs rather than push the main window off
    // a small screen.
    const QSize least = widget()->minimumSizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {std::min(least.width(), 36 * fontMetrics().averageCharWidth()) + bar,
            std::min(least.height(), 4 * fontMetrics().height())};
  }
};

/// The dock's name in a saved arrangement of the desk.
QString DockName(int dialog) { return QStringLiteral("window%1").arg(dialog); }

}  // namespace

ChildWindow::ChildWindow(const layout::WindowLayout& table, const BuildContext& context, QWidget* owner,
                         QWidget* side)
    : QDockWidget(owner), dialog_(table.dialog) {
  setFont(PanelFont());
  setObjectName(DockName(dialog_));
  setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  // The controls keep their own size; the scroll area round them shows them
  // whole when the dock has room and scrolls when it has not.
  auto* controls = new QWidget;
  BuildWindowContents(*controls, table, context);
  controls->layout()->setSizeConstraint(QLayout::SetFixedSize);
  setWindowTitle(controls->windowTitle());
  controlsArea_ = new ControlsArea(controls);
  auto* contents = new QWidget;
  auto* column = new QVBoxLayout(contents);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (side) {
    // The side stands to the right of the controls and takes the spare room;
    // in a dock too small for it, it scrolls as the controls do.
    auto* sideArea = new SideArea(side);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(controlsArea_, 0);
    row->addWidget(sideArea, 1);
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
  setWidget(contents);
  // A tab chosen or left, the dock shown or hidden, floated or docked: the
  // one signal that says whether the user sees it.
  connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (visible) placed_ = true;
    if (visible == inView_) return;
    inView_ = visible;
    emit inViewChanged(visible);
  });
  hide();
}

QSize ChildWindow::wholeSize() const {
  // Measured as drawn: polished by the style and laid out, shown or not.
  auto* self = const_cast<ChildWindow*>(this);
  self->ensurePolished();
  if (QLayout* controls = controlsArea_->widget()->layout()) controls->activate();
  if (QLayout* contents = widget()->layout()) contents->activate();
  QSize whole = widget()->sizeHint();
  if (controlsArea_->widget()) {
    // The controls' own size, not the scroll area's hint taken before they
    // were laid out.
    const QSize controls = controlsArea_->widget()->sizeHint();
    whole = whole.expandedTo(QSize(controls.width(), 0));
  }
  const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  return whole + QSize(0, titleBar);
}

void ChildWindow::setVisible(bool visible) {
  const bool placing = visible && !placed_ && placer_;
  if (placing) {
    placed_ = true;
    placer_(*this);
  }
  QDockWidget::setVisible(visible);
  if (placing && docked_) docked_();
}

void ChildWindow::keyPressEvent(QKeyEvent* event) {
  if (PressFocusedButton(*this, *event)) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The window's declared default button, if it has one; never on to
      // the main window, where Enter would close the panel.
      for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
          button->click();
          break;
        }
      }
      event->accept();
      return;
    case Qt::Key_Escape:
      close();
      event->accept();
      return;
    default: QDockWidget::keyPressEvent(event);
  }
}

void ChildWindow::closeEvent(QCloseEvent* event) {
  if (closeGuard_ && !closeGuard_()) {
    event->ignore();
    return;
  }
  QDockWidget::closeEvent(event);
}

}  // namespace motavik::qt
