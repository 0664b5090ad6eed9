#include "qt/link_log_window.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "panel/link_log.h"
#include "qt/panel_help.h"
#include "qt/panel_style.h"

namespace motavik::qt {

LinkLogWindow::LinkLogWindow(QWidget* owner) : QDialog(owner, kChildWindowFlags), view_(new QPlainTextEdit) {
  setWindowTitle(tr("Q7215 - Link Log"));
  setFont(PanelFont());
  view_->setReadOnly(true);
  view_->setMaximumBlockCount(static_cast<int>(LinkLog::kKept));
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setAccessibleName(tr("Link events"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  resize(640, 300);
}

void LinkLogWindow::follow(const LinkLog& log) {
  const std::uint64_t noted = log.noted();
  if (noted == shown_) return;
  const auto& entries = log.entries();
  const std::uint64_t fresh = std::min<std::uint64_t>(noted - shown_, entries.size());
  for (std::size_t i = entries.size() - static_cast<std::size_t>(fresh); i < entries.size(); ++i)
    view_->appendPlainText(LinkLogLine(entries[i]));
  shown_ = noted;
}

QString LinkLogWindow::text() const { return view_->toPlainText(); }

}  // namespace motavik::qt
