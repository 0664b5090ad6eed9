// Small widgets of the panel: a drop-down list that knows whether its popup
// is open and leaves the wheel to the page, a text whose colour is decided
// each time it is drawn, and the Enter key on a focused button.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>

#include <functional>
#include <optional>

class QKeyEvent;

namespace motavik::qt {

/// Asked for a text colour whenever a coloured control is drawn; nothing
/// keeps the style's colour.
using ColourQuery = std::function<std::optional<QColor>()>;

/// A drop-down list that tracks its popup: the binding pass leaves the
/// register image alone while any list is open. The wheel moves through its
/// entries only while the popup is open (in the popup's own view); over the
/// closed list, focused or not, the wheel goes on to the window, which
/// scrolls. Optionally coloured.
class TrackedComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TrackedComboBox(QWidget* parent = nullptr);

  /// True between showPopup and hidePopup while the popup is on screen; a
  /// popup closed without hidePopup (a click elsewhere) counts as closed.
  bool isDroppedDown() const;
  void showPopup() override;
  void hidePopup() override;

  void setColourQuery(ColourQuery query) { colourQuery_ = std::move(query); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  /// Scrolling a page past a list, even one that had the focus, must never
  /// send a register to the chip: the closed list passes the wheel on.
  void wheelEvent(QWheelEvent* event) override;

 private:
  /// The colour the style draws the closed list's face in.
  QColor drawnBackground() const;

  bool droppedDown_ = false;
  ColourQuery colourQuery_;
  mutable qint64 backgroundKey_ = 0;
  mutable QSize backgroundSize_;
  mutable QColor backgroundOf_;
};

/// A static text whose colour is asked for on every paint. Setting its text
/// repaints it when the text changed, and also when the text is the same but
/// the colour or the emphasis it would be drawn in now differs from its last
/// paint: a refresh that re-sets a flag's fixed text shows the flag's current
/// colour, and one that changes nothing draws nothing.
class ColouredLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ColouredLabel(QWidget* parent = nullptr);

  void setColourQuery(ColourQuery query) { colourQuery_ = std::move(query); }
  /// Asked on every paint: true draws the text inverted (white and bold on
  /// its colour), so a reported flag stands out without telling colours.
  void setEmphasisQuery(std::function<bool()> query) { emphasisQuery_ = std::move(query); }
  bool emphasised() const { return emphasisQuery_ && emphasisQuery_(); }

  /// Sets the text and schedules a repaint when the label would look
  /// different.
  void setTextAndRepaint(const QString& text);

  /// The colour the label shows now: its text's colour, or the colour its
  /// text stands on when emphasised. The colour the query names, made to
  /// read at 4.5:1 on the label's background (or under white) in the palette
  /// in force.
  QColor currentTextColour() const;
  /// What the text is drawn with now, and what it stands on.
  QColor currentPen() const;
  QColor currentBackground() const;
  /// The colour used by the last paint (invalid before the first paint).
  QColor lastPaintedColour() const { return lastPainted_; }
  int paintCount() const { return paintCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor roleColour() const;

  ColourQuery colourQuery_;
  std::function<bool()> emphasisQuery_;
  QColor lastPainted_;
  bool lastEmphasised_ = false;
  int paintCount_ = 0;
};

/// A group box that draws its frame and title once and keeps the picture:
/// a text inside it that changes is drawn over the group's background, and
/// the group under it is then copied from the picture instead of being drawn
/// by the style again. The picture is drawn afresh after a resize or any
/// change of state (palette, font, style, enabled, active window); the title
/// is the one it was made with.
class PanelGroupBox : public QGroupBox {
  Q_OBJECT
 public:
  explicit PanelGroupBox(const QString& title, QWidget* parent = nullptr) : QGroupBox(title, parent) {}

  /// Times the style drew the group (for tests).
  int styleDrawCount() const { return styleDraws_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QPixmap picture_;
  int styleDraws_ = 0;
};

/// Enter (Return or the keypad's Enter) that reached `window` while one of
/// its push buttons has the focus: clicks that button, as Space does, and
/// returns true. The panel's buttons are not auto-default, so they leave Enter
/// to their window; without this the window would take Enter as its own
/// (closing the panel, say) while the user meant the focused button.
bool PressFocusedButton(const QWidget& window, const QKeyEvent& event);

}  // namespace motavik::qt
