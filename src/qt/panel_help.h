// What the panel says about itself: the tool tips of the flags and fields,
// and the Help menu's flag legend, shortcut list and version.
#pragma once

#include <QString>

#include <string_view>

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

/// The Help menu's pages (rich text).
QString FlagLegendHtml();
QString ShortcutsHtml();
QString AboutHtml();

}  // namespace motavik::qt
