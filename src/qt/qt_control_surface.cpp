#include "qt/qt_control_surface.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include <vector>

#include "qt/child_windows.h"
#include "qt/panel_widgets.h"

namespace motavik::qt {

namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}


// One pattern list of the source filter in the form a Qt name filter takes.
QString ToQtPatterns(const QString& patterns) {
  // Semicolons become spaces, so "*.cfg;*.*" gives "*.cfg *". The pattern "*.*" is replaced
  // because as a Qt wildcard it needs a dot in the name, while "*" also matches names without one.
  QStringList out;
  for (const QString& p : patterns.split(';', Qt::SkipEmptyParts)) {
    const QString trimmed = p.trimmed();
    out << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
  }
  return out.join(' ');
}

// Packs the window number into the high 32 bits and the control number into the low ones: window
// 2, control 5 gives 0x200000005. The casts through quint32 keep a negative control number from
// sign-extending over the window's half.
quint64 KeyOf(ControlId id) {
  return (static_cast<quint64>(static_cast<quint32>(id.dialog)) << 32) | static_cast<quint32>(id.control);
}

}  // namespace

// "Settings (*.cfg)|*.cfg|All|*.*||" gives "Settings (*.cfg)" and "All (*)". The patterns already
// in a description are cut off first so that they do not appear twice. An empty description ends
// the list, and a last description without patterns is dropped.
QStringList ToQtNameFilters(std::string_view filter) {
  // Pairs of (description, patterns) separated by '|', ended by "||".
  const QStringList parts = FromView(filter).split('|');
  QStringList filters;
  static const QRegularExpression kTrailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString name = parts[i];
    name.remove(kTrailingPatterns);
    filters << QStringLiteral("%1 (%2)").arg(name.trimmed(), ToQtPatterns(parts[i + 1]));
  }
  return filters;
}

QString FirstFileFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

void QtControlSurface::registerWindow(int dialog, QWidget* window) { windows_[dialog] = window; }

// Both containers must change together: controls_ keeps the ids themselves, while byKey_ serves
// the lookups in control(). Registering an id again replaces its widget in both.
void QtControlSurface::registerControl(ControlId id, QWidget* widget) {
  controls_[id] = widget;
  byKey_.insert(KeyOf(id), widget);
}

// Null for a number never registered; a dialog opened with that as its owner simply has no parent.
QWidget* QtControlSurface::window(int dialog) const {
  const auto it = windows_.find(dialog);
  return it == windows_.end() ? nullptr : it->second;
}

QWidget* QtControlSurface::control(ControlId id) const {
  return byKey_.value(KeyOf(id), nullptr);
}

template <class W>
W* QtControlSurface::find(ControlId id) const {
  W* widget = qobject_cast<W*>(control(id));
  // The insert succeeds only the first time, so a control polled again and again does not flood
  // the log. The set is shared by all widget kinds, so an id is reported once whatever kind was
  // asked for.
  if (!widget && unknown_.insert(id).second) {
    qWarning("motavik2: no control %d in window %d of the expected kind", id.control, id.dialog);
  }
  return widget;
}

