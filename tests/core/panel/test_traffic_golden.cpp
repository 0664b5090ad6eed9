// The panel's whole conversation with the board for a fixed session, frame by
// frame and pause by pause, against a recorded copy: start-up, idle ticks,
// one page edit, Clear, a mask box, RUN, Update GUI >> IC, Write NVM, and a
// cable pull with an edit made meanwhile. A change of structure must leave
// this traffic as it is; a deliberate change of behaviour rewrites the copy:
//   MOTAVIK_UPDATE_GOLDEN=1 ./core_tests --gtest_filter='Traffic*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kit/engine_rig.h"
#include "kit/hosted_rig.h"
#include "model/field_catalogue.h"

#ifndef MOTAVIK_GOLDEN_DIR
#define MOTAVIK_GOLDEN_DIR "tests/golden"
#endif

namespace motavik::testing {
namespace {

// One line per event: "frame 55 11 A3 ..." or "pause 100".
std::string Transcript(const sim::PortEventLog& log) {
  std::string out;
  for (const sim::PortEvent& e : log) {
    if (e.kind == sim::PortEvent::Kind::kPause) {
      out += "pause " + std::to_string(e.ms) + "\n";
      continue;
    }
    out += "frame";
    for (const std::uint8_t b : e.bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %.2X", static_cast<unsigned>(b));
      out += hex;
    }
    out += "\n";
  }
  return out;
}

std::string GoldenPath() { return std::string(MOTAVIK_GOLDEN_DIR) + "/traffic.txt"; }

std::string Recorded() {
  std::ifstream in(GoldenPath(), std::ios::binary);
  std::stringstream recorded;
  recorded << in.rdbuf();
  return recorded.str();
}

class Traffic : public PanelEngineTest {
 protected:
  /// Appends the events since the last mark under a heading.
  void Mark(const std::string& step) {
    transcript_ += "# " + step + "\n" + Transcript(events);
    events.clear();
  }
  std::string transcript_;
};

TEST_F(Traffic, OfAFixedSessionIsAsRecorded) {
  Start();
  Mark("start-up");
  for (int i = 0; i < 3; ++i) engine.PollingCycle();
  Mark("three ticks (the first latches the power-on reset)");
  const ControlId sg = control::OfField("SG");
  surface.SelectIndex(sg, 6);
  engine.OnSelectionChange(sg);
  Mark("page edit SG 6");
  engine.OnClick(control::kClearButton);
  Mark("Clear");
  engine.OnCheckBoxClick(control::OfField("MASK_WD"));
  surface.SetChecked(control::OfField("MASK_WD"), true);
  engine.OnCheckBoxClick(control::OfField("MASK_WD"));
  Mark("mask box WD");
  engine.OnClick(control::kRunButton);
  engine.PollingCycle();
  Mark("RUN, then a tick");
  engine.OnClick(control::kUpdateGuiToIcButton);
  Mark("Update GUI >> IC");
  surface.QueueAnswer(false);
  engine.OnClick(control::kWriteNvmButton);
  Mark("Write NVM, DSR 0");
  port.Unplug();
  engine.PollingCycle();
  surface.SelectIndex(sg, 2);
  engine.OnSelectionChange(sg);
  port.Replug();
  engine.PollingCycle();
  engine.PollingCycle();
  Mark("cable pulled, SG 2 meanwhile, cable back");

  const std::string path = GoldenPath();
  if (std::getenv("MOTAVIK_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << transcript_;
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no recorded traffic at " << path;
  std::stringstream recorded;
  recorded << in.rdbuf();
  EXPECT_EQ(transcript_, recorded.str());
}

// The same session with the engine on its board thread, the user's actions
// posted from the window's thread as the panel program posts them.
TEST(TrafficOnTheBoardThread, IsAsRecorded) {
  HostedRig rig;
  std::string transcript;
  const auto mark = [&](const std::string& step) {
    transcript += "# " + step + "\n" + Transcript(rig.events);
    rig.events.clear();
  };
  rig.Start();
  mark("start-up");
  for (int i = 0; i < 3; ++i) rig.Poll();
  mark("three ticks (the first latches the power-on reset)");
  const ControlId sg = control::OfField("SG");
  rig.Choose(sg, 6);
  mark("page edit SG 6");
  rig.Click(control::kClearButton);
  mark("Clear");
  rig.TickBox(control::OfField("MASK_WD"), false);
  rig.TickBox(control::OfField("MASK_WD"), true);
  mark("mask box WD");
  rig.Click(control::kRunButton);
  rig.Poll();
  mark("RUN, then a tick");
  rig.Click(control::kUpdateGuiToIcButton);
  mark("Update GUI >> IC");
  rig.window.QueueAnswer(false);
  rig.Click(control::kWriteNvmButton);
  mark("Write NVM, DSR 0");
  rig.port.Unplug();
  rig.Poll();
  rig.Choose(sg, 2);
  rig.port.Replug();
  rig.Poll();
  rig.Poll();
  mark("cable pulled, SG 2 meanwhile, cable back");
  EXPECT_EQ(transcript, Recorded());
}

}  // namespace
}  // namespace motavik::testing
