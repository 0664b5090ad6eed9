// The panel engine against the simulated board over a pseudo-terminal and
// the real serial port: a board that arrives late, and cable pulls with the
// user acting meanwhile. The chip keeps its configuration across the pulls;
// the panel must read it before sending anything, send only what the user
// changed, and never start the motor by itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/pty_rig.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"

using namespace motavik;

namespace {

constexpr ControlId kLinkState = control::kLinkState;
constexpr ControlId kRunButton = control::kRunButton;

const Field& F(std::string_view name) { return FieldByName(name); }

using motavik::testing::ChipField;

class PtyReconnection : public ::testing::Test, protected motavik::testing::PtyRig {
 protected:
  void SetUp() override {
    // Set up before the panel starts: SGL 9 / SG 3, CM Current.
    board.SetRegister(21, static_cast<std::uint32_t>(F("SG").Update(F("SGL").Update(0, 9), 3)));
    board.SetRegister(25, static_cast<std::uint32_t>(F("CM").Update(static_cast<std::int32_t>(board.Register(25)), 2)));
  }

  std::vector<std::uint32_t> Chip() const { return motavik::testing::ChipRegisters(board); }

  void Plug() {
    std::string error;
    ASSERT_TRUE(server.serving() ? true : server.Replug(&error)) << error;
  }

  /// Ticks until the link shows "OKAY!" (a few at most).
  void TickUntilAccepted() {
    for (int i = 0; i < 5 && surface.Text(kLinkState) != "OKAY!"; ++i) engine.PollingCycle();
    ASSERT_EQ(surface.Text(kLinkState), "OKAY!");
  }
};

TEST_F(PtyReconnection, ALateBoardIsReadAndLeftAsItWas) {
  Start();  // no board yet
  engine.PollingCycle();
  EXPECT_NE(surface.Text(kLinkState), "OKAY!");
  const std::vector<std::uint32_t> chip = Chip();

  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  TickUntilAccepted();
  engine.PollingCycle();
  EXPECT_EQ(Chip(), chip);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SGL")), 9);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("CM")), 2);
}

// What the user does while the cable is out, and what the chip must hold
// once it is back.
struct WhileUnplugged {
  const char* name;
  std::function<void(PanelEngine&, MemorySurface&)> act;
  std::function<void(const sim::SimBoard&, const std::vector<std::uint32_t>& before)> check;
};

void PrintTo(const WhileUnplugged& c, std::ostream* os) { *os << c.name; }

class PtyCablePull : public PtyReconnection, public ::testing::WithParamInterface<WhileUnplugged> {};

TEST_P(PtyCablePull, TheChipHoldsOnlyWhatTheUserChanged) {
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  Start();
  engine.PollingCycle();  // takes the power-on reset report
  engine.PollingCycle();
  const std::vector<std::uint32_t> before = Chip();

  server.Unplug();
  engine.PollingCycle();
  ASSERT_EQ(surface.Text(kLinkState), "No Cable!");
  GetParam().act(engine, surface);
  engine.PollingCycle();

  ASSERT_TRUE(server.Replug(&error)) << error;
  TickUntilAccepted();
  engine.PollingCycle();
  GetParam().check(board, before);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PtyCablePull,
    ::testing::Values(
        WhileUnplugged{"UpdateIcToGui", [](PanelEngine& e, MemorySurface&) { e.OnClick(control::kUpdateIcToGuiButton); },
                       [](const sim::SimBoard& b, const std::vector<std::uint32_t>& before) {
                         for (int n = 0; n <= 30; ++n) EXPECT_EQ(b.Register(n), before[n]) << "Reg" << n;
                       }},
        WhileUnplugged{"PageEdit",
                       [](PanelEngine& e, MemorySurface& s) {
                         s.SelectIndex(control::OfField("SG"), 6);
                         e.OnSelectionChange(control::OfField("SG"));
                       },
                       [](const sim::SimBoard& b, const std::vector<std::uint32_t>& before) {
                         EXPECT_EQ(ChipField(b, "SG"), 6u);
                         EXPECT_EQ(ChipField(b, "SGL"), 9u);
                         for (int n = 0; n <= 30; ++n)
                           if (n != 21) {
                             EXPECT_EQ(b.Register(n), before[n]) << "Reg" << n;
                           }
                       }},
        WhileUnplugged{"Run", [](PanelEngine& e, MemorySurface&) { e.OnClick(kRunButton); },
                       [](const sim::SimBoard& b, const std::vector<std::uint32_t>& before) {
                         EXPECT_EQ(ChipField(b, "RUN"), 0u) << "the motor stays stopped";
                         for (int n = 0; n <= 30; ++n) EXPECT_EQ(b.Register(n), before[n]) << "Reg" << n;
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
