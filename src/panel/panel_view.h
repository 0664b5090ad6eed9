// What the windows show beyond the controls' texts, as data: each readback's
// count, value in its unit, tool tip and staleness; the link fields' tool
// tip; the title; the Undo command's label; the link log's new lines. The
// engine hands one over through its ControlSurface at the end of every entry
// point (start-up, tick, click, choice, undo, ...); the windows draw it and
// decide nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/bulk_undo.h"
#include "panel/control_id.h"
#include "panel/link_log.h"
#include "panel/panel_clock.h"
#include "panel/panel_values.h"
#include "panel/readback_ages.h"
#include "tools/readbacks.h"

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
  /// The Undo command: its label, and whether there is anything to undo.
  std::string undoLabel;
  bool undoEnabled = false;
  /// The link log's lines noted since the last view, oldest first.
  std::vector<std::string> linkLogAdded;
};

/// Builds the views from the engine's parts, which it reads and never
/// changes; it remembers only which link log lines it handed over.
class PanelPresenter {
 public:
  PanelPresenter(const BoardLink& link, const BoardState& state, const PanelValues& values,
                 const ReadbackAges& ages, const BulkUndo& undo, const LinkLog& log)
      : link_(link), state_(state), values_(values), ages_(ages), undo_(undo), log_(log) {}

  /// The view at `now`; `reconnectionNote` ends the link tool tip when not
  /// empty.
  PanelView View(SteadyTime now, const std::string& reconnectionNote);

 private:
  const BoardLink& link_;
  const BoardState& state_;
  const PanelValues& values_;
  const ReadbackAges& ages_;
  const BulkUndo& undo_;
  const LinkLog& log_;
  std::uint64_t logShown_ = 0;
};

}  // namespace motavik
