// What the panel says in words, without a window: the status bar's text of
// each notice, the link fields' tool tip for each way the port can fail,
// a readback's value in its unit, and a line of the link log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "board/board_link.h"
#include "model/field_catalogue.h"
#include "panel/panel_texts.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

using namespace motavik;

namespace {

// One row of the wording table. The failure flag is stated for each row because the kind alone
// doesn't settle it: kLoaded passes with 33 of 33 values and counts as a failure with 20 of 33.
struct NoticeCase {
  PanelNotice notice;
  const char* text;
  bool failure;
};

TEST(PanelTexts, EachNoticeIsWordedForTheStatusBar) {
  using N = PanelNotice;
  // Several kinds appear more than once because their wording depends on which details were set.
  // kNvmFailed names registers when it has a mask, gives the reason when it has one, and otherwise
  // says the chip did not confirm. In a mask bit n stands for Reg n, so bits 0, 11 and 21 read
  // "Reg0, Reg11 and Reg21".
  const NoticeCase kCases[] = {
      {N::Of(NoticeKind::kSaved).Path("/tmp/a.rst"), "Saved to /tmp/a.rst", false},
      {N::Of(NoticeKind::kSaveFailed).Path("/tmp/a.rst").Reason("disk full"), "Not saved to /tmp/a.rst: disk full",
       true},
      {N::Of(NoticeKind::kLoaded).Path("b.rst").Values(33, 33), "Loaded b.rst", false},
      {N::Of(NoticeKind::kLoaded).Path("b.rst").Values(20, 33), "Loaded b.rst only partly: 20 of 33 values", true},
      {N::Of(NoticeKind::kLoadFailed).Path("c.rst").Reason("not a settings file"),
       "Not loaded, c.rst: not a settings file", true},
      {N::Of(NoticeKind::kNvmSucceeded), "NVM written and verified: Success!", false},
      {N::Of(NoticeKind::kNvmFailed).Registers((1u << 0) | (1u << 11) | (1u << 21)),
       "NVM write failed: Reg0, Reg11 and Reg21 read back different", true},
      {N::Of(NoticeKind::kNvmFailed).Reason("no board"), "NVM write not done: no board", true},
      {N::Of(NoticeKind::kNvmFailed), "NVM write failed: the chip did not confirm the store", true},
      {N::Of(NoticeKind::kReconnected), "Board connected and read", false},
      {N::Of(NoticeKind::kReconnected).Registers(1u << 21), "Board connected; sent as edited meanwhile: Reg21",
       false},
      {N::Of(NoticeKind::kUndone).What("Load Default").Registers(1u << 2).Changes({{&FieldByName("DT"), 1, 5}}),
       "Undid Load Default: 1 field(s) back, sent Reg2", false},
      {N::Of(NoticeKind::kNothingToUndo), "Nothing to undo", false},
      {N::Of(NoticeKind::kTuned).Changes({{&FieldByName("SG"), 1, 2}, {&FieldByName("SGL"), 3, 4}}),
       "Automatic tuning changed 2 field(s); sent with the next tick", false},
      {N::Of(NoticeKind::kTuningRefused).Reason("no speed"), "Tuning not started: no speed", true},
      {N::Of(NoticeKind::kRunNotSent),
       "No board connected: RUN/STOP changed nothing, the motor state shown is the chip's", true},
      {N::Of(NoticeKind::kActionDone).What("Single capture read"), "Single capture read", false},
      {N::Of(NoticeKind::kActionFailed).What("Read ID").Reason("the board did not answer"),
       "Read ID: the board did not answer", true},
      {N::Of(NoticeKind::kLinkChanged).What("OKAY!"), "Board link: OKAY!", false},
      {N::Of(NoticeKind::kLinkChanged).What("No Cable!").Reason("No USB bridge found."),
       "Board link: No Cable! No USB bridge found.", true},
      {N::Of(NoticeKind::kExported).What("PNG").Path("c.png"), "Chart exported as PNG to c.png", false},
      {N::Of(NoticeKind::kExportFailed).What("CSV").Path("c.csv").Reason("read-only"),
       "Chart not exported to c.csv: read-only", true},
  };
  for (const NoticeCase& c : kCases) {
    // The whole text is compared, so a change in punctuation or spacing fails here too.
    EXPECT_EQ(NoticeText(c.notice), c.text);
    // A mismatch of two booleans wouldn't tell which row failed, so the expected text is printed
    // with it.
    EXPECT_EQ(c.notice.failure(), c.failure) << c.text;
  }
}

// An undo's tool tip lists the fields it took back; no other notice has one.
TEST(PanelTexts, OnlyAnUndoCarriesTheFieldsItChanged) {
  const std::vector<FieldChange> changes{{&FieldByName("DT"), 1, 5}};
  const PanelNotice undone = PanelNotice::Of(NoticeKind::kUndone).What("Load").Changes(changes);
  // This ties the tool tip to the shared formatter and its argument of 40, not to a fixed wording.
  EXPECT_EQ(NoticeDetail(undone), FieldChangesText(changes, 40));
  // Without this check the comparison above would also pass if both texts were empty.
  EXPECT_FALSE(NoticeDetail(undone).empty());
  // The same changes under another kind give nothing, so the kind decides and not the presence of
  // changes.
  EXPECT_EQ(NoticeDetail(PanelNotice::Of(NoticeKind::kTuned).Changes(changes)), "");
  EXPECT_EQ(NoticeDetail(PanelNotice::Of(NoticeKind::kUndone).What("Load")), "");
}

// A changed field is named once, by its label and abbreviation, whether the
// label carries the abbreviation itself or not.
TEST(PanelTexts, AChangedFieldIsNamedOnce) {
  const Field& demand = FieldByName("DI");  // labelled "Demand Input (DI):"
  const Field& dead = FieldByName("DT");
  const std::string di = FieldChangeText({&demand, 900, 500});
  EXPECT_TRUE(di.starts_with("Demand Input (DI): 900")) << di;
  EXPECT_EQ(di.find("(DI)", di.find("(DI)") + 1), std::string::npos) << di;
  const std::string dt = FieldChangeText({&dead, 1, 5});
  EXPECT_TRUE(dt.starts_with(std::string(dead.label) + " (DT): ")) << dt;
}

// The link fields' tool tip says which port is in use, or why none could be
// opened and what to do about it.
TEST(PanelTexts, LinkTooltipExplainsAnOpenFailure) {
  // The expected text is only a fragment of the tip, which is why one kind of failure can take
  // several rows, each looking for another part of the same message.
  const struct {
    bool attached;
    PortError::Kind openFailure;
    const char* expected;
  } kCases[] = {{true, PortError::Kind::kNone, "Board connected on /dev/ttySIM0."},
                {true, PortError::Kind::kPermission, "/dev/ttySIM0"},
// Each system names its own remedy for a port refused to this user.
#ifdef _WIN32
                {true, PortError::Kind::kPermission, "Device Manager"},
#else
                {true, PortError::Kind::kPermission, "group dialout"},
                {true, PortError::Kind::kPermission, "60-q7215-demo.rules"},
#endif
                {true, PortError::Kind::kBusy, "Another program holds the port"},
                {false, PortError::Kind::kNone, "No USB bridge described \"Q7215 Demo R0\""}};
  // Each row builds its own board, port and link, so a failed open can't affect the next row.
  for (const auto& c : kCases) {
    sim::SimBoard board;
    sim::SimDeviceList devices;
    sim::LoopbackPort port(board);
    if (c.attached) port.BindDeviceList(&devices);
    // The failure has to be in place before Reconnect, which is where the link tries the port.
    port.SetOpenFailure(c.openFailure);
    sim::RecordingPauser pauser;
    BoardLink link(port, devices, pauser);
    link.Reconnect();
    const std::string tip = LinkTooltip(link);
    EXPECT_NE(tip.find(c.expected), std::string::npos) << tip;
    // Only the first row meets both conditions; every other row must end with the line about
    // looking further and give an empty board name.
    const bool connected = c.attached && c.openFailure == PortError::Kind::kNone;
    // Comparing two booleans checks both directions: the closing line must be there when
    // unconnected and absent when connected.
    EXPECT_EQ(tip.ends_with("\nThe panel keeps looking for the board."), !connected) << tip;
    EXPECT_EQ(BoardName(link), connected ? "board 64C1 on /dev/ttySIM0" : "") << tip;
  }
}

TEST(PanelTexts, AReadbackValueCarriesItsUnitUnlessItIsUnavailable) {
  const ReadbackQuantity& speed = QuantityOf(Readback::kSpeed);
  const ReadbackQuantity& current = QuantityOf(Readback::kCurrent);
  EXPECT_EQ(ValueInUnit(speed, " 3000.0"), "3000.0 rpm");
  EXPECT_EQ(ValueInUnit(current, " 9.01"), "9.01 A");
  // The placeholder for an unavailable value comes back unchanged, with no unit after it.
  EXPECT_EQ(ValueInUnit(speed, "---"), "---");
  // An age of 1250 ms lies exactly between 1.2 and 1.3 s and is expected as 1.2, so rounding
  // halves up would fail here.
  EXPECT_EQ(ReadbackTooltip(speed, "0x1F4", "3000.0 rpm", std::chrono::milliseconds(1250), false),
            "Motor Speed: 3000.0 rpm (count 0x1F4)\nRead 1.2 s ago.");
}

TEST(PanelTexts, ALinkLogLineLeavesOutWhatItDoesNotKnow) {
  const LinkLogEntry bare{WallTime{}, LinkEvent::kLost, "", ""};
  // The clock digits depend on the machine's time zone, so only the length is compared: 19
  // characters of date and time plus 6 for "  lost", 25 in all. Together with the ending this
  // rules out a stray separator left by the empty port and detail.
  const std::string line = LinkLogLine(bare);
  // The local date and time, then the event alone.
  ASSERT_EQ(line.size(), std::string("1970-01-01 00:00:00  lost").size()) << line;
  EXPECT_TRUE(line.ends_with("  lost")) << line;
  const LinkLogEntry full{WallTime{}, LinkEvent::kEditsSent, "COM3", "Reg21"};
  EXPECT_TRUE(LinkLogLine(full).ends_with("  pending edits sent  COM3: Reg21")) << LinkLogLine(full);
}

}  // namespace
