// The buttons' dispatch: each window button shows, then hides its window.
#include <gtest/gtest.h>

#include <utility>

#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

// ---- Buttons -----------------------------------------------------------------------------------

TEST_F(PanelEngineTest, EachWindowButtonShowsThenHidesItsWindow) {
  // Each row pairs a button with the window it toggles, so a new window button needs its own row
  // to be covered. The rows share one engine, started once, so the first check in the loop also
  // shows that no earlier row has opened this window. The id streamed after each check tells which
  // row failed.
  constexpr std::pair<ControlId, int> kButtons[] = {
      {control::kBridgePwmButton, kBridgePwm},
      {control::kSpeedControlButton, kSpeedControl},
      {control::kCommutationButton, kMotorCommutation},
      {control::kMotorControlButton, kMotorControl},
      {control::kSystemButton, kSystem},
      {control::kDiagnosticsButton, kDiagnostic},
      {control::kRegisterDisplayButton, kRegisterDisplay},
      {control::kCaptureButton, kDataAcquisition},
      {control::kTuningWindowButton, kAutomaticTuning}};
  Start();
  for (const auto& [button, window] : kButtons) {
    EXPECT_FALSE(surface.IsWindowVisible(window)) << window;
    engine.OnClick(button);
    EXPECT_TRUE(surface.IsWindowVisible(window)) << window;
    engine.OnClick(button);
    EXPECT_FALSE(surface.IsWindowVisible(window)) << window;
  }
}

}  // namespace
}  // namespace motavik::testing
