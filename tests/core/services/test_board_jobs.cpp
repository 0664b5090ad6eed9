// The board jobs of q7215ctl and the Python module, run in process on the
// simulated board: what each reads and writes, what the chip holds after,
// and what each tells its face. The session pauses on a recording pauser
// (the board's time moves by the pauses), so nothing sleeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/services/told_notices.h"
#include "board/frame_codec.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "services/board_jobs.h"
#include "services/board_session.h"
#include "services/chip_steps.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

using namespace motavik;
using namespace motavik::services;

namespace {

using Told = motavik::services_test::ToldNotices;

/// The register write frames (commands 0 and 6) among `frames`, by register.
std::vector<int> RegistersWritten(const std::vector<std::vector<std::uint8_t>>& frames) {
  std::vector<int> written;
  for (const std::vector<std::uint8_t>& f : frames) {
    const auto command = static_cast<FrameCommand>(f[1]);
    if (command != FrameCommand::kWrite && command != FrameCommand::kWriteLive) continue;
    const unsigned address = static_cast<unsigned>((f[2] >> 4) | (f[3] & 0xF0));
    if (address < static_cast<unsigned>(kRegisterCount)) written.push_back(static_cast<int>(address));
  }
  return written;
}

/// Asks the job to stop once the test says so, or once the board has taken
/// a register write.
struct StopRequest final : StopSource {
  enum class When { kWhenAsked, kOnceWriting };
  StopRequest(const sim::SimBoard& b, When w) : board(b), when(w) {}
  const sim::SimBoard& board;
  When when;
  bool asked = false;
  bool StopRequested() const override {
    return when == When::kWhenAsked ? asked : !RegistersWritten(board.RecordedFrames()).empty();
  }
};

class BoardJobsOnTheSimulatedBoard : public ::testing::Test {
 protected:
  BoardSession& Open(const StopSource* stop = nullptr) {
    session_ = std::make_unique<BoardSession>(told_, stop, &clock_);
    auto devices = std::make_unique<sim::SimDeviceList>(
        std::vector<sim::SimDeviceList::Entry>{{std::string(kBridgeDescription), sim::kLoopbackPath}});
    auto port = std::make_unique<sim::LoopbackPort>(board_);
    port->BindDeviceList(devices.get());
    opened_ = session_->Open(std::move(port), std::move(devices));
    EXPECT_TRUE(opened_) << told_.All();
    told_.notices.clear();
    board_.RecordFrames(true);
    return *session_;
  }
  std::uint32_t Chip(const Field& f) const { return f.Read(static_cast<std::int32_t>(board_.Register(f.reg))); }
  void SetChip(const Field& f, std::uint32_t code) {
    board_.SetRegister(f.reg,
                       static_cast<std::uint32_t>(f.Update(static_cast<std::int32_t>(board_.Register(f.reg)), code)));
  }
  std::vector<int> Written() const { return RegistersWritten(board_.RecordedFrames()); }
  void DropEveryWrite() {
    sim::FaultSettings f;
    f.dropWriteRate = 1.0;
    board_.SetFaults(f);
  }

