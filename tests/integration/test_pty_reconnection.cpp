// The panel engine against the simulated board over a pseudo-terminal and
// the real serial port: a board that arrives late, and cable pulls with the
// user acting meanwhile. The chip keeps its configuration across the pulls;
// the panel must read it before sending anything, send only what the user
// changed, and never start the motor by itself.
#ifdef MOTAVIK_WITH_SERIAL_PORT

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "model/field_catalogue.h"
#include "kit/memory_surface.h"
#include "panel/controls.h"
#include "panel/panel_engine.h"
#include "board/pauser.h"
#include "transport/serial_byte_port.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

using namespace motavik;

namespace {

constexpr ControlId kLinkState = control::kLinkState;
constexpr ControlId kRunButton = control::kRunButton;

void EnsureQtApplication() {
  static int argc = 1;
  static char name[] = "integration_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) static QCoreApplication app(argc, argv);
}

const Field& F(std::string_view name) { return FieldByName(name); }

std::uint32_t Code(const sim::SimBoard& board, const Field& f) {
  return f.Read(static_cast<std::int32_t>(board.Register(f.reg)));
}

class PtyReconnection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }

  void SetUp() override {
    // Set up before the panel starts: SGL 9 / SG 3, CM Current.
    board.SetRegister(21, static_cast<std::uint32_t>(F("SG").Update(F("SGL").Update(0, 9), 3)));
    board.SetRegister(25, static_cast<std::uint32_t>(F("CM").Update(static_cast<std::int32_t>(board.Register(25)), 2)));
    server.BindDeviceList(&devices);
  }

  std::vector<std::uint32_t> Chip() const {
    std::vector<std::uint32_t> r;
    for (int n = 0; n <= 30; ++n) r.push_back(board.Register(n));
    return r;
  }

  void Plug() {
    std::string error;
    ASSERT_TRUE(server.serving() ? true : server.Replug(&error)) << error;
  }

  /// Ticks until the link shows "OKAY!" (a few at most).
  void TickUntilAccepted() {
    for (int i = 0; i < 5 && surface.Text(kLinkState) != "OKAY!"; ++i) engine.PollingCycle();
    ASSERT_EQ(surface.Text(kLinkState), "OKAY!");
  }

  sim::SimBoard board;
  sim::SimDeviceList devices;
  sim::PtyServer server{board};
  SerialBytePort port;
  SleepingPauser pauser;
  MemorySurface surface;
  BoardLink link{port, devices, pauser};
  PanelEngine engine{surface, link};
};

TEST_F(PtyReconnection, ALateBoardIsReadAndLeftAsItWas) {
  engine.Initialise();  // no board yet
  engine.DataExchange();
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

class PtyCablePull : public PtyReconnection, public ::testing::WithParamInterface<WhileUnplugged> {};

TEST_P(PtyCablePull, TheChipHoldsOnlyWhatTheUserChanged) {
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  engine.Initialise();
  engine.DataExchange();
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
                         EXPECT_EQ(Code(b, F("SG")), 6u);
                         EXPECT_EQ(Code(b, F("SGL")), 9u);
                         for (int n = 0; n <= 30; ++n)
                           if (n != 21) {
                             EXPECT_EQ(b.Register(n), before[n]) << "Reg" << n;
                           }
                       }},
        WhileUnplugged{"Run", [](PanelEngine& e, MemorySurface&) { e.OnClick(kRunButton); },
                       [](const sim::SimBoard& b, const std::vector<std::uint32_t>& before) {
                         EXPECT_EQ(Code(b, F("RUN")), 0u) << "the motor stays stopped";
                         for (int n = 0; n <= 30; ++n) EXPECT_EQ(b.Register(n), before[n]) << "Reg" << n;
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif  // MOTAVIK_WITH_SERIAL_PORT
