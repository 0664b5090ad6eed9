// Names of windows and controls. Every control of the panel is known by the
// window (dialog) that holds it and its numeric control id; the control table
// (panel/controls.h) gives each pair its name and facts.
#pragma once

#include <compare>
#include <cstdint>

namespace motavik {

/// Window numbers. The main window is 102; the nine child windows 129 to 138.
enum Dialog : int {
  kMainWindow = 102,
  kBridgePwm = 129,         // class_pop1
  kSpeedControl = 130,      // class_pop2
  kMotorCommutation = 131,  // class_pop3
  kRegisterDisplay = 133,   // class_pop4
  kMotorControl = 134,      // class_pop5
  kSystem = 135,            // class_pop6
  kDiagnostic = 136,        // class_pop8
  kDataAcquisition = 137,   // class_pop9
  kAutomaticTuning = 138,   // class_pop10
};

/// One control: its window and its id inside that window.
struct ControlId {
  int dialog = 0;
  int control = 0;
  friend constexpr auto operator<=>(const ControlId&, const ControlId&) = default;
};

}  // namespace motavik
