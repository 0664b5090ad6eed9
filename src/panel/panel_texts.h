// What the panel says in words beyond the controls' own texts: the tool tips
// of the readback words and of the two link fields, the board named in the
// window's title, the Undo command's label, a line of the link log, and the
// status bar's wording of a notice. Plain strings: the windows only show them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "board/link_diagnosis.h"
#include "panel/field_changes.h"
#include "panel/link_log.h"
#include "panel/panel_notice.h"
#include "readbacks/readbacks.h"

namespace motavik {

/// The caption of the main window and of the panel's questions.
inline constexpr std::string_view kPanelCaption = "Q7215 Demo Board Serial Interface V3.2";

/// What the panel's user can do about a link that failed: the system's
/// remedies, with the panel's own way to a port (the Board menu) where the
/// command line names one with --port.
const LinkRemedies& PanelRemedies();

/// The tool tip of the two link fields: the port in use, or why none could
/// be opened, with what the user can do about it.
std::string LinkTooltip(const BoardLink& link);

/// What the status bar says of a link that changed to `verdict`: what is
/// the case, and while there is no board what to do about it.
std::string LinkChangeReason(const BoardLink& link);

/// "board 64C1 on /dev/ttyUSB0": the board accepted now, as the title and an
/// exported chart name it; empty while none is accepted.
std::string BoardName(const BoardLink& link);

/// The main window's title: the caption, and the board once one is accepted.
std::string WindowTitle(std::string_view boardName);

/// "Speed: 3000.0 rpm (count 0x1F4)", how long ago it was read, and whether
/// it is stale. `value` is the readback's text in its unit.
std::string ReadbackTooltip(const ReadbackQuantity& q, std::string_view hex, std::string_view value,
                            std::optional<std::chrono::milliseconds> age, bool stale);

/// " 3000.0" and its unit: "3000.0 rpm"; kUnavailable as it is.
std::string ValueInUnit(const ReadbackQuantity& q, std::string_view physical);

/// "&Undo Dead Time 1600 ns → 1000 ns" for the step an undo would take,
/// "&Undo" when there is none (an ampersand of the step's name is doubled).
std::string UndoLabel(const std::optional<std::string>& step);
/// "&Redo Load Default", "&Redo" when there is nothing to redo.
std::string RedoLabel(const std::optional<std::string>& step);

/// "2026-12-17 14:30:05  lost  /dev/ttyUSB0: <reason>", in local time.
std::string LinkLogLine(const LinkLogEntry& entry);

/// The status bar's text of a notice.
std::string NoticeText(const PanelNotice& notice);
/// What the status bar's tool tip adds to it: the fields an undo or redo changed;
/// empty for every other notice.
std::string NoticeDetail(const PanelNotice& notice);

}  // namespace motavik