void QtControlSurface::SetText(ControlId id, std::string_view text) {
  const QString value = FromView(text);
  QWidget* widget = control(id);
  // ColouredLabel is itself a QLabel, so it must be tested first. Plain setText would skip the
  // repaint when the text is the same but the colour has changed.
  if (auto* coloured = qobject_cast<ColouredLabel*>(widget)) {
    coloured->setTextAndRepaint(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else {
    find<QLabel>(id);  // reports the missing control once
  }
}

// A missing control reads as an empty string, which the caller cannot tell from a control with no
// text.
std::string QtControlSurface::Text(ControlId id) const {
  QWidget* widget = control(id);
  QString value;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    value = label->text();
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    value = edit->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    value = button->text();
  } else {
    find<QLabel>(id);
  }
  return value.toStdString();
}

void QtControlSurface::AppendEntry(ControlId list, std::string_view text) {
  auto* combo = find<QComboBox>(list);
  if (!combo) return;
  // A list starts with nothing selected and adding entries selects nothing.
  const int before = combo->currentIndex();
  // Qt makes the first entry added to an empty list current, moving the index from -1 to 0. The
  // next line takes that back, while a list already at 2 stays at 2.
  combo->addItem(FromView(text));
  if (before < 0) combo->setCurrentIndex(-1);
}

int QtControlSurface::SelectedIndex(ControlId list) const {
  const auto* combo = find<QComboBox>(list);
  return combo ? combo->currentIndex() : -1;
}

// An index outside the list clears the selection: with 4 entries, 3 is selected but 4 becomes -1.
void QtControlSurface::SelectIndex(ControlId list, int index) {
  auto* combo = find<QComboBox>(list);
  if (!combo) return;
  // Only `activated` reaches the engine, so a selection made here raises
  // nothing.
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

bool QtControlSurface::IsDroppedDown(ControlId list) const {
  // Only a TrackedComboBox knows its popup state; any other widget counts as closed and is
  // reported by find.
  const auto* combo = find<TrackedComboBox>(list);
  return combo && combo->isDroppedDown();
}

bool QtControlSurface::IsChecked(ControlId box) const {
  const auto* check = find<QCheckBox>(box);
  return check && check->isChecked();
}

void QtControlSurface::SetChecked(ControlId box, bool checked) {
  // setChecked emits toggled when the state changes but not clicked, so only a handler of toggled
  // notices a change made here.
  if (auto* check = find<QCheckBox>(box)) check->setChecked(checked);
}

void QtControlSurface::ShowWindow(int dialog) {
  if (QWidget* w = window(dialog)) {
    w->show();
    // show() alone does not bring an already visible window to the front.
    w->raise();
  }
}

void QtControlSurface::HideWindow(int dialog) {
  if (QWidget* w = window(dialog)) w->hide();
}

bool QtControlSurface::IsWindowVisible(int dialog) const {
  const QWidget* w = window(dialog);
  // A docked window behind another's tab is open but not seen.
  if (const auto* child = qobject_cast<const ChildWindow*>(w)) return child->inView();
  return w && w->isVisible();
}

bool QtControlSurface::AskYesNo(int ownerDialog, std::string_view text, std::string_view caption) {
  if (questionScript_) return questionScript_(ownerDialog, text, caption);
  // Enter answers Yes by default; Escape or closing the box counts as No.
  const auto answer = QMessageBox::question(window(ownerDialog), FromView(caption), FromView(text),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return answer == QMessageBox::Yes;
}

YesNoCancel QtControlSurface::AskYesNoCancel(int ownerDialog, std::string_view text, std::string_view caption) {
  if (questionScript_) return questionScript_(ownerDialog, text, caption) ? YesNoCancel::kYes : YesNoCancel::kNo;
  const auto answer =
      QMessageBox::question(window(ownerDialog), FromView(caption), FromView(text),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return YesNoCancel::kYes;
  if (answer == QMessageBox::No) return YesNoCancel::kNo;
  return YesNoCancel::kCancel;
}

// Returns the index into question.answers. With three answers and cancelAnswer 2, Escape or the
// close box presses the third button and gives 2. The clicked button is matched by pointer, since
// Qt may arrange buttons by role in another order than they were added. The bounds checks let an
// out-of-range default or cancel index mean that no such button is set.
std::size_t QtControlSurface::Ask(const Question& question) {
  if (choiceScript_) return choiceScript_(question);
  QMessageBox box(QMessageBox::Question, FromView(question.caption), FromView(question.text),
                  QMessageBox::NoButton, window(question.ownerDialog));
  std::vector<QPushButton*> buttons;
  for (std::size_t i = 0; i < question.answers.size(); ++i) {
    const auto role = i == question.cancelAnswer ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
    buttons.push_back(box.addButton(FromView(question.answers[i]), role));
  }
  if (question.defaultAnswer < buttons.size()) box.setDefaultButton(buttons[question.defaultAnswer]);
  if (question.cancelAnswer < buttons.size()) box.setEscapeButton(buttons[question.cancelAnswer]);
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return i;
  }
  return question.cancelAnswer;
}

void QtControlSurface::ShowMessage(int ownerDialog, std::string_view text, std::string_view caption) {
  if (messageScript_) {
    messageScript_(ownerDialog, text, caption);
    return;
  }
  QMessageBox::information(window(ownerDialog), FromView(caption), FromView(text));
}

void QtControlSurface::Present(const PanelView& view) {
  if (presentListener_) presentListener_(view);
}

std::optional<std::string> QtControlSurface::AskOpenFileName(const FileDialogRequest& request) {
  return askFileName(FileDialogKind::kOpen, request);
}

std::optional<std::string> QtControlSurface::AskSaveFileName(const FileDialogRequest& request) {
  return askFileName(FileDialogKind::kSave, request);
}

std::optional<std::string> QtControlSurface::askFileName(FileDialogKind kind,
                                                         const FileDialogRequest& request) {
  if (fileScript_) return fileScript_(kind, request);
  QFileDialog dialog(window(request.ownerDialog));
  const bool save = kind == FileDialogKind::kSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The open dialog takes any name: the default extension is added after it
  // closes, and only to a name that has none and does not exist as typed
  // (Qt would add it even to an existing file without an extension).
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
  dialog.setNameFilters(ToQtNameFilters(request.filter));
  dialog.setDirectory(request.startFolder.empty() ? FirstFileFolder() : FromView(request.startFolder));
  if (save && !request.defaultExtension.empty())
    dialog.setDefaultSuffix(FromView(request.defaultExtension));
  if (!request.initialName.empty()) dialog.selectFile(FromView(request.initialName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  QString path = chosen.front();
  const QFileInfo info(path);
  if (!save && !request.defaultExtension.empty() && !info.exists() && info.suffix().isEmpty())
    path += QLatin1Char('.') + FromView(request.defaultExtension);
  return path.toStdString();
}

}  // namespace motavik::qt
