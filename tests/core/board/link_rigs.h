// The rigs the board link's and the board sequences' tests share: a link
// over a scripted port that logs every frame and pause, and a link over the
// simulated board in process.
#pragma once

#include <cstdint>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "kit/scripted_port.h"
#include "model/register_model.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::testing {

inline constexpr const char* kBridge = "Q7215 Demo R0";

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    devices.entries = {{kBridge, "/dev/ttyUSB0"}};
    std::int32_t npp = 0;
    LoadDefaults(s.config, npp);
    s.MarkUserWords();  // the image as the user's Load Default gave it
  }

  // Opens and checks the link, then forgets what that took.
  void Connect() {
    link.Reconnect();
    ASSERT_TRUE(link.IsPortHandleOpen());
    log.clear();
  }

  EventLog log;
  ScriptedPort port{log};
  ListedDevices devices;
  LoggingPauser pauser{log};
  RecordedTexts texts;
  BoardLink link{port, devices, pauser, &texts};
  BoardState s;
};

/// A link over the simulated board in process, never sleeping.
class SimulatedBoard : public ::testing::Test {
 protected:
  SimulatedBoard() {
    port.BindDeviceList(&devices);
    std::int32_t npp = 0;
    LoadDefaults(s.config, npp);
    s.MarkUserWords();  // the image as the user's Load Default gave it
  }

  sim::SimBoard board;
  sim::SimDeviceList devices;  // outlives the port bound to it
  sim::LoopbackPort port{board};
  sim::RecordingPauser pauser{nullptr, &board};
  RecordedTexts texts;
  BoardLink link{port, devices, pauser, &texts};
  BoardState s;
};

}  // namespace motavik::testing
