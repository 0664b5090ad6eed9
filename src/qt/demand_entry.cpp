/*
 * Matches typed text against the combo box's entries and keeps the field and the percent label in
 * step with the box's selection. Enter runs choose(), which looks the text up, sets the index and
 * then emits the box's activated signal, or hands the problem text to the sink. Index changes from
 * any source come back through follow(), as do Escape and loss of focus, which discard unchosen
 * text.
 */
#include "qt/demand_entry.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>

namespace motavik::qt {

DemandLookup FindDemandEntry(const QComboBox& list, const QString& typed) {
  const QString value = typed.trimmed();
  const QString range = list.count() > 0 ? QStringLiteral("%1 to %2").arg(list.itemText(0).trimmed(),
                                                                             list.itemText(list.count() - 1).trimmed())
                                         : QString();
  static const QRegularExpression kWholeNumber(QStringLiteral("^[0-9]+$"));
  if (value.isEmpty()) return {std::nullopt, QStringLiteral("Type a demand value from %1.").arg(range)};
  if (!kWholeNumber.match(value).hasMatch())
    return {std::nullopt,
            QStringLiteral("\"%1\" is not a demand value: type a whole number from %2.").arg(value, range)};
  // Leading zeros name the same value; the entries carry none.
  QString number = value;
  while (number.size() > 1 && number.front() == QLatin1Char('0')) number.remove(0, 1);
  // Digits are compared as text, so a long number cannot overflow: "007" has become "7" here, and
  // "000" stopped at "0".
  for (int i = 0; i < list.count(); ++i)
    if (list.itemText(i).trimmed() == number) return {i, {}};
  return {std::nullopt, QStringLiteral("%1 is not in the demand list: type a value from %2.").arg(value, range)};
}

QString DemandPercentText(const QComboBox& list, int index) {
  // With fewer than two entries the divisor below would be zero or negative.
  if (index < 0 || index >= list.count() || list.count() < 2) return {};
  // With five entries, index 2 gives 100.0 * 2 / 4, shown as "50.0 %".
  const double percent = 100.0 * index / (list.count() - 1);
  return QStringLiteral("%1 %").arg(percent, 0, 'f', 1);
}

DemandEntry::DemandEntry(QComboBox& list, QLabel& percent, QWidget* parent)
    : QLineEdit(parent), list_(&list), percent_(&percent) {
  setMaxLength(6);
  setAlignment(Qt::AlignRight);
  setAccessibleName(tr("Demand value"));
  setToolTip(tr("Type a demand value and press Enter: it is chosen in the demand list as a click "
                "on its entry would choose it. Beside it, the demand in % of full scale."));
  setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  percent.setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100.0 %")));
  percent.setAccessibleName(tr("Demand in % of full scale"));
  connect(&list, &QComboBox::currentIndexChanged, this, [this] { follow(); });
  // The connection reports later changes only, so the present selection is shown here.
  follow();
}

void DemandEntry::follow() {
  if (!list_) return;
  const int index = list_->currentIndex();
  // While the field has focus its text may be half typed, so only the percent label follows the
  // list.
  if (!hasFocus()) setText(index >= 0 ? list_->itemText(index).trimmed() : QString());
  if (percent_) percent_->setText(DemandPercentText(*list_, index));
}

bool DemandEntry::choose() {
  if (!list_) return false;
  const DemandLookup found = FindDemandEntry(*list_, text());
  if (!found.index) {
    if (problemSink_) problemSink_(found.problem);
    selectAll();
    return false;
  }
  // As a click on the entry: the list's choice, then its activation, which
  // is what the panel acts on.
  list_->setCurrentIndex(*found.index);
  // setCurrentIndex() does not raise activated, so it is emitted by hand, even if the entry was
  // already current.
  emit list_->activated(*found.index);
  // follow() skips the text of a focused field, so "007" is rewritten as "7" here.
  setText(list_->itemText(*found.index).trimmed());
  return true;
}

void DemandEntry::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      choose();
      event->accept();
      return;
    case Qt::Key_Escape:
      if (list_ && text() != list_->currentText().trimmed()) {
        // Focus goes first, since follow() would leave the text of a focused field alone.
        clearFocus();
        follow();
        event->accept();
        return;
      }
      break;
    default: break;
  }
  QLineEdit::keyPressEvent(event);
}

void DemandEntry::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  follow();
}

}  // namespace motavik::qt
