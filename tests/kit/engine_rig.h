// The panel engine on the in-memory surface, wired to the in-process
// simulated board (kit/sim_rig.h), as a GoogleTest fixture. Pauses are
// recorded (and advance the board's clock), never slept; every frame written
// is logged in order with the pauses.
#pragma once

#include <gtest/gtest.h>

#include "kit/sim_rig.h"
#include "panel/controls.h"

namespace motavik::testing {

/// The engine rig on the loopback board as a GoogleTest fixture: its parts
/// are the test's members.
class PanelEngineTest : public ::testing::Test, protected SimRig {};

}  // namespace motavik::testing
