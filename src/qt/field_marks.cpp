#include "qt/field_marks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace motavik::qt {
namespace {

/// The property a highlighted control carries while it is.
constexpr const char* kFoundProperty = "foundField";

}  // namespace

void DrawFieldMarks(QtControlSurface& surface, const PanelView& view) {
  for (const FieldMark& mark : view.fieldMarks) {
    QWidget* widget = surface.control(mark.control);
    if (!widget) continue;
    if (widget->font().bold() != mark.differs) {
      QFont font = widget->font();
      font.setBold(mark.differs);
      widget->setFont(font);
      widget->setAccessibleDescription(mark.differs ? QObject::tr("differs from the chip's default") : QString());
    }
    // A mask box keeps the tool tip that explains its flag; a list shows the
    // field's, with its default and its value now.
    if (!qobject_cast<QComboBox*>(widget)) continue;
    const QString tip = QString::fromStdString(mark.tooltip);
    if (widget->toolTip() != tip) widget->setToolTip(tip);
  }
  for (const ButtonText& button : view.windowButtons) {
    auto* widget = surface.controlAs<QAbstractButton>(button.control);
    const QString text = QString::fromStdString(button.text);
    if (widget && widget->text() != text) widget->setText(text);
  }
}

void ShowFocusedField(QtControlSurface& surface, const PanelView& view) {
  if (!view.focus) return;
  QWidget* widget = surface.control(*view.focus);
  if (!widget) return;
  QWidget* window = widget->window();
  window->show();
  window->raise();
  window->activateWindow();
  // A window cut to a small screen scrolls the control into sight.
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(widget);
  widget->setFocus(Qt::OtherFocusReason);
  widget->setProperty(kFoundProperty, true);
  widget->setStyleSheet(QStringLiteral("background-color: palette(highlight); color: palette(highlighted-text);"));
  QPointer<QWidget> found(widget);
  QTimer::singleShot(kFoundHighlightMs, widget, [found] {
    if (!found) return;
    found->setProperty(kFoundProperty, false);
    found->setStyleSheet(QString());
  });
}

}  // namespace motavik::qt
