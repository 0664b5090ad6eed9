// Draws what the panel presents of the configuration beside the values:
// each list and check box whose field differs from the chip's default in
// bold (and described so to a screen reader), its tool tip, the pages'
// buttons with their counts, and a field asked for by the search focused,
// its window raised, and highlighted for a moment.
#pragma once

#include "panel/panel_view.h"
#include "qt/qt_control_surface.h"

namespace motavik::qt {

/// How long a field found stays highlighted.
inline constexpr int kFoundHighlightMs = 1500;

/// The field marks and the window buttons' captions of `view`.
void DrawFieldMarks(QtControlSurface& surface, const PanelView& view);

/// Raises the window of `view.focus`, focuses the control and highlights it
/// for kFoundHighlightMs.
void ShowFocusedField(QtControlSurface& surface, const PanelView& view);

}  // namespace motavik::qt