  sim::SimBoard board_{sim::SimBoardOptions{true, 1}};
  sim::RecordingPauser clock_{nullptr, &board_};
  Told told_;
  std::unique_ptr<BoardSession> session_;
  bool opened_ = false;
};

// ---- get ----------------------------------------------------------------------

TEST_F(BoardJobsOnTheSimulatedBoard, GetReadsTheFieldsRegistersAndWritesNothing) {
  const Field& gain = CatalogueField("SG");
  const Field& demand = kDiField;
  SetChip(gain, 11);
  SetChip(demand, 300);
  BoardSession& s = Open();
  BoardState state;
  ASSERT_TRUE(ReadChipPart(s, state, RegistersOf({&gain, &demand}), kFieldsRead)) << told_.All();
  EXPECT_EQ(gain.Get(state.config), 11u);
  EXPECT_EQ(demand.Get(state.config), 300u) << "DI comes through the demand readback";
  EXPECT_TRUE(state.ChipKnown(gain.reg));
  EXPECT_TRUE(Written().empty());
  EXPECT_TRUE(told_.notices.empty()) << told_.All();
}

// ---- set ----------------------------------------------------------------------

TEST_F(BoardJobsOnTheSimulatedBoard, SetWritesOnlyTheFieldsRegisterKeepsItsOtherBitsAndReadsItBack) {
  const Field& gain = CatalogueField("SG");
  const Field& limit = CatalogueField("SGL");  // the other field of the same register
  ASSERT_EQ(gain.reg, limit.reg);
  SetChip(limit, 9);
  BoardSession& s = Open();
  const WriteOutcome o = SetFields(s, {{&gain, 3}});
  EXPECT_EQ(o.end, WriteEnd::kDone) << told_.All();
  EXPECT_EQ(o.written, 1u << gain.reg);
  EXPECT_EQ(Chip(gain), 3u);
  EXPECT_EQ(Chip(limit), 9u);
  EXPECT_EQ(Written(), std::vector<int>{gain.reg});
  EXPECT_TRUE(o.state.ChipKnown(gain.reg)) << "the read-back makes the word the chip's";
  EXPECT_FALSE(told_.Failed()) << told_.All();
}

TEST_F(BoardJobsOnTheSimulatedBoard, ASetTheChipDidNotTakeFailsAndNamesTheRegister) {
  const Field& gain = CatalogueField("SG");
  SetChip(gain, 5);
  BoardSession& s = Open();
  DropEveryWrite();
  const WriteOutcome o = SetFields(s, {{&gain, 3}});
  EXPECT_EQ(o.end, WriteEnd::kFailed);
  EXPECT_EQ(Chip(gain), 5u);
  const std::vector<Notice> readBack = told_.Of(Problem::kReadBack);
  ASSERT_EQ(readBack.size(), 1u) << told_.All();
  EXPECT_EQ(readBack[0].registers, 1u << gain.reg);
  EXPECT_NE(readBack[0].text.find("Reg" + std::to_string(gain.reg)), std::string::npos) << readBack[0].text;
}

TEST_F(BoardJobsOnTheSimulatedBoard, ASetThatChangesNothingSendsNothing) {
  const Field& gain = CatalogueField("SG");
  SetChip(gain, 4);
  BoardSession& s = Open();
  const WriteOutcome o = SetFields(s, {{&gain, 4}});
  EXPECT_EQ(o.end, WriteEnd::kDone) << told_.All();
  EXPECT_EQ(o.written, 0u);
  EXPECT_TRUE(Written().empty());
}

TEST_F(BoardJobsOnTheSimulatedBoard, AStopAskedBeforeTheWriteSendsNothing) {
  const Field& gain = CatalogueField("SG");
  SetChip(gain, 5);
  StopRequest stop(board_, StopRequest::When::kWhenAsked);
  BoardSession& s = Open(&stop);
  stop.asked = true;
  const WriteOutcome o = SetFields(s, {{&gain, 3}});
  EXPECT_EQ(o.end, WriteEnd::kNotWritten);
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(Chip(gain), 5u);
}

TEST_F(BoardJobsOnTheSimulatedBoard, AStopAskedOnceTheWriteHasBegunLetsItEndWithItsReadBack) {
  const Field& gain = CatalogueField("SG");
  const Field& period = kPwField;  // another register: two writes, then their read-backs
  const StopRequest stop(board_, StopRequest::When::kOnceWriting);
  BoardSession& s = Open(&stop);
  const WriteOutcome o = SetFields(s, {{&gain, 3}, {&period, 20}});
  EXPECT_EQ(o.end, WriteEnd::kDone) << told_.All();
  EXPECT_EQ(Chip(gain), 3u);
  EXPECT_EQ(Chip(period), 20u);
  EXPECT_TRUE(o.state.ChipKnown(gain.reg) && o.state.ChipKnown(period.reg)) << "both were read back";
}

// ---- status -------------------------------------------------------------------

TEST_F(BoardJobsOnTheSimulatedBoard, StatusReportsTheFlagsTheChipRaisedAndEveryReadback) {
  BoardSession& s = Open();
  board_.SetStatusBits(40, sim::status_bit::kVo);
  BoardState state;
  ASSERT_TRUE(ReadStatus(s, state)) << told_.All();
  const StatusReport report = MakeStatusReport(state, kDefaultPolePairs, kDefaultRShunt);
  EXPECT_NE(report.statusWord & sim::status_bit::kVo, 0u);
  bool voSet = false;
  for (const FlagReport& f : report.statusFlags)
    if (f.name == "VO") voSet = f.set;
  EXPECT_TRUE(voSet);
  EXPECT_EQ(report.readbacks.size(), static_cast<std::size_t>(kReadbackCount));
  EXPECT_TRUE(Written().empty());
}

TEST_F(BoardJobsOnTheSimulatedBoard, AStatusReadOnABoardFallenSilentFailsAndSaysWhatFailed) {
  BoardSession& s = Open();
  sim::FaultSettings f;
  f.silent = true;
  board_.SetFaults(f);
  BoardState state;
  EXPECT_FALSE(ReadStatus(s, state));
  const std::vector<Notice> link = told_.Of(Problem::kLink);
  ASSERT_FALSE(link.empty()) << told_.All();
  EXPECT_NE(link[0].text.find("failed"), std::string::npos) << link[0].text;
}

// ---- load ---------------------------------------------------------------------

TEST_F(BoardJobsOnTheSimulatedBoard, AWholeLoadWritesTheFileButKeepsTheChipsRunBit) {
  const Field& run = kRunField;
  const Field& gain = CatalogueField("SG");
  Config file = kDefaultConfig;
  gain.Set(file, 2);
  run.Set(file, 1);
  BoardSession& s = Open();
  const WriteOutcome o = LoadImage(s, file);
  EXPECT_EQ(o.end, WriteEnd::kDone) << told_.All();
  EXPECT_EQ(Chip(gain), 2u);
  EXPECT_EQ(Chip(run), 0u) << "a load never starts the motor";
  for (int n = 0; n < kRegisterCount; ++n) {
    if (n == run.reg) continue;
    EXPECT_EQ(board_.Register(n) & static_cast<std::uint32_t>(DataMask(n)),
              static_cast<std::uint32_t>(file[static_cast<std::size_t>(n)] & DataMask(n)))
        << "Reg" << n;
  }
  EXPECT_FALSE(told_.Failed()) << told_.All();
}

TEST_F(BoardJobsOnTheSimulatedBoard, APartialLoadWritesOnlyTheRegistersTheFileGaveAndSaysSo) {
  const Field& gain = CatalogueField("SG");  // Reg21: not given
  const Field& period = kPwField;  // Reg0: given
  ASSERT_GT(gain.reg, 2);
  Config file = kDefaultConfig;
  period.Set(file, 20);
  gain.Set(file, 2);
  SetChip(gain, 6);
  const std::uint32_t given = 0b111;  // Reg0..Reg2
  BoardSession& s = Open();
  const WriteOutcome o = LoadImage(s, file, given, "part.rst");
  EXPECT_EQ(o.end, WriteEnd::kDone) << told_.All();
  EXPECT_EQ(Chip(period), 20u);
  EXPECT_EQ(Chip(gain), 6u);
  for (int reg : Written()) EXPECT_LT(reg, 3) << "Reg" << reg << " was not in the file";
  const std::vector<Notice> notes = told_.Of(Problem::kNote);
  ASSERT_EQ(notes.size(), 1u) << told_.All();
  EXPECT_EQ(notes[0].text, PartialLoadNote("part.rst", given));
}

TEST_F(BoardJobsOnTheSimulatedBoard, ALoadTheChipDidNotTakeFailsAndNamesEveryRegisterNotTaken) {
  Config file = kDefaultConfig;
  for (int n = 0; n < kRegisterCount; ++n) file[static_cast<std::size_t>(n)] ^= 0x2;
  BoardSession& s = Open();
  DropEveryWrite();
  const WriteOutcome o = LoadImage(s, file);
  EXPECT_EQ(o.end, WriteEnd::kFailed);
  std::uint32_t named = 0;
  for (const Notice& n : told_.Of(Problem::kReadBack)) named |= n.registers;
  // Reg27 differs only in the run bit, which a load keeps: it is not sent.
  const std::uint32_t sent = BoardState::kAllRegisters & ~(1u << kRunField.reg);
  EXPECT_EQ(named, sent) << told_.All();
}

// ---- the non-volatile write ------------------------------------------------------

TEST_F(BoardJobsOnTheSimulatedBoard, TheNvmWriteStoresTheChipsConfigurationWithTheDsrAsked) {
  const Field& gain = CatalogueField("SG");
  const Field& sav = kSavField;
  const Field& dsr = kDsrField;
  SetChip(gain, 7);
  BoardSession& s = Open();
  const NvmOutcome o = ProgramNvm(s, 1);
  ASSERT_EQ(o.end, NvmOutcome::End::kDone) << told_.All();
  EXPECT_TRUE(o.succeeded);
  EXPECT_TRUE(o.linkClean);
  EXPECT_EQ(gain.Read(static_cast<std::int32_t>(board_.NvmRegister(gain.reg))), 7u);
  EXPECT_EQ(sav.Read(static_cast<std::int32_t>(board_.NvmRegister(sav.reg))), 1u);
  EXPECT_EQ(dsr.Read(static_cast<std::int32_t>(board_.NvmRegister(dsr.reg))), 1u);
  TellNvmVerdict(told_, o.result);
  EXPECT_FALSE(told_.Failed()) << told_.All();
}

TEST_F(BoardJobsOnTheSimulatedBoard, AStopAskedOnceTheProgrammingHasBegunEndsItAtASafePointAndSaysWhere) {
  const StopRequest stop(board_, StopRequest::When::kOnceWriting);
  BoardSession& s = Open(&stop);
  const NvmOutcome o = ProgramNvm(s, 0);
  ASSERT_EQ(o.end, NvmOutcome::End::kStopped) << told_.All();
  EXPECT_FALSE(o.succeeded);
  EXPECT_EQ(o.result.programSteps, 1) << "the step under way ran to its end, no other began";
  EXPECT_FALSE(board_.NvmStored());
  EXPECT_EQ(StoppedNvmWriteState(o.result, 0),
            "program step 1 of 3 was sent (every register written, SAV = 0, DSR = 0); the non-volatile memory was "
            "not programmed");
}

TEST_F(BoardJobsOnTheSimulatedBoard, AMemoryThatStoredARegisterWrongFailsTheVerdictNamingIt) {
  BoardSession& s = Open();
  sim::FaultSettings f;
  f.nvmBadRegister = 5;
  board_.SetFaults(f);
  const NvmOutcome o = ProgramNvm(s, 0);
  ASSERT_EQ(o.end, NvmOutcome::End::kDone) << told_.All();
  EXPECT_FALSE(o.succeeded);
  TellNvmVerdict(told_, o.result);
  const std::vector<Notice> verdict = told_.Of(Problem::kNvmVerify);
  ASSERT_EQ(verdict.size(), 1u) << told_.All();
  EXPECT_EQ(verdict[0].registers, 1u << 5);
  EXPECT_EQ(verdict[0].text, "the memory read back differs from what was programmed in Reg5");
}

// ---- opening ----------------------------------------------------------------------

TEST_F(BoardJobsOnTheSimulatedBoard, ASilentBoardIsNotOpenedAndIsToldAsNoBoard) {
  sim::FaultSettings f;
  f.silent = true;
  board_.SetFaults(f);
  session_ = std::make_unique<BoardSession>(told_, nullptr, &clock_);
  auto devices = std::make_unique<sim::SimDeviceList>(
      std::vector<sim::SimDeviceList::Entry>{{std::string(kBridgeDescription), sim::kLoopbackPath}});
  EXPECT_FALSE(session_->Open(std::make_unique<sim::LoopbackPort>(board_), std::move(devices)));
  ASSERT_EQ(told_.notices.size(), 1u) << told_.All();
  EXPECT_EQ(told_.notices[0].problem, Problem::kNoBoard);
  EXPECT_TRUE(RegistersWritten(board_.RecordedFrames()).empty());
}

TEST_F(BoardJobsOnTheSimulatedBoard, AnEmptyPortNameIsRefusedBeforeTheBoardIsTouched) {
  session_ = std::make_unique<BoardSession>(told_, nullptr, &clock_);
  EXPECT_FALSE(session_->Open(std::make_unique<sim::LoopbackPort>(board_), MakeDeviceList(std::string())));
  ASSERT_EQ(told_.notices.size(), 1u) << told_.All();
  EXPECT_EQ(told_.notices[0].problem, Problem::kBadValue);
  EXPECT_EQ(board_.FramesReceived(), 0u);
}

}  // namespace
