#include "qt/window_placement.h"

#include <algorithm>
#include <array>
#include <limits>

namespace motavik::qt {
namespace {

constexpr int kGap = 8;            // between the main window and a child
constexpr int kCascadeStep = 28;   // each further child on the same side
constexpr int kGrip = 48;          // of a window that must stay on screen

// Places are worked out in 64 bits: a place remembered near the integer
// limits (a settings file edited by hand, a desk from another machine) puts
// a window's far edges beyond them, where int arithmetic would wrap round
// and call a place far off screen a place on it.
using Coordinate = long long;

/// A point in 64 bits.
struct Place {
  Coordinate x = 0;
  Coordinate y = 0;
};

/// A rectangle in 64 bits, its right and bottom edges exclusive.
struct Box {
  Coordinate left = 0, top = 0, right = 0, bottom = 0;
  Coordinate width() const { return std::max<Coordinate>(0, right - left); }
  Coordinate height() const { return std::max<Coordinate>(0, bottom - top); }
};

Box BoxOf(const QRect& r) { return {r.left(), r.top(), Coordinate{r.left()} + r.width(), Coordinate{r.top()} + r.height()}; }
Box BoxAt(const Place& at, const QSize& size) { return {at.x, at.y, at.x + size.width(), at.y + size.height()}; }

Box Overlap(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool Contains(const Box& outer, const Box& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

/// A place that fits an int, as a window's position must.
QPoint ToPoint(const Place& at) {
  constexpr Coordinate kLow = std::numeric_limits<int>::min();
  constexpr Coordinate kHigh = std::numeric_limits<int>::max();
  return QPoint(static_cast<int>(std::clamp(at.x, kLow, kHigh)), static_cast<int>(std::clamp(at.y, kLow, kHigh)));
}

Place ClampInto(const Place& at, const QSize& size, const Box& screen) {
  return {std::clamp(at.x, screen.left, std::max(screen.left, screen.right - size.width())),
          std::clamp(at.y, screen.top, std::max(screen.top, screen.bottom - size.height()))};
}

/// Pixels of `keepClear` a window of `size` at `at` covers.
Coordinate Covered(const Place& at, const QSize& size, const Box& keepClear) {
  const Box overlap = Overlap(BoxAt(at, size), keepClear);
  return overlap.width() * overlap.height();
}

}  // namespace

QSize FrameSizeOf(const QSize& inner, const QSize& frame) {
  if (frame.width() > inner.width() || frame.height() > inner.height()) return frame;
  return inner.grownBy(kFrameAllowance);
}

QSize RoomOn(const QRect& area) { return area.size().shrunkBy(kFrameAllowance).expandedTo(QSize(0, 0)); }

QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen, int cascade,
                   const QRect& keepClear) {
  const Box area = BoxOf(screen);
  const Box from = BoxOf(owner);
  const Coordinate shift = Coordinate{kCascadeStep} * std::max(cascade, 0);
  const std::array<Place, 3> tries = {
      Place{from.right + kGap, from.top + shift},          // right
      Place{from.left + shift, from.bottom + kGap},        // below
      Place{from.left - kGap - size.width(), from.top + shift},  // left
  };
  for (const Place& at : tries)
    if (Contains(area, BoxAt(at, size))) return ToPoint(at);
  // No side has room: clamped into the screen, covering as little of the
  // buttons to keep clear as the sides (and the places right of and below
  // those buttons) allow.
  Place best = ClampInto(tries[0], size, area);
  if (keepClear.isEmpty()) return ToPoint(best);
  const Box clear = BoxOf(keepClear);
  const std::array<Place, 5> fallbacks = {
      tries[1], tries[2],
      Place{clear.right + kGap, from.top},    // right of the buttons
      Place{from.left, clear.bottom + kGap},  // below the buttons
      Place{area.left, clear.bottom + kGap},
  };
  Coordinate least = Covered(best, size, clear);
  for (const Place& at : fallbacks) {
    if (least == 0) break;
    const Place clamped = ClampInto(at, size, area);
    const Coordinate covered = Covered(clamped, size, clear);
    if (covered < least) {
      least = covered;
      best = clamped;
    }
  }
  return ToPoint(best);
}

std::optional<QRect> ShrunkBeside(const QRect& owner, const QSize& wanted, const QSize& least, const QRect& screen) {
  const Box area = BoxOf(screen);
  const Box from = BoxOf(owner);
  struct Side {
    Box room;
    bool across;  // beside the owner's left edge (below it), not its top
  };
  const std::array<Side, 3> sides = {
      Side{{from.right + kGap, area.top, area.right, area.bottom}, false},  // right
      Side{{area.left, from.bottom + kGap, area.right, area.bottom}, true},  // below
      Side{{area.left, area.top, from.left - kGap, area.bottom}, false},     // left
  };
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const Box& room = sides[i].room;
    if (room.width() < least.width() || room.height() < least.height()) continue;
    const Coordinate w = std::min<Coordinate>(wanted.width(), room.width());
    const Coordinate h = std::min<Coordinate>(wanted.height(), room.height());
    Coordinate x = i == 2 ? room.right - w : room.left;
    Coordinate y = room.top;
    if (sides[i].across) {
      x = std::clamp(from.left, room.left, room.right - w);
    } else {
      y = std::clamp(from.top, room.top, room.bottom - h);
    }
    const QPoint at = ToPoint({x, y});
    return QRect(at, QSize(static_cast<int>(w), static_cast<int>(h)));
  }
  return std::nullopt;
}

std::optional<QPoint> StillOnScreen(const QPoint& remembered, const QSize& size, const QRect& screen) {
  const Place at{remembered.x(), remembered.y()};
  const QSize titleArea(size.width(), std::min(size.height(), kGrip));
  const Box shown = Overlap(BoxAt(at, titleArea), BoxOf(screen));
  if (shown.width() >= std::min(kGrip, size.width()) && shown.height() >= std::min(kGrip, size.height()) / 2)
    return remembered;
  return std::nullopt;
}

}  // namespace motavik::qt
