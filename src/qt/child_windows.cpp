#include "qt/child_windows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>

#include "qt/panel_style.h"
#include "qt/panel_widgets.h"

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

}  // namespace motavik::qt
