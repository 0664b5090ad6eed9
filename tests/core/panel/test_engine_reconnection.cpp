// What the panel sends when a board is accepted after it had none (a late
// board, a cable plugged back, a silent board answering again), and what it
// shows while it has none. The chip keeps its configuration across cable
// pulls; the panel must never overwrite it with words it did not read or get
// from the user, and must never start the motor by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/field_catalogue.h"
#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

const Field& F(std::string_view name) { return FieldByName(name); }

/// Register writes (Write or WriteLive, command register excluded) in `log`.
std::vector<SentFrame> RegisterWritesOf(const sim::PortEventLog& log) {
  std::vector<SentFrame> out;
  for (const SentFrame& f : FramesOf(log)) {
    const bool write = f.command == FrameCommand::kWrite || f.command == FrameCommand::kWriteLive;
    if (write && f.address != 42) out.push_back(f);
  }
  return out;
}

class Reconnection : public PanelEngineTest {
 protected:
  /// A chip configured away from the defaults, as a board that was set up
  /// before the panel started: Reg21 SGL 9 / SG 3, Reg25 CM 2.
  void ConfigureChip() {
    board.SetRegister(21, F("SG").Update(F("SGL").Update(0, 9), 3));
    board.SetRegister(25, F("CM").Update(static_cast<std::int32_t>(board.Register(25)), 2));
  }

  /// Plugs the board back and runs ticks until it is accepted and read.
  void ReplugAndTick() {
    port.Replug();
    Forget();
    engine.PollingCycle();
    ASSERT_EQ(surface.Text(control::kLinkState), "OKAY!");
  }
};

TEST_F(Reconnection, ALateBoardIsReadAndNothingIsWrittenToIt) {
  ConfigureChip();
  port.Unplug();
  Start();
  for (int i = 0; i < 3; ++i) engine.PollingCycle();
  const std::vector<std::uint32_t> chip = ChipRegisters(board);

  ReplugAndTick();
  EXPECT_EQ(CommandsOf(events).front(), 1u) << "the chip is read first";
  const std::vector<int>& pauses = recorder.pauses();
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), 100), pauses.end()) << "with the full read's pause";
  for (int i = 0; i < 3; ++i) engine.PollingCycle();
  EXPECT_TRUE(RegisterWritesOf(events).empty());
  EXPECT_EQ(ChipRegisters(board), chip);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SGL")), 9) << "the pages show the chip's values";
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SG")), 3);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("CM")), 2);
  EXPECT_EQ(surface.View().linkTooltip.find("on reconnection"), std::string::npos) << "nothing was sent";
}

TEST_F(Reconnection, AfterAStartUpReadThereIsNothingToSend) {
  ConfigureChip();
  Start();
  events.clear();
  engine.PollingCycle();
  engine.PollingCycle();
  EXPECT_TRUE(RegisterWritesOf(events).empty());
}

// Actions that read the chip, taken while the cable is out: their failed reads
// give the image words from nowhere, which must never reach the chip.
struct UnpluggedAction {
  const char* name;
  std::function<void(PanelEngine&, MemorySurface&)> run;
};

void PrintTo(const UnpluggedAction& c, std::ostream* os) { *os << c.name; }

class ReadsWhileUnplugged : public Reconnection, public ::testing::WithParamInterface<UnpluggedAction> {};

TEST_P(ReadsWhileUnplugged, LeaveTheChipAsItWas) {
  ConfigureChip();
  Settle();
  port.Unplug();
  engine.PollingCycle();
  GetParam().run(engine, surface);
  engine.PollingCycle();
  const std::vector<std::uint32_t> chip = ChipRegisters(board);

  ReplugAndTick();
  engine.PollingCycle();
  EXPECT_TRUE(RegisterWritesOf(events).empty());
  EXPECT_EQ(ChipRegisters(board), chip);
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SGL")), 9);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ReadsWhileUnplugged,
    ::testing::Values(
        UnpluggedAction{"UpdateIcToGui",
                        [](PanelEngine& e, MemorySurface&) { e.OnClick(control::kUpdateIcToGuiButton); }},
        UnpluggedAction{"SingleCapture",
                        [](PanelEngine& e, MemorySurface&) { e.OnClick(control::kSingleCaptureButton); }},
        UnpluggedAction{"WriteNvm",
                        [](PanelEngine& e, MemorySurface& s) {
                          s.QueueAnswer(false);
                          e.OnClick(control::kWriteNvmButton);
                        }},
        UnpluggedAction{"UpdateGuiToIc", [](PanelEngine& e, MemorySurface&) {
                          e.OnClick(control::kUpdateIcToGuiButton);  // the image now holds words from nowhere
                          e.OnClick(control::kUpdateGuiToIcButton);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reconnection, AnEditMadeWhileUnpluggedIsSentAloneOverTheChipsWord) {
  ConfigureChip();
  Settle();
  port.Unplug();
  engine.PollingCycle();
  // Meanwhile the chip's Reg21 was changed by someone else (SGL 4); the user
  // picks SG 6 on the Speed Control page.
  board.SetRegister(21, F("SG").Update(F("SGL").Update(0, 4), 3));
  surface.SelectIndex(control::OfField("SG"), 6);
  engine.OnSelectionChange(control::OfField("SG"));
  engine.PollingCycle();

  ReplugAndTick();
  const std::vector<SentFrame> writes = RegisterWritesOf(events);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].command, FrameCommand::kWriteLive);
  EXPECT_EQ(writes[0].address, 21u);
  EXPECT_EQ(F("SG").Read(static_cast<std::int32_t>(board.Register(21))), 6u) << "the user's field";
  EXPECT_EQ(F("SGL").Read(static_cast<std::int32_t>(board.Register(21))), 4u) << "the chip's other field";
  EXPECT_EQ(surface.SelectedIndex(control::OfField("SGL")), 4);
  // The link fields' tool tip says what went out on the board's return.
  const std::string& tip = surface.View().linkTooltip;
  EXPECT_NE(tip.find("Sent on reconnection, as edited while the board was away: Reg21."), std::string::npos) << tip;

  Forget();
  engine.PollingCycle();
  EXPECT_TRUE(RegisterWritesOf(events).empty()) << "sent once";
}

TEST_F(Reconnection, RunPressedWhileUnpluggedNeverStartsTheMotor) {
  Settle();
  std::vector<NoticeKind> notices;
  engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n.kind); });
  port.Unplug();
  engine.PollingCycle();
  engine.OnClick(control::kRunButton);
  engine.PollingCycle();
  EXPECT_EQ(surface.Text(control::kRunButton), "RUN") << "no board: the button keeps the chip's run bit";
  EXPECT_EQ(surface.Text(control::kMotorState), "Motor Stopped!");
  EXPECT_EQ(notices, (std::vector<NoticeKind>{NoticeKind::kLinkChanged, NoticeKind::kRunNotSent}))
      << "the link lost, then RUN not sent: the status bar says both";

  ReplugAndTick();
  engine.PollingCycle();
  EXPECT_EQ(F("RUN").Read(static_cast<std::int32_t>(board.Register(27))), 0u);
  EXPECT_TRUE(RegisterWritesOf(events).empty());
  EXPECT_EQ(surface.Text(control::kRunButton), "RUN") << "the button shows the chip's run bit";
  EXPECT_EQ(surface.Text(control::kMotorState), "Motor Stopped!");
}

