// Where a child window opens: beside the main window rather than over its
// buttons, cascading when several open on the same side, and always on a
// screen. A window remembered at a place no screen shows any more (a monitor
// removed) comes back beside the main window.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace motavik::qt {

/// Room kept round a window for the frame a window manager draws (a title
/// bar and borders) while the frame itself is not known yet, in logical
/// pixels: enough for the usual title bars at 100 to 150 %.
inline constexpr QMargins kFrameAllowance{4, 32, 4, 4};

/// The size of a window's frame: `frame` when the window manager has drawn
/// one (it is larger than `inner`), else `inner` with kFrameAllowance.
QSize FrameSizeOf(const QSize& inner, const QSize& frame);

/// The largest window (frame excluded) that `area` holds with its frame.
QSize RoomOn(const QRect& area);

/// The top-left corner for a window of `size` next to `owner` (frames
/// included), on `screen` (its available area). Tries the right of the owner,
/// then below it, then its left; `cascade` shifts each try by that many
/// steps. When no side has room the window is clamped into the screen, at
/// the place among those sides (and beside `keepClear`) that covers least of
/// `keepClear` (the RUN/STOP buttons, in screen coordinates), none when one
/// can; the right side when `keepClear` is empty or all cover it alike.
/// An owner near the integer limits still gives a place on `screen`.
QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen, int cascade,
                   const QRect& keepClear = {});

/// Where a window that may shrink goes when it has no room beside `owner`
/// at its full size (`wanted`, frame included) but would have at a size no
/// smaller than `least`: the frame it takes to the right of the owner, else
/// below it, else to its left, each beside the owner's top or left edge as
/// far as the screen allows, as large as `wanted` where the room allows.
/// Nothing when no side holds `least`.
std::optional<QRect> ShrunkBeside(const QRect& owner, const QSize& wanted, const QSize& least, const QRect& screen);

/// `remembered` when a window of `size` there would show at least a usable
/// part (its title bar area) on `screen`; nothing otherwise. Any numbers are
/// taken: a place near the integer limits is off every screen, never wrapped
/// round onto one.
std::optional<QPoint> StillOnScreen(const QPoint& remembered, const QSize& size, const QRect& screen);

}  // namespace motavik::qt
