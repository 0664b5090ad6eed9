#include "qt/find_bar.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QStringListModel>

namespace motavik::qt {

FindBar::FindBar(QWidget* parent) : QLineEdit(parent), completer_(new QCompleter(this)), model_(new QStringListModel(this)) {
  setPlaceholderText(tr("Find a setting (Ctrl+F): DT, dead time, 1000 ns, Reg2"));
  setAccessibleName(tr("Find a setting"));
  setClearButtonEnabled(true);
  completer_->setModel(model_);
  // The hits come ranked from the search; the completer shows them as they are.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setMaxVisibleItems(12);
  completer_->setWidget(this);
  connect(this, &QLineEdit::textEdited, this, &FindBar::relist);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &FindBar::choose);
  connect(this, &QLineEdit::returnPressed, this, [this] {
    // Enter takes the hit picked in the list, or else the best one.
    const QModelIndex picked = completer_->popup()->currentIndex();
    if (completer_->popup()->isVisible() && picked.isValid())
      choose(picked.data().toString());
    else if (!hits_.empty())
      choose(QString::fromStdString(hits_.front().text));
  });
}

void FindBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      QLineEdit::keyPressEvent(event);
      event->accept();
      return;
    case Qt::Key_Escape:
      clear();
      relist(QString());
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void FindBar::relist(const QString& text) {
  hits_ = FindFields(text.toStdString());
  QStringList shown;
  for (const FieldHit& hit : hits_) shown << QString::fromStdString(hit.text);
  model_->setStringList(shown);
  if (shown.isEmpty())
    completer_->popup()->hide();
  else
    completer_->complete();
}

void FindBar::choose(const QString& shown) {
  for (const FieldHit& hit : hits_) {
    if (QString::fromStdString(hit.text) != shown) continue;
    completer_->popup()->hide();
    if (chosen_) chosen_(hit.control);
    return;
  }
}

}  // namespace motavik::qt