TEST_F(Reconnection, StopPressedWhileUnpluggedLeavesTheRunningMotorShownRunning) {
  Settle();
  engine.OnClick(control::kRunButton);
  engine.PollingCycle();
  ASSERT_EQ(F("RUN").Read(static_cast<std::int32_t>(board.Register(27))), 1u);
  port.Unplug();
  engine.PollingCycle();
  engine.OnClick(control::kRunButton);

  ReplugAndTick();
  EXPECT_EQ(surface.Text(control::kMotorState), "Motor Running!") << "the chip's state, not the wish";
  EXPECT_EQ(engine.ControlColour(control::kMotorState), colour::kGreen);
}

TEST_F(Reconnection, ASilentBoardAnsweringAgainIsReadBeforeAnyEditIsSent) {
  Settle();
  board.SetFaults({.silent = true});
  engine.PollingCycle();
  EXPECT_EQ(surface.Text(control::kLinkState), "Board Error!") << "not the OKAY! left from before";
  EXPECT_EQ(engine.ControlColour(control::kLinkState), colour::kRed);
  surface.SelectIndex(control::OfField("SG"), 2);
  engine.OnSelectionChange(control::OfField("SG"));

  board.SetFaults({});
  Forget();
  engine.PollingCycle();
  const std::vector<std::uint32_t> commands = CommandsOf(events);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), 1u);
  const std::vector<SentFrame> writes = RegisterWritesOf(events);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].address, 21u);
  EXPECT_EQ(F("SG").Read(static_cast<std::int32_t>(board.Register(21))), 2u);
}

TEST_F(Reconnection, WithoutABoardATickSendsNothingAndTakesNoRegisterPauses) {
  port.Unplug();
  Start();
  surface.SelectIndex(control::OfField("SG"), 2);
  engine.OnSelectionChange(control::OfField("SG"));
  Forget();
  engine.PollingCycle();
  EXPECT_EQ(recorder.pauses(), std::vector<int>{1}) << "only the status poll's own pause";
}

// ---- What is shown while no board is accepted -------------------------------------

TEST_F(Reconnection, WithoutABoardFlagsMotorStateAndCurrentLimitingAreGrey) {
  Settle();
  words()[slot::kStatus40] = 0;
  port.Unplug();
  engine.PollingCycle();
  const ControlId unknown[] = {control::OfFlag("FF"), control::OfFlag("WD"),   control::OfFlag("OSR"),
                               control::OfFlag("CL"), control::kMotorState, control::kCurrentLimiting};
  for (const ControlId id : unknown) EXPECT_EQ(engine.ControlColour(id), colour::kGrey) << id.control;

  ReplugAndTick();
  EXPECT_EQ(engine.ControlColour(control::OfFlag("WD")), colour::kGreen) << "read and clear";
  EXPECT_EQ(engine.ControlColour(control::kMotorState), colour::kRed) << "read: stopped";
}

TEST_F(Reconnection, AReportedLatchStaysRedWithoutABoard) {
  Start();
  engine.PollingCycle();  // latches the power-on reset
  ASSERT_TRUE(words()[slot::kLatched43] & kResetReportBit);
  port.Unplug();
  engine.PollingCycle();
  EXPECT_EQ(engine.ControlColour(control::OfFlag("POR")), colour::kRed) << "POR was read; it stays reported";
}

TEST_F(Reconnection, AStatusWordThatCameBackShortIsNotShownClear) {
  Settle();
  board.SetFaults({.shortRate = 1.0});
  engine.PollingCycle();
  board.SetFaults({});
  EXPECT_EQ(engine.ControlColour(control::OfFlag("WD")), colour::kGrey);
}

}  // namespace
}  // namespace motavik::testing
