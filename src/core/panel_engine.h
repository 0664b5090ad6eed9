// The panel engine: the main window's behaviour without any window system.
// It owns the register image and its companions and the board link, runs
// start-up, the 333 ms polling cycle, the data exchange dispatch, the
// change-driven refresh, the status panel, the page binding and the buttons,
// and reaches every control through a ControlSurface.
//
// Entry points the windows call: Initialise once, PollingCycle from the
// timer, OnClick / OnSelectionChange / OnCheckBoxClick from user actions,
// OnAccept for Enter, ControlColour whenever a coloured text is drawn.
#pragma once

#include <cstdint>
#include <optional>

#include "core/board_link.h"
#include "core/board_sequences.h"
#include "core/control_surface.h"

namespace motavik {

class PanelEngine {
 public:
  PanelEngine(ControlSurface& surface, BoardLink& link);

  /// Window initialisation after the windows exist: link closed, edit 1040,
  /// every option list filled, Npp 4 and RShunt 10, OpenLink and CheckLink,
  /// board words zeroed, and the full read of the chip. The caller starts the
  /// 333 ms timer.
  void Initialise();

  /// One tick of the 333 ms timer.
  void PollingCycle();

  /// The main window's data exchange dispatch.
  void DataExchange();

  /// A button was clicked (any window).
  void OnClick(ControlId button);
  /// The user changed the selection of a list (any window).
  void OnSelectionChange(ControlId list);
  /// The user clicked a check box.
  void OnCheckBoxClick(ControlId box);
  /// Enter on the main window: one more data exchange before it closes.
  void OnAccept();

  /// Text colour of a coloured control at this moment; nothing for controls
  /// that keep the default colours.
  std::optional<Rgb> ControlColour(ControlId id) const;

  BoardState& board() { return state_; }
  const BoardState& board() const { return state_; }
  BoardLink& link() { return link_; }
  std::int32_t npp() const { return npp_; }
  std::int32_t rShunt() const { return rShunt_; }

 private:
  ControlSurface& surface_;
  BoardLink& link_;
  BoardState state_;
  std::int32_t npp_ = 4;
  std::int32_t rShunt_ = 10;
};

}  // namespace motavik
