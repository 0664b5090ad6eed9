#include "qt/window_placement.h"

#include <algorithm>
#include <array>

namespace motavik::qt {
namespace {

constexpr int kGap = 8;            // between the main window and a child
constexpr int kCascadeStep = 28;   // each further child on the same side
constexpr int kGrip = 48;          // of a window that must stay on screen

QPoint ClampInto(QPoint at, const QSize& size, const QRect& screen) {
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
  return at;
}

/// Pixels of `keepClear` a window of `size` at `at` covers.
long long Covered(const QPoint& at, const QSize& size, const QRect& keepClear) {
  const QRect overlap = QRect(at, size).intersected(keepClear);
  return overlap.isEmpty() ? 0 : static_cast<long long>(overlap.width()) * overlap.height();
}

}  // namespace

QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen, int cascade,
                   const QRect& keepClear) {
  const int shift = kCascadeStep * std::max(cascade, 0);
  const std::array<QPoint, 3> tries = {
      QPoint(owner.right() + 1 + kGap, owner.top() + shift),          // right
      QPoint(owner.left() + shift, owner.bottom() + 1 + kGap),        // below
      QPoint(owner.left() - kGap - size.width(), owner.top() + shift),  // left
  };
  for (const QPoint& at : tries)
    if (screen.contains(QRect(at, size))) return at;
  // No side has room: clamped into the screen, covering as little of the
  // buttons to keep clear as the sides (and the places right of and below
  // those buttons) allow.
  QPoint best = ClampInto(tries[0], size, screen);
  if (keepClear.isEmpty()) return best;
  const std::array<QPoint, 5> fallbacks = {
      tries[1], tries[2],
      QPoint(keepClear.right() + 1 + kGap, owner.top()),   // right of the buttons
      QPoint(owner.left(), keepClear.bottom() + 1 + kGap),  // below the buttons
      QPoint(screen.left(), keepClear.bottom() + 1 + kGap),
  };
  long long least = Covered(best, size, keepClear);
  for (const QPoint& at : fallbacks) {
    if (least == 0) break;
    const QPoint clamped = ClampInto(at, size, screen);
    const long long covered = Covered(clamped, size, keepClear);
    if (covered < least) {
      least = covered;
      best = clamped;
    }
  }
  return best;
}

std::optional<QPoint> StillOnScreen(const QPoint& remembered, const QSize& size, const QRect& screen) {
  const QRect titleArea(remembered, QSize(size.width(), std::min(size.height(), kGrip)));
  const QRect shown = titleArea.intersected(screen);
  if (shown.width() >= std::min(kGrip, size.width()) && shown.height() >= std::min(kGrip, size.height()) / 2)
    return remembered;
  return std::nullopt;
}

}  // namespace motavik::qt
