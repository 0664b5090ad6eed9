// The test kit's look at what the panel engine keeps to itself: the board
// state and its own values, so a test can set the stage (a word from a
// damaged reply, a user's edit) and check the image word for word. The
// windows have no such look; they draw what the engine presents.
#pragma once

#include "panel/panel_engine.h"

namespace motavik::testing {

struct EngineInternals {
  static BoardState& State(PanelEngine& engine) { return engine.state_; }
  static const BoardState& State(const PanelEngine& engine) { return engine.state_; }
  static const PanelValues& Values(const PanelEngine& engine) { return engine.values_; }
};

}  // namespace motavik::testing
