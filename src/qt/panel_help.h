// What the panel says about itself: the tool tips of the flags, fields and
// readbacks, the Help menu's flag legend, shortcut list and version, the
// status bar's wording of the engine's notices, and a line of the link log.
#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <string_view>

#include "panel/link_log.h"
#include "panel/panel_notice.h"
#include "tools/readbacks.h"

namespace motavik::qt {

class QtControlSurface;

/// "FF: Fault flag", its meaning, its word and bit, and how it is drawn.
QString FlagTooltip(std::string_view flag);
/// The register, bits and mask a field occupies, with its name and label;
/// for the pole pairs (Npp), that it is the panel's own value.
QString FieldTooltip(std::string_view field);

/// Tool tips on every flag, mask box, field list and the captions naming
/// them, accessible names on those that have no caption.
void ExplainControls(QtControlSurface& surface);

/// The tool tip of a readback word: its physical value and how old it is.
QString ReadbackTooltip(const ReadbackQuantity& q, const ShownReadback& shown,
                        std::optional<std::chrono::milliseconds> age, bool stale);

/// The Help menu's pages (rich text).
QString FlagLegendHtml();
QString ShortcutsHtml();
QString AboutHtml();

/// The status bar's text of a notice.
QString NoticeText(const PanelNotice& notice);

/// "14:30:05  lost  /dev/ttyUSB0: <reason>".
QString LinkLogLine(const LinkLogEntry& entry);

}  // namespace motavik::qt
