// The parameter pages and the register image: the passes that copy every
// bound list and check box into its field and back, the pole-pair list, the
// Sense Amp Gain list (a second view of MIT), the tuning window's copies of the
// PWM period and of the pole pairs, the labels derived from the image, and the guard that leaves the
// image alone while the user has a bound list open.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "panel/control_surface.h"
#include "panel/panel_values.h"

namespace motavik {

class PageBinding {
 public:
  /// A field and the control bound to it.
  struct Bound {
    const Field* field;
    ControlId control;
  };

  PageBinding(ControlSurface& surface, BoardState& state, PanelValues& values);

  /// Takes every bound control the user changed since the binding last
  /// showed or took it into its field (nothing while any bound list is
  /// dropped down), notes those fields as the user's, and rewrites the
  /// derived labels. A control the user did not touch never changes the
  /// image, whatever it shows: only the user's choices are the user's bits.
  void PagesToRegisters();
  /// Sets every bound control from its field.
  void RegistersToPages();

 private:
  bool AnyBoundListDroppedDown() const;
  void TakeSenseAmpGain(std::uint32_t mitBeforePass);
  void ShowSenseAmpGainFromMit();
  void ShowDerivedLabels();
  /// Shows the pole-pair count in the tuning window's list once it changed
  /// since that list last showed it.
  void ShowPolePairsForTuning();
  /// Sets a text only when it differs from what the control shows, so a pass
  /// that changes nothing redraws nothing.
  void SetTextIfChanged(ControlId id, std::string_view text);

  ControlSurface& surface_;
  BoardState& state_;
  PanelValues& values_;
  const std::vector<Bound> lists_;  // the page lists and the main window's two, catalogue order
  const std::vector<Bound> boxes_;  // the nine mask check boxes of Reg28
  /// Per list of `lists_` and box of `boxes_`: the index (1/0 for a box) the
  /// binding last selected there or took from there; -1 before any.
  std::vector<int> listShown_;
  std::vector<int> boxShown_;
  /// The index last selected here in the Sense Amp Gain list; a different
  /// selection there is the user's.
  int senseAmpShown_ = -1;
  /// The pole-pair count (Npp's low byte) the tuning window's list last
  /// showed; -1 before any.
  int tuningPolePairsShown_ = -1;
};

}  // namespace motavik
