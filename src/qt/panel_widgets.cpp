#include "qt/panel_widgets.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWheelEvent>

namespace motavik::qt {

namespace {

// The palette role of a widget's text, with `colour` put in for every group
// (active, inactive, disabled) so the colour holds whatever the focus.
void SetTextColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget.palette();
  if (palette.color(role) == colour) return;
  palette.setColor(QPalette::All, role, colour);
  widget.setPalette(palette);
}

}  // namespace

TrackedComboBox::TrackedComboBox(QWidget* parent) : QComboBox(parent) {
  setFocusPolicy(Qt::StrongFocus);  // no focus from the wheel alone
}

void TrackedComboBox::wheelEvent(QWheelEvent* event) {
  if (hasFocus()) {
    QComboBox::wheelEvent(event);
  } else {
    event->ignore();  // let the window scroll instead
  }
}

bool TrackedComboBox::isDroppedDown() const {
  return droppedDown_ && view() && view()->isVisible();
}

void TrackedComboBox::showPopup() {
  droppedDown_ = true;
  QComboBox::showPopup();
}

void TrackedComboBox::hidePopup() {
  QComboBox::hidePopup();
  droppedDown_ = false;
}

void TrackedComboBox::paintEvent(QPaintEvent* event) {
  if (colourQuery_) {
    if (const auto colour = colourQuery_()) {
      SetTextColour(*this, QPalette::Text, *colour);
      SetTextColour(*this, QPalette::ButtonText, *colour);
    }
  }
  QComboBox::paintEvent(event);
}

ColouredLabel::ColouredLabel(QWidget* parent) : QLabel(parent) {}

void ColouredLabel::setTextAndRepaint(const QString& text) {
  setText(text);
  update();
}

QColor ColouredLabel::currentTextColour() const {
  if (colourQuery_) {
    if (const auto colour = colourQuery_()) return *colour;
  }
  return palette().color(QPalette::WindowText);
}

void ColouredLabel::paintEvent(QPaintEvent* /*event*/) {
  // Drawn here rather than through the palette: changing the palette from a
  // paint would schedule another paint.
  const QColor colour = currentTextColour();
  lastPainted_ = colour;
  ++paintCount_;
  QPainter painter(this);
  drawFrame(&painter);
  if (emphasised()) {
    painter.fillRect(contentsRect(), colour);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
  } else {
    painter.setPen(colour);
  }
  painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

bool PressFocusedButton(const QWidget& window, const QKeyEvent& event) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
  auto* button = qobject_cast<QPushButton*>(window.focusWidget());
  if (!button || !button->isVisible() || !button->isEnabled()) return false;
  button->click();
  return true;
}

}  // namespace motavik::qt
