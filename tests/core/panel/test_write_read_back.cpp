// A write counts only once the chip holds it: on a board that never takes a
// register write, each way the panel writes (a page edit, Load, Update GUI
// >> IC, Undo, Load Default, the tick after tuning, STOP) reads back what it
// sent, shows the chip's word at once, names the register in the status bar
// and the link log, and claims no success. One row per way, named by the
// false claim it once made; Reg30, which is write-only, is confirmed by the
// demand readback or said to be unconfirmed.
#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/engine_rig.h"
#include "panel/panel_texts.h"
#include "readbacks/number_text.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

constexpr int kSgRegister = 21;
constexpr std::uint32_t kChipReg21 = 0x0AA;  // SG = 5, the default
constexpr std::uint32_t kUserReg21 = 0x0B2;  // SG = 9
constexpr std::uint32_t kReg21 = 1u << kSgRegister;

/// The simulated board that takes every register write (true) or none.
void TakesWrites(SimRig& r, bool takes) { r.board.SetFaults({.dropWriteRate = takes ? 0.0 : 1.0}); }

/// A settings file of the chip's words with Reg21 = `reg21`, loaded.
void LoadWithReg21(SimRig& r, std::uint32_t reg21) {
  SettingsValues v{r.config(), 10, 4};
  v.config[kSgRegister] = static_cast<std::int32_t>(reg21);
  // A file of its own: ctest runs the cases side by side.
  const auto path = std::filesystem::temp_directory_path() /
                    ("motavik-write-read-back-" + std::to_string(std::random_device{}()) + ".rst");
  std::ofstream(path, std::ios::binary) << FormatSettingsFile(v);
  r.engine.LoadSettingsFrom(path.string());
  std::filesystem::remove(path);
}

/// Picks SG `code` on its page.
void PickSg(SimRig& r, int code) {
  r.surface.SelectIndex(control::OfField("SG"), code);
  r.engine.OnSelectionChange(control::OfField("SG"));
}

struct NotHeldCase {
  const char* name;
  /// Brings the chip and the panel to the state before the write (writes
  /// taken).
  std::function<void(SimRig&)> prepare;
  /// Acts on a board that loses every register write.
  std::function<void(SimRig&)> act;
  /// The registers the chip must be told not to have taken.
  std::uint32_t notTaken;
};

void PrintTo(const NotHeldCase& c, std::ostream* os) { *os << c.name; }

const NotHeldCase kNotHeldCases[] = {
    {"PageEditShownAsTheChipsWordThoughItNeverArrived", [](SimRig&) {}, [](SimRig& r) { PickSg(r, 9); }, kReg21},
    {"LoadSaidLoadedWhileTheChipKeptSg5", [](SimRig&) {}, [](SimRig& r) { LoadWithReg21(r, kUserReg21); },
     kReg21},
    {"UpdateGuiToIcSaidEveryRegisterSent",
     [](SimRig& r) {
       PickSg(r, 9);  // taken: the panel holds 0x0B2 as the chip's
       r.board.SetRegister(kSgRegister, kChipReg21);  // the chip lost it meanwhile
     },
     [](SimRig& r) { r.engine.OnClick(control::kUpdateGuiToIcButton); }, kReg21},
    {"UndoSaidUndoneWhileTheChipKeptTheLoad", [](SimRig& r) { LoadWithReg21(r, kUserReg21); },
     [](SimRig& r) { r.engine.Undo(); }, kReg21},
    {"LoadDefaultSaidSentWhileTheChipKeptSg9", [](SimRig& r) { PickSg(r, 9); },
     [](SimRig& r) { r.engine.OnClick(control::kLoadDefaultButton); }, kReg21},
};

class WriteReadBack : public ::testing::TestWithParam<NotHeldCase> {};

