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

}  // namespace

QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen, int cascade) {
  const int shift = kCascadeStep * std::max(cascade, 0);
  const std::array<QPoint, 3> tries = {
      QPoint(owner.right() + 1 + kGap, owner.top() + shift),          // right
      QPoint(owner.left() + shift, owner.bottom() + 1 + kGap),        // below
      QPoint(owner.left() - kGap - size.width(), owner.top() + shift),  // left
  };
  for (const QPoint& at : tries)
    if (screen.contains(QRect(at, size))) return at;
  // No side has room: the right side, clamped into the screen.
  return ClampInto(tries[0], size, screen);
}

std::optional<QPoint> StillOnScreen(const QPoint& remembered, const QSize& size, const QRect& screen) {
  const QRect titleArea(remembered, QSize(size.width(), std::min(size.height(), kGrip)));
  const QRect shown = titleArea.intersected(screen);
  if (shown.width() >= std::min(kGrip, size.width()) && shown.height() >= std::min(kGrip, size.height()) / 2)
    return remembered;
  return std::nullopt;
}

}  // namespace motavik::qt
