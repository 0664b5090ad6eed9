// The faults that once wrote a word nobody gave, or showed what the chip
// did not say, one row each: a damaged reply taken for an edit, a partial
// Load without a board, the live registers after Write NVM, a failed read
// taken for data, a damaged identification, a damaged block reply, RUN with
// no board, a status bar that contradicted the link, a number cut with the
// file's last line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/link_diagnosis.h"
#include "kit/engine_rig.h"
#include "files/settings_file.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

// Keeps the writes in the order sent. Address 42, the command register, is left out because
// commands that only read also write it; an empty result therefore means that no configuration
// register was written.
std::vector<SentFrame> RegisterWritesOf(const sim::PortEventLog& log) {
  std::vector<SentFrame> out;
  for (const SentFrame& f : FramesOf(log)) {
    const bool write = f.command == FrameCommand::kWrite || f.command == FrameCommand::kWriteLive;
    if (write && f.address != 42) out.push_back(f);
  }
  return out;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores, as GoogleTest demands.
struct InvariantCase {
  const char* name;
  std::function<void(SimRig&)> run;  // acts and checks
};

void PrintTo(const InvariantCase& c, std::ostream* os) { *os << c.name; }

const InvariantCase kCases[] = {
    {"DamagedReplyIsNoUserEdit",
     [](SimRig& r) {
       const std::int32_t shown = r.config()[10];
       RegisterRead damaged;
       // Flipping bit 3 makes the damaged word differ from the shown one whatever that is. If it
       // entered the image, the difference would look like a user's edit and a tick would send it.
       damaged.value = static_cast<std::uint32_t>(shown) ^ 0x008;
       damaged.result = TransferResult::kBadReply;
       r.state().TakeRegisterRead(10, damaged, UserEdits::kKeep);
       EXPECT_EQ(r.config()[10], shown) << "the damaged bytes are not shown";
       // Drops the frames logged so far, so that only writes made by the ticks below are counted.
       r.Forget();
       for (int i = 0; i < 3; ++i) r.engine.PollingCycle();  // the word is read again, clean
       EXPECT_TRUE(RegisterWritesOf(r.events).empty());
       EXPECT_TRUE(r.state().ChipKnown(10));
     }},
    {"PartialLoadWithoutBoardGivesOnlyTheFilesRegisters",
     [](SimRig& r) {
       const std::vector<std::uint32_t> chip = ChipRegisters(r.board);
       SettingsValues v{r.config(), 10, 4};
       // Flipping bit 1 makes all thirteen words, 0 to 12, differ from the chip, so each of them
       // needs a write once the board is back.
       for (int n = 0; n <= 12; ++n) v.config[n] = static_cast<std::int32_t>(chip[static_cast<std::size_t>(n)] ^ 0x2);
       std::string text = FormatSettingsFile(v);
       const std::size_t cut = text.find("Config[13]");
       // Cutting right before "Config[13]" leaves the line of Config[12] whole. If the text were
       // not found, cut would be npos and resize would throw, so a changed file format cannot pass
       // unnoticed.
       text.resize(cut);  // the file stops after Config[12]
       const auto path = std::filesystem::temp_directory_path() / "motavik-partial-load.rst";
       std::ofstream(path, std::ios::binary) << text;
       r.port.Unplug();
       // This tick lets the panel notice the missing cable, so the load runs with no board
       // accepted.
       r.engine.PollingCycle();
       r.engine.LoadSettingsFrom(path.string());
       // The file is gone before the board returns, so what is sent then must come from the
       // panel's own state.
       std::filesystem::remove(path);
       r.port.Replug();
       r.Forget();
       r.engine.PollingCycle();
       const std::vector<SentFrame> writes = RegisterWritesOf(r.events);
       EXPECT_EQ(writes.size(), 13u);
       for (const SentFrame& w : writes) EXPECT_LE(w.address, 12u) << "only the registers the file gave";
       // Compared with the words taken before the load: the panel may not send its own copy of
       // registers the file did not give.
       for (int n = 13; n <= 30; ++n) EXPECT_EQ(r.board.Register(n), chip[static_cast<std::size_t>(n)]) << n;
     }},
    {"WriteNvmLeavesTheLiveRegistersAsShown",
     [](SimRig& r) {
       // Programming asks for confirmation, so the yes must be queued before the click.
       r.surface.QueueAnswer(true);
       r.engine.OnClick(control::kWriteNvmButton);
       EXPECT_EQ(r.surface.Text(control::kNvmStatus), "Success!");
       EXPECT_EQ(ChipField(r.board, "SAV"), 1u) << "not the SAV = 2 of the last program step";
       // The image is checked as well as the chip, since the two must agree on what the user sees.
       EXPECT_EQ(FieldByName("SAV").Get(r.config()), 1u);
       EXPECT_EQ(ChipField(r.board, "DSR"), 1u);
     }},
    {"FailedReadIsNeverData",
     [](SimRig& r) {
       RegisterRead failed;
       failed.value = 0xFFFF;  // POR and every flag, as damaged bytes may decode
       failed.result = TransferResult::kBadReply;
       BoardState& s = r.state();
       s.TakeBoardWordRead(slot::kStatus43, failed);
       s.TakeBoardWordRead(slot::kStatus40, failed);
       EXPECT_EQ(s.boardWords[slot::kStatus43], 0);
       // The slot must also stay unread: a stored 0 alone would pass for a status word with every
       // flag clear.
       EXPECT_FALSE(s.BoardWordRead(slot::kStatus40));
       EXPECT_FALSE(r.engine.Reported(control::OfFlag("OT"))) << "no flag coloured by a failed read";
       r.Forget();
       r.board.SetFaults({.silent = true});
       r.engine.PollingCycle();
       // The latch is taken with a live read, so no such frame means that the reset bit in the
       // failed word set nothing off.
       for (const SentFrame& f : FramesOf(r.events)) EXPECT_NE(f.command, FrameCommand::kReadLive) << "no latch";
     }},
    {"DamagedIdentificationIsAFailedReadNotAForeignDevice",
     [](SimRig& r) {
       r.board.SetFaults({.onceAtFrame = 1, .onceFault = sim::ReplyFault::kCorrupt});
       r.link.Reconnect();
       EXPECT_TRUE(r.link.IsPortHandleOpen()) << "read again, and accepted";
       EXPECT_EQ(r.surface.Text(control::kLinkState), "OKAY!");
       r.board.SetFaults({.corruptRate = 1.0});
       r.link.Reconnect();
       EXPECT_EQ(r.link.lastIdRead(), 0u) << "replies that fail their check name no device";
     }},
    {"DamagedBlockReplyIsRefusedAndCounted",
     [](SimRig& r) {
       int samples = 0;
       r.engine.setAcquisitionListener([&](const ReadbackRecord&) { ++samples; });
       r.engine.OnClick(control::kCaptureButton);
       // Learns the checksum of the board's block replies from varied blocks.
       for (int i = 0; i < BoardLink::kBlockLearningReplies; ++i) r.engine.PollingCycle();
       ASSERT_EQ(r.link.blockCheck(), BlockCheck::kChecksum);
       ASSERT_EQ(samples, BoardLink::kBlockLearningReplies);
       // Command 3 gets no reply: the block reply is the second frame. Read
       // again, it comes whole.
       r.board.SetFaults({.onceAtFrame = 2, .onceFault = sim::ReplyFault::kCorrupt});
       r.engine.PollingCycle();
       EXPECT_EQ(samples, BoardLink::kBlockLearningReplies + 1) << "a damaged reply is read again";
       EXPECT_EQ(r.link.blockRepliesRefused(), 0u);
       r.board.SetFaults({.corruptRate = 1.0});
       r.engine.PollingCycle();
       EXPECT_EQ(samples, BoardLink::kBlockLearningReplies + 1) << "the damaged sample is not recorded";
       EXPECT_EQ(r.link.blockRepliesRefused(), 1u) << "and it is counted";
       EXPECT_NE(DiagnoseLink(r.link).checks.find("1 block reply failed the check"), std::string::npos)
           << "where the link's tool tip shows it";
       EXPECT_EQ(r.state().boardWordsRead & 0x7FF, 0u);
     }},
    {"RunWithoutBoardChangesNothing",
     [](SimRig& r) {
       std::vector<NoticeKind> notices;
       r.engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n.kind); });
       r.port.Unplug();
       // The tick reports the lost link before RUN is pressed, which fixes the order of the two
       // notices expected below.
       r.engine.PollingCycle();
       r.engine.OnClick(control::kRunButton);
       EXPECT_FALSE(r.engine.RunBitSet());
       EXPECT_EQ(r.surface.Text(control::kRunButton), "RUN");
       EXPECT_EQ(notices, (std::vector<NoticeKind>{NoticeKind::kLinkChanged, NoticeKind::kRunNotSent}));
     }},
    {"StatusBarFollowsTheLinkAndConfirmsSuccess",
     [](SimRig& r) {
       std::vector<PanelNotice> notices;
       r.engine.setNoticeListener([&](const PanelNotice& n) { notices.push_back(n); });
       // The last notice about the link agrees with the link state shown.
       const auto linkToldAsShown = [&](const char* step) {
         const std::string shown = r.surface.Text(control::kLinkState);
         // Goes from the newest notice back and skips other kinds, so a message about some action
         // does not hide the last word on the link.
         for (auto n = notices.rbegin(); n != notices.rend(); ++n) {
           if (n->kind == NoticeKind::kReconnected) {
             EXPECT_EQ(shown, "OKAY!") << step << ": \"Board connected and read\" beside " << shown;
             return;
           }
           if (n->kind == NoticeKind::kLinkChanged) {
             EXPECT_EQ(n->what, shown) << step;
             EXPECT_EQ(n->failure(), shown != "OKAY!") << step;
             return;
           }
         }
         ADD_FAILURE() << step << ": the link was never told";
       };
       struct Step {
         const char* name;
         std::function<void()> act;
         const char* linkShown;
       };
       // The steps run in this order on one rig, each starting from the state the one before it
       // left: "plugged back" needs the cable pulled two steps earlier.
       const Step steps[] = {
           {"silent", [&] { r.board.SetFaults({.silent = true}); }, "Board Error!"},
           {"answering again", [&] { r.board.SetFaults({}); }, "OKAY!"},
           {"unplugged", [&] { r.port.Unplug(); }, "No Cable!"},
           {"still unplugged", [] {}, "No Cable!"},
           {"plugged back", [&] { r.port.Replug(); }, "OKAY!"},
       };
       for (const Step& step : steps) {
         const std::size_t before = notices.size();
         step.act();
         r.engine.PollingCycle();
         EXPECT_EQ(r.surface.Text(control::kLinkState), step.linkShown) << step.name;
         linkToldAsShown(step.name);
         // The comparison goes through string_view because == on two char pointers would compare
         // addresses. In this step the link check above is met by the older notice, so the count
         // shows that no second one was added.
         if (std::string_view(step.name) == "still unplugged") {
           EXPECT_EQ(notices.size(), before) << "told once";
         }
       }
       EXPECT_EQ(notices.back().kind, NoticeKind::kReconnected);
       // A later success replaces what was said before it.
       r.engine.OnClick(control::kLoadDefaultButton);
       // An ASSERT, because the text below is only worth reading if the newest notice is the one
       // about the load.
       ASSERT_EQ(notices.back().kind, NoticeKind::kActionDone);
       EXPECT_NE(notices.back().what.find("Default settings loaded"), std::string::npos) << notices.back().what;
       r.port.Unplug();
       r.engine.PollingCycle();
       r.engine.OnClick(control::kUpdateIcToGuiButton);
       EXPECT_EQ(notices.back().kind, NoticeKind::kActionFailed) << "no board: nothing read, and said so";
       EXPECT_TRUE(notices.back().failure());
     }},
    {"NumberCutWithTheFilesLastLineIsNotSent",
     [](SimRig& r) {
       SettingsValues v{r.config(), 10, 4};
       v.config[21] = 0x0B2;
       std::string text = FormatSettingsFile(v);
       text.resize(text.find("Config[21] is: 0B2") + std::string_view("Config[21] is: 0B").size());
       const auto path = std::filesystem::temp_directory_path() / "motavik-cut-load.rst";
       std::ofstream(path, std::ios::binary) << text;
       const std::vector<std::uint32_t> chip = ChipRegisters(r.board);
       r.Forget();
       r.engine.LoadSettingsFrom(path.string());
       std::filesystem::remove(path);
       EXPECT_TRUE(RegisterWritesOf(r.events).empty()) << "the file's other words are the chip's";
       EXPECT_EQ(ChipRegisters(r.board), chip) << "no 0x00B";
       EXPECT_EQ(r.config()[21], static_cast<std::int32_t>(chip[21]));
       ASSERT_FALSE(r.surface.Messages().empty());
       const std::string& message = r.surface.Messages().back().text;
       EXPECT_NE(message.find("Only 22 of the 34 values"), std::string::npos) << message;
       EXPECT_NE(message.find("it gave Reg0, Reg1"), std::string::npos) << message;
       EXPECT_NE(message.find("Reg19 and Reg20: only those are written"), std::string::npos) << message;
     }},
    {"LoadKeepsTheFilesReg27ButTheRunBit",
     [](SimRig& r) {
       SettingsValues v{r.config(), 10, 4};
       // Sets bits 16 and 18 and the run bit: a word of 0x0100 goes into the file as 0x00050102
       // and must end in the image as 0x00050100. The motor is stopped, so a run bit taken from
       // the file would show.
       v.config[27] = static_cast<std::int32_t>(0x00050000u | (static_cast<std::uint32_t>(v.config[27]) | 0x2u));
       const auto path = std::filesystem::temp_directory_path() / "motavik-reg27-load.rst";
       std::ofstream(path, std::ios::binary) << FormatSettingsFile(v);
       r.engine.LoadSettingsFrom(path.string());
       std::filesystem::remove(path);
       EXPECT_EQ(static_cast<std::uint32_t>(r.config()[27]) & 0xFFFF0000u, 0x00050000u) << "bits 16..31 of the file";
       EXPECT_FALSE(r.engine.RunBitSet()) << "the run bit stays the chip's";
       EXPECT_EQ(ChipField(r.board, "RUN"), 0u);
     }},
};

class InvariantCases : public ::testing::TestWithParam<InvariantCase> {};

TEST_P(InvariantCases, HoldTheRule) {
  // A new rig for every row, settled first, so each case starts with an accepted board whose
  // registers have been read.
  SimRig rig;
  rig.Settle();
  GetParam().run(rig);
}

INSTANTIATE_TEST_SUITE_P(Rows, InvariantCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InvariantCase>& info) { return info.param.name; });

}  // namespace