TEST_P(WriteReadBack, AWriteTheChipDidNotTakeIsShownAsTheChipsAndNamed) {
  SimRig r;
  r.Settle();
  GetParam().prepare(r);
  std::vector<PanelNotice> notices;
  r.engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n); });
  TakesWrites(r, false);
  GetParam().act(r);
  const std::vector<std::uint32_t> chip = ChipRegisters(r.board);

  // Shown as the chip's, at once: the image, the register display and the
  // page; held as the chip's, nothing pending.
  for (int n = 0; n < kRegisterCount; ++n) {
    if (((GetParam().notTaken >> n) & 1u) == 0) continue;
    EXPECT_EQ(static_cast<std::uint32_t>(r.config()[n]) & static_cast<std::uint32_t>(DataMask(n)), chip[n]) << n;
    EXPECT_TRUE(r.state().ChipKnown(n)) << n;
    EXPECT_EQ(r.state().userBits[n], 0u) << n;
  }
  if ((GetParam().notTaken & kReg21) != 0) {
    EXPECT_EQ(r.surface.Text(control::RegisterLabel(kSgRegister)), "0x " + UpperHex(chip[kSgRegister], 3));
    EXPECT_EQ(r.surface.SelectedIndex(control::OfField("SG")),
              static_cast<int>(FieldByName("SG").Read(static_cast<std::int32_t>(chip[kSgRegister]))));
  }

  // Named in the status bar: the write's own notice, and no success.
  ASSERT_FALSE(notices.empty());
  bool named = false;
  for (const PanelNotice& n : notices) {
    if (n.kind == NoticeKind::kWriteNotHeld) {
      EXPECT_EQ(n.notTaken, GetParam().notTaken);
      EXPECT_NE(NoticeText(n).find(RegisterList(GetParam().notTaken)), std::string::npos) << NoticeText(n);
      named = true;
    }
    if (n.kind == NoticeKind::kLoaded || n.kind == NoticeKind::kUndone || n.kind == NoticeKind::kActionDone) {
      EXPECT_TRUE(n.failure()) << "no success told: " << NoticeText(n);
    }
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(notices.back().failure()) << NoticeText(notices.back());
  EXPECT_NE(NoticeText(notices.back()).find("did not take " + RegisterList(GetParam().notTaken)),
            std::string::npos)
      << NoticeText(notices.back());

  // And in the link log, once the view is presented.
  ASSERT_GE(r.surface.LinkLogLines().size(), 1u);
  bool logged = false;
  for (const std::string& line : r.surface.LinkLogLines())
    logged = logged || (line.find("write not taken by the chip") != std::string::npos &&
                        line.find(RegisterList(GetParam().notTaken)) != std::string::npos);
  EXPECT_TRUE(logged);

  // Nothing goes out again by itself: the chip's word is the image's.
  notices.clear();
  r.Forget();
  r.engine.PollingCycle();
  for (const SentFrame& f : FramesOf(r.events))
    EXPECT_FALSE(f.command == FrameCommand::kWriteLive && f.address == kSgRegister) << "no write loop";
}

INSTANTIATE_TEST_SUITE_P(LostWrites, WriteReadBack, ::testing::ValuesIn(kNotHeldCases),
                         [](const ::testing::TestParamInfo<NotHeldCase>& info) { return info.param.name; });

TEST(WriteReadBackStop, StopIsNotClaimedWhileTheChipKeepsTheMotorRunning) {
  SimRig r;
  r.Settle();
  r.engine.OnClick(control::kRunButton);
  r.engine.PollingCycle();
  ASSERT_EQ(ChipField(r.board, "RUN"), 1u);
  TakesWrites(r, false);
  EXPECT_FALSE(r.engine.StopMotor()) << "the stop never reached the chip";
  EXPECT_TRUE(r.engine.RunBitSet()) << "the panel shows the motor running, as it is";
  EXPECT_EQ(ChipField(r.board, "RUN"), 1u);
  TakesWrites(r, true);
  EXPECT_TRUE(r.engine.StopMotor());
  EXPECT_EQ(ChipField(r.board, "RUN"), 0u);
}

