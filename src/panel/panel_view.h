// What the windows show beyond the controls' texts, as data: each readback's
// count, value in its unit, tool tip and staleness; the link fields' tool
// tip; the title; the Undo command's label; the link log's new lines. The
// engine hands one over through its ControlSurface at the end of every entry
// point (start-up, tick, click, choice, undo, ...); the windows draw it and
// decide nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/compare.h"
#include "panel/edit_history.h"
#include "panel/file_actions.h"
#include "panel/control_id.h"
#include "panel/link_log.h"
#include "panel/panel_clock.h"
#include "panel/panel_values.h"
#include "panel/readback_ages.h"
#include "panel/what_changed.h"
#include "readbacks/readbacks.h"

namespace motavik {

struct ReadbackView {
  ControlId control;      // the control that shows its count on the main window
  std::string hex;        // "0x1F4": its count, the control's text
  std::string value;      // "3000.0 rpm", or kUnavailable
  std::string tooltip;    // its value, its count and how old they are
  bool stale = true;      // never read, or not read for a few ticks: drawn grey and italic
  friend bool operator==(const ReadbackView&, const ReadbackView&) = default;
};

struct PanelView {
  /// In the order of the readback table.
  std::array<ReadbackView, kReadbackCount> readbacks;
  /// The tool tip of the two link fields, with what the panel sent (or held
  /// back) when the board came back.
  std::string linkTooltip;
  /// "board 64C1 on /dev/ttyUSB0"; empty while no board is accepted.
  std::string boardName;
  /// The main window's title.
  std::string title;
  /// The Undo and Redo commands: their labels, naming the step each would
  /// take, and whether there is one.
  std::string undoLabel;
  bool undoEnabled = false;
  std::string redoLabel;
  bool redoEnabled = false;
  /// The link log's lines noted since the last view, oldest first.
  std::vector<std::string> linkLogAdded;
  /// Every list and check box bound to a field: whether it differs from the
  /// chip's default, and its tool tip.
  std::vector<FieldMark> fieldMarks;
  /// The captions of the buttons that show the pages, with how many fields
  /// of each differ from the defaults.
  std::vector<ButtonText> windowButtons;
  /// A field the user asked to be shown: its window raised, the control
  /// focused and highlighted for a moment. Only in the view that follows
  /// the request.
  std::optional<ControlId> focus;
  /// The comparison open, with what differs now; nothing while none is.
  std::optional<ComparisonView> comparison;
};

/// Builds the views from the engine's parts, which it reads and never
/// changes; it remembers only which link log lines it handed over.
class PanelPresenter {
 public:
  PanelPresenter(const BoardLink& link, const BoardState& state, const PanelValues& values,
                 const ReadbackAges& ages, const EditHistory& history, const LinkLog& log, const FileActions& files)
      : link_(link), state_(state), values_(values), ages_(ages), history_(history), log_(log), files_(files) {}

  /// The view at `now`; `reconnectionNote` ends the link tool tip when not
  /// empty.
  PanelView View(SteadyTime now, const std::string& reconnectionNote);

 private:
  const BoardLink& link_;
  const BoardState& state_;
  const PanelValues& values_;
  const ReadbackAges& ages_;
  const EditHistory& history_;
  const LinkLog& log_;
  const FileActions& files_;
  std::uint64_t logShown_ = 0;
};

}  // namespace motavik
