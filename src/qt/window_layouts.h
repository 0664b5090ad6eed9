// What every window of the panel holds, as tables of cells. One builder
// (window_builder.h) turns any of these tables into widgets, so the windows
// differ only in their tables.
//
// A table is read from the top:
//   kBand      starts a new horizontal band below the previous one;
//   kColumn    starts a new column of groups to the right, inside the band;
//   kGroup     starts a group in the current column (text = its title; an
//              empty title gives a group without a frame);
//   kGrid      starts a new grid below the previous one inside the group, with
//              columns of its own;
//   kBlock     starts a new block of columns to the right inside the grid,
//              back at its first row (long lists in two halves);
//   kNewRow    ends the current row of the grid;
//   kSpring    ends the current column with a flexible space after it, so
//              the band's next column stands at the right edge;
//   kStretch   an empty grid column that takes the spare width of its row.
// Every other cell takes the next column of the current grid row.
#pragma once

#include <string>
#include <vector>

#include "panel/control_id.h"

namespace motavik::qt::layout {

enum class Cell {
  kBand,
  kColumn,
  kGroup,
  kGrid,
  kBlock,
  kNewRow,
  kSpring,
  kStretch,
  kCaption,        // static text that is no control
  kText,           // static text the engine writes (text = start text)
  kColouredText,   // static text whose colour the engine decides when drawn
  kList,           // drop-down list (selection only)
  kColouredList,   // drop-down list whose text colour the engine decides
  kEdit,           // one-line edit box
  kButton,         // push button (text = caption)
  kDefaultButton,  // push button pressed by Enter in its window
  kCheckBox,       // check box without a caption
  kPicture,        // the panel's picture
  kDemandList,     // the demand list (its control), the demand typed beside it and its % of full scale
  kReadbackValue,  // a readback's value in its unit, beside its count (control = the count's), drawn
                   // from the engine's view
  kGap,            // an empty cell
};

enum Option : unsigned {
  kNoOption = 0,
  kHidden = 1u << 0,
  kDisabled = 1u << 1,
  kCentred = 1u << 2,
  kRightAligned = 1u << 3,
  kMonospace = 1u << 4,
  kWrapped = 1u << 5,      // long texts wrap at blanks (the frame echoes)
  kFramed = 1u << 6,       // a sunken frame around a value
  kMaxLength7 = 1u << 7,   // edit limited to 7 characters
  kTopAligned = 1u << 8,   // a caption beside a text of several lines
};

struct Item {
  Cell cell = Cell::kGap;
  ControlId control;   // the control the cell makes, from the control table; {} for none
  std::string text;    // caption, start text or group title
  unsigned options = kNoOption;
  int span = 1;        // grid columns taken
};

struct WindowLayout {
  int dialog = 0;
  std::string caption;
  std::vector<Item> items;
  /// The live chart and its recorder beside the window's controls (they
  /// take the spare room); the window then closes only as the recorder
  /// allows.
  bool chartBeside = false;
};

/// The main window (dialog 102).
const WindowLayout& MainWindowLayout();

/// The nine child windows in the order the main window creates them:
/// 129, 130, 131, 133, 134, 135, 136, 137, 138.
const std::vector<WindowLayout>& ChildWindowLayouts();

/// The table of one window; nullptr for an unknown dialog number.
const WindowLayout* FindWindowLayout(int dialog);

/// "Label (ABBR)", the caption a page shows beside a field's list.
std::string FieldCaption(std::string_view fieldName);

}  // namespace motavik::qt::layout
