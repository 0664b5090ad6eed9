#include "qt/compare_window.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "qt/panel_style.h"

namespace motavik::qt {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

enum Column { kField, kRegister, kChip, kOther, kTake, kColumns };

}  // namespace

CompareWindow::CompareWindow(QWidget* parent) : QDialog(parent, kChildWindowFlags) {
  setWindowTitle(tr("Q7215 - Compare"));
  summary_ = new QLabel;
  table_ = new QTableWidget(0, kColumns);
  table_->setHorizontalHeaderLabels({tr("Field"), tr("Register"), tr("Chip"), QString(), QString()});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->horizontalHeader()->setSectionResizeMode(kField, QHeaderView::Stretch);
  table_->setAccessibleName(tr("Fields that differ"));
  loadAll_ = new QPushButton(tr("Load all"));
  connect(loadAll_, &QPushButton::clicked, this, [this] {
    if (onTakeAll) onTakeAll();
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->addButton(loadAll_, QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(table_);
  layout->addWidget(buttons);
  resize(720, 420);
}

void CompareWindow::draw(const ComparisonView& view) {
  if (shown_ == view) return;
  shown_ = view;
  setWindowTitle(tr("Q7215 - Compare with %1").arg(Q(view.otherName)));
  summary_->setText(view.rows.empty() ? tr("The panel's configuration and %1 do not differ.").arg(Q(view.otherName))
                                      : tr("%n field(s) differ from %1:", nullptr, static_cast<int>(view.rows.size()))
                                            .arg(Q(view.otherName)));
  table_->setHorizontalHeaderItem(kOther, new QTableWidgetItem(Q(view.otherName)));
  table_->setRowCount(static_cast<int>(view.rows.size()));
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    const CompareRow& row = view.rows[i];
    const int r = static_cast<int>(i);
    table_->setItem(r, kField, new QTableWidgetItem(Q(row.field)));
    table_->setItem(r, kRegister, new QTableWidgetItem(Q(row.reg)));
    table_->setItem(r, kChip, new QTableWidgetItem(Q(row.panel)));
    table_->setItem(r, kOther, new QTableWidgetItem(Q(row.other)));
    auto* take = new QPushButton(tr("Take"));
    take->setAccessibleName(tr("Take %1").arg(Q(row.field)));
    connect(take, &QPushButton::clicked, this, [this, i] {
      if (onTake) onTake(i);
    });
    table_->setCellWidget(r, kTake, take);
  }
  table_->resizeColumnsToContents();
  loadAll_->setEnabled(!view.rows.empty());
}

void CompareWindow::closeEvent(QCloseEvent* event) {
  shown_.reset();
  if (onClosed) onClosed();
  QDialog::closeEvent(event);
}

}  // namespace motavik::qt
