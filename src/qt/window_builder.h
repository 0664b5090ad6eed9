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

struct BuildContext {
  QtControlSurface& surface;
  ControlColourSource colours;
};

/// Fills `window` (which gets a layout) with the cells of `table`.
void BuildWindowContents(QWidget& window, const layout::WindowLayout& table,
                         const BuildContext& context);

}  // namespace motavik::qt
