// The one builder of the panel's windows: turns a table of cells
// (window_layouts.h) into Qt widgets with layouts, and registers every
// control that has an id with the control surface.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

#include "panel/control_id.h"
#include "qt/window_layouts.h"

namespace motavik::qt {

class QtControlSurface;

/// The text colour of a coloured control at the moment it is drawn.
using ControlColourSource = std::function<std::optional<QColor>(ControlId)>;

/// Whether a coloured control reports something now (drawn emphasised).
using ControlEmphasisSource = std::function<bool(ControlId)>;

struct BuildContext {
  QtControlSurface& surface;
  ControlColourSource colours;
  ControlEmphasisSource emphasis = {};
};

/// Fills `window` (which gets a layout) with the cells of `table`. A caption
/// directly before a control in the same row names it: the control's
/// accessible name, and the caption's buddy when the control takes focus.
void BuildWindowContents(QWidget& window, const layout::WindowLayout& table,
                         const BuildContext& context);

}  // namespace motavik::qt
