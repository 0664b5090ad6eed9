/*
 * Shows log lines in a read-only, unwrapped text view that the dialog's layout owns, and gives
 * back the whole text on request.
 */
#include "qt/link_log_window.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "panel/link_log.h"
#include "qt/panel_style.h"

namespace motavik::qt {

LinkLogWindow::LinkLogWindow(QWidget* owner) : QDialog(owner, kChildWindowFlags), view_(new QPlainTextEdit) {
  setWindowTitle(tr("Q7215 - Link Log"));
  setFont(PanelFont());
  view_->setReadOnly(true);
  // Each appended line is a block of its own, so beyond this count the view drops its oldest lines
  // by itself.
  view_->setMaximumBlockCount(static_cast<int>(LinkLog::kKept));
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setAccessibleName(tr("Link events"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  resize(640, 300);
}

void LinkLogWindow::append(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) view_->appendPlainText(QString::fromStdString(line));
}

QString LinkLogWindow::text() const { return view_->toPlainText(); }

}  // namespace motavik::qt