TEST(WriteReadBackTuning, TheTickAfterTuningNamesTheFieldsTheChipDidNotTake) {
  SimRig r;
  r.Settle();
  std::vector<PanelNotice> notices;
  r.engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n); });
  r.surface.SetText(control::kMaxSpeedEdit, "3000");
  r.engine.OnClick(control::kSetMaxSpeedButton);
  r.surface.SelectIndex(control::kTuningPolePairsList, 3);
  r.surface.SelectIndex(control::kTuningAccelerationList, 9);
  r.surface.QueueAnswer(true);
  const std::vector<std::uint32_t> before = ChipRegisters(r.board);
  TakesWrites(r, false);
  r.engine.OnClick(control::kStartTuningButton);
  r.engine.PollingCycle();
  EXPECT_EQ(ChipRegisters(r.board), before);
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().kind, NoticeKind::kWriteNotHeld);
  EXPECT_NE(notices.back().notTaken, 0u);
  for (int n = 0; n < kRegisterCount; ++n)
    if ((notices.back().notTaken >> n) & 1u) {
      EXPECT_EQ(static_cast<std::uint32_t>(r.config()[n]) & static_cast<std::uint32_t>(DataMask(n)), before[n]) << n;
    }
}

// Reg30 is write-only: the demand readback (address 37) is all that says the
// chip took its word.
TEST(WriteReadBackDemand, Reg30IsConfirmedByTheDemandReadbackOrSaidUnconfirmed) {
  SimRig r;
  r.Settle();
  std::vector<PanelNotice> notices;
  r.engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n); });
  const ControlId di = control::OfField("DI");

  r.surface.SelectIndex(di, 100);
  r.engine.PollingCycle();  // the main window's list is taken by the tick
  EXPECT_EQ(r.board.ReadAddress(37), 200u);
  EXPECT_TRUE(r.state().ChipKnown(30)) << "confirmed by the demand readback";
  EXPECT_TRUE(notices.empty() || notices.back().kind != NoticeKind::kWriteNotHeld);

  // The demand readback's reply is lost: the write is not claimed.
  r.surface.SelectIndex(di, 200);
  r.Forget();
  // The tick: command 6 and its three reads, then Reg30, then address 37.
  r.board.SetFaults({.onceAtFrame = 6, .onceFault = sim::ReplyFault::kDrop});
  r.engine.PollingCycle();
  const std::vector<SentFrame> frames = FramesOf(r.events);
  ASSERT_GE(frames.size(), 6u);
  ASSERT_EQ(frames[4].command, FrameCommand::kWriteLive);
  ASSERT_EQ(frames[4].address, 30u);
  ASSERT_EQ(frames[5], Read(37));
  EXPECT_EQ(r.board.Register(30), 400u) << "the chip took it; the panel could not know";
  bool told = false;
  for (const PanelNotice& n : notices)
    if (n.kind == NoticeKind::kWriteNotHeld && n.unconfirmed == (1u << 30)) {
      told = true;
      EXPECT_NE(NoticeText(n).find("Reg30 unconfirmed"), std::string::npos) << NoticeText(n);
    }
  EXPECT_TRUE(told);
  bool logged = false;
  for (const std::string& line : r.surface.LinkLogLines())
    logged = logged || (line.find("write unconfirmed") != std::string::npos && line.find("Reg30") != std::string::npos);
  EXPECT_TRUE(logged);

  // The end of the same tick reads it again, and then it is the chip's.
  EXPECT_EQ(std::count(frames.begin() + 6, frames.end(), Read(37)), 1) << "read again once";
  EXPECT_TRUE(r.state().ChipKnown(30));
  EXPECT_EQ(static_cast<std::uint32_t>(r.config()[30]) & 0x7FEu, 400u);
}

}  // namespace
