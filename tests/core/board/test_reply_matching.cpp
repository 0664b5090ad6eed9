// Every reply answers its own request, and no guess turns a check off: the
// faults of a real line (a reply that comes after its read gave up, a stale
// buffer answering another register, identification replies damaged alike,
// block replies whose last byte is no checksum, a slow bridge) against the
// link and the panel engine on the simulated board. Each row is named by
// what broke before the link matched replies to requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "board/frame_codec.h"
#include "board/link_diagnosis.h"
#include "kit/engine_rig.h"
#include "kit/sim_rig.h"
#include "model/register_model.h"
#include "panel/controls.h"
#include "sim/bridge_port.h"
#include "sim/sim_board.h"

namespace motavik {
namespace {

using namespace std::chrono_literals;
using testing::SimRig;

// ---- Link and panel: a reply that answers another request ------------------

struct MatchCase {
  const char* name;
  std::function<void(SimRig&)> run;
  friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ReplyMatching, EveryReplyAnswersItsOwnRequest) {
  SimRig rig;
  rig.Settle();
  GetParam().run(rig);
  const sim::FaultTally tally = rig.board.faultTally();
  EXPECT_GT(tally.late + tally.stale + tally.idDamaged, 0u) << "the fault struck";
}

// The chip's words of every register the panel holds as the chip's.
void ExpectKnownWordsAreTheChips(SimRig& r) {
  for (int n = 0; n < kRegisterCount; ++n) {
    if (!r.state().ChipKnown(n)) continue;
    EXPECT_EQ(static_cast<std::uint32_t>(r.state().configWritten[n]) & static_cast<std::uint32_t>(DataMask(n)),
              r.board.Register(n))
        << "Reg" << n;
  }
}

const MatchCase kMatchCases[] = {
    {"LateReg26IsNotTakenForReg27AndTheMotorDoesNotStart",
     [](SimRig& r) {
       r.board.SetRegister(26, 0x002);
       r.board.SetRegister(27, 0x000);
       r.board.SetFaults({.onceFault = sim::ReplyFault::kLate, .onceAddress = 26});
       r.engine.OnClick(control::kUpdateIcToGuiButton);
       EXPECT_NE(r.surface.Text(control::kMotorState), "Motor Running!");
       ExpectKnownWordsAreTheChips(r);
       r.engine.OnClick(control::kUpdateGuiToIcButton);
       r.engine.PollingCycle();
       EXPECT_EQ(r.board.Register(27) & 0x002u, 0u) << "the motor started by surprise";
     }},
    {"LateReg3IsNotTakenForReg4",
     [](SimRig& r) {
       r.board.SetRegister(3, 0x1FE);
       r.board.SetRegister(4, 0x0AA);
       r.board.SetFaults({.onceFault = sim::ReplyFault::kLate, .onceAddress = 3});
       r.engine.OnClick(control::kUpdateIcToGuiButton);
       EXPECT_NE(r.config()[4] & DataMask(4), 0x1FE) << "Reg4 shows Reg3's word";
       ExpectKnownWordsAreTheChips(r);
     }},
    {"LateReg12ShiftsNoRegister",
     [](SimRig& r) {
       r.board.SetRegister(12, 0x155);
       r.board.SetFaults({.onceFault = sim::ReplyFault::kLate, .onceAddress = 12});
       r.engine.OnClick(control::kUpdateIcToGuiButton);
       for (int n : {0, 13}) EXPECT_NE(r.config()[n] & DataMask(n), 0x155) << "Reg" << n << " shows Reg12's word";
       ExpectKnownWordsAreTheChips(r);
     }},
    {"LateRepliesEverywhereLeaveNoWordFromNowhere",
     [](SimRig& r) {
       r.board.SetFaults({.lateRate = 0.3, .seed = 5});
       for (int i = 0; i < 3; ++i) {
         r.engine.OnClick(control::kUpdateIcToGuiButton);
         r.engine.PollingCycle();
         ExpectKnownWordsAreTheChips(r);
       }
     }},
    {"StaleBufferAnswersAnotherRegisterAndIsReadAgain",
     [](SimRig& r) {
       r.board.SetRegister(21, 0x0CC);
       r.board.SetFaults({.staleRate = 1.0});
       BoardState read;
       EXPECT_TRUE(FullReadBoardSteps(r.link, read)) << "each read again gets its own reply";
       EXPECT_EQ(read.config[21], 0x0CC);
       for (int n = 0; n < 30; ++n)
         EXPECT_EQ(static_cast<std::uint32_t>(read.config[n]), r.board.Register(n)) << "Reg" << n;
     }},
    {"StaleReplySentLateIsNotTakenForTheNextReadOfItsRegister",
     [](SimRig& r) {
       r.board.SetRegister(27, 0x000);
       ASSERT_EQ(r.link.TryReadRegister(27).value, 0u);
       ASSERT_EQ(r.link.WriteRegister(27, 0x08C), TransferResult::kOk);
       // Reg11 is answered, late, with the stale buffer: Reg27's reply of before.
       r.board.SetFaults({.lateRate = 1.0, .staleRate = 1.0});
       EXPECT_FALSE(r.link.TryReadRegister(11).ok());
       r.board.SetFaults({});
       const RegisterRead read = r.link.TryReadRegister(27);
       EXPECT_TRUE(read.ok()) << "a second read confirms the word";
       EXPECT_EQ(read.value, 0x08Cu) << "Reg27's word from before the write";
     }},
    {"DamagedIdentificationTwiceAlikeSwitchesNoCheckOff",
     [](SimRig& r) {
       // Every identification reply damaged, two by two alike: no board.
       r.board.SetFaults({.idRunRate = 1.0});
       r.link.Reconnect();
       EXPECT_FALSE(r.link.IsPortHandleOpen());
       EXPECT_EQ(r.surface.Text(control::kLinkState), "Board Error!");
       // One run of two, then an intact one: accepted, every reply checked.
       r.board.SetFaults({.corruptRate = 0.25, .idRunRate = 0.5, .seed = 3});
       for (int i = 0; i < 10 && !r.link.IsPortHandleOpen(); ++i) r.link.Reconnect();
       ASSERT_TRUE(r.link.IsPortHandleOpen());
       r.board.SetRegister(27, 0x000);
       r.engine.OnClick(control::kUpdateIcToGuiButton);
       ExpectKnownWordsAreTheChips(r);
       r.engine.PollingCycle();
       EXPECT_EQ(r.board.Register(27) & ~0x004u & 0x3FEu, 0u) << "Reg27 got bits nobody gave";
     }},
};

INSTANTIATE_TEST_SUITE_P(Faults, ReplyMatching, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Block replies whose last byte is no checksum ---------------------------

struct LastByteCase {
  const char* name;
  sim::FaultSettings faults;
  BlockCheck learnt;  // once the motor turned
  friend void PrintTo(const LastByteCase& c, std::ostream* os) { *os << c.name; }
};

class BlockLastByte : public ::testing::TestWithParam<LastByteCase> {};

// The motor rests, then turns: every tick's block gives its sample, and the
// speed shows, whatever the last byte holds.
TEST_P(BlockLastByte, NeverLosesASample) {
  const LastByteCase& c = GetParam();
  SimRig rig;
  rig.board.SetFaults(c.faults);
  rig.Settle();
  int samples = 0;
  std::int32_t lastSpeedWord = 0;
  rig.engine.setAcquisitionListener([&](const ReadbackRecord& record) {
    ++samples;
    lastSpeedWord = record.words[slot::kSpeed];
  });
  rig.engine.OnClick(control::kCaptureButton);
  constexpr int kResting = 10, kTurning = 40;
  for (int t = 0; t < kResting; ++t) rig.engine.PollingCycle();
  rig.board.SetRegister(30, 0x3FE);  // demand, then RUN as a user gives it
  rig.board.SetRegister(27, rig.board.Register(27) | 0x002);
  for (int t = 0; t < kTurning; ++t) {
    rig.engine.PollingCycle();
    rig.recorder.PauseFrom(rig.recorder.Now(), 333);  // the timer's period passes
  }
  EXPECT_EQ(samples, kResting + kTurning);
  EXPECT_EQ(rig.link.blockRepliesRefused(), 0u);
  EXPECT_NE(lastSpeedWord, 0) << "the chart shows the motor turning";
  EXPECT_EQ(rig.link.blockCheck(), c.learnt);
  const std::string checks = DiagnoseLink(rig.link).checks;
  EXPECT_EQ(checks.starts_with(kBlockValuesUnchecked), c.learnt == BlockCheck::kUnchecked) << checks;
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BlockLastByte,
    ::testing::Values(
        LastByteCase{"Checksum", {}, BlockCheck::kChecksum},
        LastByteCase{"ConstantAllZeroChecksum",
                     {.blockLastByte = sim::BlockLastByte::kConstant, .blockLastValue = 0x29},
                     BlockCheck::kUnchecked},
        LastByteCase{"Random", {.blockLastByte = sim::BlockLastByte::kRandom, .seed = 9}, BlockCheck::kUnchecked}),
    [](const auto& info) { return std::string(info.param.name); });

// A checksum learnt from chance matches that then refuses most replies with
// right tags is dropped, and the diagnosis says so.
TEST(BlockChecksum, ALearntChecksumThatRefusesMostRepliesIsDropped) {
  SimRig rig;
  rig.Settle();
  rig.engine.OnClick(control::kCaptureButton);
  rig.board.SetRegister(27, rig.board.Register(27) | 0x002);
  rig.board.SetRegister(30, 0x3FE);
  for (int t = 0; t < BoardLink::kBlockLearningReplies; ++t) {
    rig.recorder.PauseFrom(rig.recorder.Now(), 333);
    rig.engine.PollingCycle();
  }
  ASSERT_EQ(rig.link.blockCheck(), BlockCheck::kChecksum);
  rig.board.SetFaults({.blockLastByte = sim::BlockLastByte::kConstant, .blockLastValue = 0x29});
  int samples = 0;
  rig.engine.setAcquisitionListener([&](const ReadbackRecord&) { ++samples; });
  constexpr int kTicks = 20;
  for (int t = 0; t < kTicks; ++t) {
    rig.recorder.PauseFrom(rig.recorder.Now(), 333);
    rig.engine.PollingCycle();
  }
  EXPECT_EQ(rig.link.blockCheck(), BlockCheck::kUnchecked);
  EXPECT_TRUE(rig.link.blockCheckDropped());
  EXPECT_GE(samples, kTicks - BoardLink::kBlockCheckDropAt / BoardLink::kReadAttempts - 1)
      << "only the samples before the drop are lost";
  const std::string checks = DiagnoseLink(rig.link).checks;
  EXPECT_TRUE(checks.starts_with(kBlockValuesUnchecked)) << checks;
  EXPECT_NE(checks.find("was dropped"), std::string::npos) << checks;
}

// ---- A slow bridge ------------------------------------------------------------

/// The panel on the simulated board behind a bridge whose latency timer the
/// system does not report, on a modelled clock, ticks every 333 ms.
struct SlowBridgePanel {
  explicit SlowBridgePanel(int timerMs)
      : port(board, clock, sim::BridgeOptions{timerMs, false, 1000, 50}), pauser(clock), rig(port, devices, pauser) {
    devices.Add({std::string(kBridgeDescription), port.path()});
    devices.SetBridgeFrame(port.path(), 1000us);
    rig.Settle();
  }
  void Tick() {
    const sim::ModelTime next = tickAt + 333ms;
    clock.AdvanceTo(next);
    tickAt = clock.Now();
    rig.engine.PollingCycle();
  }
  sim::SimBoard board;
  sim::ModelClock clock;
  sim::SimDeviceList devices;
  sim::BridgePort port;
  sim::ClockPauser pauser;
  testing::EngineRig rig;
  sim::ModelTime tickAt{};
};

// Behind a 60 ms latency timer the board answers every poll once the link
// has seen how late its replies start; silent, it shows "Board Error!"
// within half a second of the reply it missed.
TEST(SlowBridge, ABoardBehindASlowBridgeIsNotCalledSilent) {
  SlowBridgePanel p(60);
  p.board.RecordFrames(true);
  constexpr int kTicks = 30;  // 10 s
  for (int t = 0; t < kTicks; ++t) p.Tick();
  int polls = 0, fullReads = 0;
  for (const auto& f : p.board.RecordedFrames()) {
    const std::uint32_t value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(f.data(), kFrameSize));
    const bool command = f[1] == static_cast<std::uint8_t>(FrameCommand::kWrite) && f[2] == 0xA3 && f[3] == 0x23;
    if (command && value == static_cast<std::uint32_t>(CommandCode::kStatusPoll)) ++polls;
    if (command && value == static_cast<std::uint32_t>(CommandCode::kFullRead)) ++fullReads;
  }
  EXPECT_GE(polls, kTicks - 1) << "status polls in 10 s";
  EXPECT_LE(fullReads, 1) << "full re-reads in 10 s";
  EXPECT_EQ(p.rig.surface.Text(control::kLinkState), "OKAY!");
  EXPECT_GE(p.rig.link.longestReplyStart(), 60ms);
  EXPECT_LE(p.rig.link.ReplyWait(kFrameSize), BoardLink::kLongestReplyWait);

  p.board.SetFaults({.silent = true});
  const sim::ModelTime silentFrom = p.clock.Now() + 333ms;  // the next tick's first reply is missed
  sim::ModelTime boardErrorAt{};
  for (int t = 0; t < 3 && boardErrorAt == sim::ModelTime{}; ++t) {
    p.Tick();
    if (p.rig.surface.Text(control::kLinkState) == "Board Error!") boardErrorAt = p.clock.Now();
  }
  ASSERT_NE(boardErrorAt, sim::ModelTime{});
  EXPECT_LE(boardErrorAt - silentFrom, 500ms);
}

}  // namespace
}  // namespace motavik
