#include "qt/panel_widgets.h"

#include <QApplication>

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QPaintEvent>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QWheelEvent>

#include "qt/readable_colours.h"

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

// An open popup takes the wheel in its own view, which moves through the
// entries without choosing one; the closed list never changes by the wheel.
void TrackedComboBox::wheelEvent(QWheelEvent* event) {
  event->ignore();  // let the window scroll instead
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
    if (auto colour = colourQuery_()) {
      // Black is plain text: the theme's own, so a dark theme's list does
      // not look disabled in a grey lightened from black.
      if (*colour == QColor(Qt::black)) colour = QApplication::palette(this).color(QPalette::ButtonText);
      const QColor readable = ReadableOn(*colour, drawnBackground());
      SetTextColour(*this, QPalette::Text, readable);
      SetTextColour(*this, QPalette::ButtonText, readable);
    }
  }
  QComboBox::paintEvent(event);
}

// The style draws the closed list's face as it likes (a gradient of the
// button colour, a frame, the arrow): the face is drawn once without text
// for each palette and size, and its most common colour is what the text
// stands on.
QColor TrackedComboBox::drawnBackground() const {
  const qint64 key = palette().cacheKey();
  if (key == backgroundKey_ && size() == backgroundSize_ && backgroundOf_.isValid()) return backgroundOf_;
  QImage face(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  face.fill(palette().color(QPalette::Window));
  {
    QPainter painter(&face);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
  }
  backgroundOf_ = MostCommonColour(face);
  backgroundKey_ = key;
  backgroundSize_ = size();
  return backgroundOf_;
}

ColouredLabel::ColouredLabel(QWidget* parent) : QLabel(parent) {}

void ColouredLabel::setTextAndRepaint(const QString& text) {
  if (text != this->text()) {
    setText(text);  // repaints
    return;
  }
  // An invalid colour (never painted) differs from every colour.
  if (currentTextColour() != lastPainted_ || emphasised() != lastEmphasised_) update();
}

QColor ColouredLabel::roleColour() const {
  if (colourQuery_) {
    if (const auto colour = colourQuery_()) return *colour;
  }
  return palette().color(QPalette::WindowText);
}

QColor ColouredLabel::currentBackground() const {
  // Emphasised: white text on the colour, darkened as far as white needs.
  if (emphasised()) return ReadableOn(roleColour(), Qt::white);
  return palette().color(backgroundRole());
}

QColor ColouredLabel::currentPen() const {
  if (emphasised()) return QColor(Qt::white);
  return ReadableOn(roleColour(), currentBackground());
}

QColor ColouredLabel::currentTextColour() const {
  return emphasised() ? currentBackground() : currentPen();
}

void ColouredLabel::paintEvent(QPaintEvent* /*event*/) {
  // Drawn here rather than through the palette: changing the palette from a
  // paint would schedule another paint.
  const QColor colour = currentTextColour();
  lastPainted_ = colour;
  lastEmphasised_ = emphasised();
  ++paintCount_;
  QPainter painter(this);
  drawFrame(&painter);
  if (lastEmphasised_) {
    painter.fillRect(contentsRect(), currentBackground());
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
  }
  painter.setPen(currentPen());
  painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

void PanelGroupBox::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  if (picture_.isNull() || picture_.devicePixelRatio() != ratio) {
    picture_ = QPixmap(size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    // What a painter on the widget starts with: its font, pen and direction.
    QPainter painter(&picture_);
    painter.setFont(font());
    painter.setPen(QPen(palette().brush(foregroundRole()), 1));
    painter.setBackground(palette().brush(backgroundRole()));
    painter.setLayoutDirection(layoutDirection());
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    ++styleDraws_;
  }
  QPainter painter(this);
  for (const QRect& r : event->region()) {
    painter.drawPixmap(r, picture_, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
  }
}

void PanelGroupBox::resizeEvent(QResizeEvent* event) {
  picture_ = QPixmap();
  QGroupBox::resizeEvent(event);
}

void PanelGroupBox::changeEvent(QEvent* event) {
  picture_ = QPixmap();
  QGroupBox::changeEvent(event);
}

bool PressFocusedButton(const QWidget& window, const QKeyEvent& event) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
  auto* button = qobject_cast<QPushButton*>(window.focusWidget());
  if (!button || !button->isVisible() || !button->isEnabled()) return false;
  button->click();
  return true;
}

}  // namespace motavik::qt
