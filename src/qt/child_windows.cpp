#include "qt/child_windows.h"

#include <QLayout>

#include "qt/panel_style.h"

namespace motavik::qt {

ChildWindow::ChildWindow(const layout::WindowLayout& table, const BuildContext& context,
                         QWidget* owner)
    : QDialog(owner, kChildWindowFlags), dialog_(table.dialog) {
  setFont(PanelFont());
  BuildWindowContents(*this, table, context);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Closing (close box, Escape) hides through QDialog::reject; the window is
  // never destroyed before the main window.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

}  // namespace motavik::qt
