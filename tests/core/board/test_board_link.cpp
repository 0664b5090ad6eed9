// The board link against a scripted board: the link check, the echoes and
// the handle rules of the transfers, the reply checks and the transfer gate,
// and OpenLink's search. A few end-to-end cases run against the simulated
// board.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/link_diagnosis.h"
#include "board/board_sequences.h"
#include "link_rigs.h"
#include "model/field_catalogue.h"
#include "board/fixed_port_device_list.h"
#include "model/register_model.h"
#include "kit/forwarding_port.h"
#include "kit/scripted_port.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

// ---- The link check ---------------------------------------------------------

class CheckLinkTest : public LinkTest {};

TEST_F(CheckLinkTest, AcceptsTheBoardIdOnEveryCall) {
  link.Reconnect();
  // The link keeps two handles: portHandle is the one transfers use, set once the board has
  // identified itself, and openedPort is the port that is open, whether or not its board was
  // accepted.
  const PortHandle h = link.portHandle();
  ASSERT_NE(h, kClosedHandle);
  EXPECT_EQ(texts.linkState, "OKAY!");
  EXPECT_EQ(link.acceptedPort(), h);

  link.Reconnect();
  EXPECT_EQ(link.portHandle(), h);
  // The text is set again by each check, even when the state has not changed.
  EXPECT_EQ(texts.linkStateSets, 2);
  EXPECT_EQ(port.openCalls, 1) << "a usable port is handed back, not reopened";
}

TEST_F(CheckLinkTest, WrongIdIsABoardErrorAndThePortIsHandedBackNextTime) {
  // The port opens as usual but the board gives a foreign id, so the port stays open without being
  // accepted. The next check can then ask again without another search.
  port.words[255] = 0x1234;
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(texts.linkState, "Board Error!");
  EXPECT_EQ(link.lastIdRead(), 0x1234u);
  const PortHandle opened = link.openedPort();
  EXPECT_NE(opened, kClosedHandle) << "the port stays open";

  port.words[255] = BoardId;
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), opened);
  EXPECT_EQ(texts.linkState, "OKAY!");
  EXPECT_EQ(port.openCalls, 1);
}

TEST_F(CheckLinkTest, SilenceOnAPortNotYetAcceptedIsABoardError) {
  port.silent = true;
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(texts.linkState, "Board Error!");
  // Missing bytes are decoded as zero, so silence reads as id 0.
  EXPECT_EQ(link.lastIdRead(), 0u);
}

TEST_F(CheckLinkTest, SilenceOnTheAcceptedPortIsABoardErrorNotAStaleOkay) {
  link.Reconnect();
  // The board falls silent after it was accepted. Each check has to ask for the id anew, or the
  // old OKAY! would remain on show.
  port.silent = true;
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(texts.linkState, "Board Error!");
  EXPECT_NE(link.openedPort(), kClosedHandle) << "the port itself stays open";

  port.silent = false;
  link.Reconnect();
  EXPECT_EQ(texts.linkState, "OKAY!");
}

TEST_F(CheckLinkTest, NoCableOnlyAfterAPortHadBeenAccepted) {
  devices.entries.clear();
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(texts.linkStateSets, 0) << "at start-up without a bridge the text stays";

  devices.entries = {{kBridge, "/dev/ttyUSB0"}};
  link.Reconnect();
  EXPECT_EQ(texts.linkState, "OKAY!");

  // Both are needed to play an unplugged cable: the open port stops being usable, and the search
  // that follows finds no bridge.
  port.plugged = false;
  devices.entries.clear();
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(texts.linkState, "No Cable!");
}

// ---- Transfers: echoes, indicator and handles -------------------------------

class Transfers : public LinkTest {};

TEST_F(Transfers, TxEchoOfACommandWrite) {
  Connect();
  EXPECT_EQ(link.WriteRegister(42, 2), TransferResult::kOk);
  // The frame has 13 bytes. Address 42 is 0x2A and goes low nibble first, as A3 and 23; the value
  // 2 follows as 27 and seven zero nibbles 07; the checksum comes last.
  EXPECT_EQ(texts.tx, "55 11 A3 23 27 07 07 07 07 07 07 07 B9 ");
  EXPECT_EQ(texts.comIndicator, "Idle");
}

TEST_F(Transfers, ShortReplyEchoesMissingBytesAndDecodesThemAsZero) {
  Connect();
  port.replyLimit = 5;  // 55 21 F3 F3 17: only the lowest nibble of 0x64C1 arrives
  const RegisterRead read = link.TryReadRegister(255);
  EXPECT_EQ(read.value, 0x1u);
  EXPECT_EQ(read.result, TransferResult::kShortReply);
  EXPECT_EQ(texts.rx, "55 21 F3 F3 17 ** ** ** ** ** ** ** ** ");
  EXPECT_EQ(texts.comIndicator, "Idle");
  EXPECT_TRUE(link.IsPortHandleOpen()) << "a short read is not a failure";
}

TEST_F(Transfers, UnpluggedReadGivesZeroAndLeavesTheEchoes) {
  Connect();
  ASSERT_TRUE(link.TryReadRegister(255).ok());
  const std::string rx = texts.rx, tx = texts.tx;
  port.plugged = false;
  const RegisterRead read = link.TryReadRegister(41);
  EXPECT_EQ(read.value, 0u);
  EXPECT_EQ(read.result, TransferResult::kWriteFailed);
  EXPECT_EQ(texts.comIndicator, "Receiving");
  EXPECT_EQ(texts.rx, rx);
  EXPECT_EQ(texts.tx, tx);
  EXPECT_FALSE(link.IsPortHandleOpen());
}

TEST_F(Transfers, AFailedReadClosesThePortAndBothHandles) {
  Connect();
  port.readFails = true;
  const RegisterRead read = link.TryReadRegister(41);
  EXPECT_EQ(read.value, 0u);
  EXPECT_EQ(read.result, TransferResult::kReadFailed);
  // A failed read gives up the port altogether, whereas a failed write closes portHandle alone and
  // leaves the port open, as the next test shows.
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(link.openedPort(), kClosedHandle);
  EXPECT_EQ(port.closes, 1);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(Transfers, AFailedWriteMarksOnlyPortHandleClosed) {
  Connect();
  const PortHandle opened = link.openedPort();
  port.writeFails = true;
  EXPECT_EQ(link.WriteRegister(3, 1), TransferResult::kWriteFailed);
  EXPECT_EQ(texts.comIndicator, "Sending");
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  // The port is kept, so the next check can take it up again without a new search if it is still
  // usable.
  EXPECT_EQ(link.openedPort(), opened);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(Transfers, AClosedHandleFailsAtOnceWithoutTouchingThePort) {
  Connect();
  link.setPortHandle(kClosedHandle);
  const int writes = port.writeCalls, reads = port.readCalls;
  // The 0x55 and the 99 are marks: a receive that is refused still has to clear the buffer and
  // report 0 bytes, so that a caller cannot take old contents for a reply.
  std::uint8_t buf[13] = {0x55};
  std::size_t received = 99;
  EXPECT_EQ(link.SendBytes(buf, sizeof buf), TransferResult::kNoPort);
  EXPECT_EQ(link.ReceiveBytes(buf, sizeof buf, received), TransferResult::kNoPort);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(link.TryReadRegister(255).result, TransferResult::kNoPort);
  EXPECT_EQ(port.writeCalls, writes);
  EXPECT_EQ(port.readCalls, reads);
  EXPECT_EQ(buf[0], 0) << "the receive buffer is cleared before reading";
  EXPECT_NE(link.openedPort(), kClosedHandle) << "OpenedPort is left as it is";
  EXPECT_TRUE(port.IsOpen());
}

// ---- Reply checks and the transfer gate -------------------------------------

// Forwards to another port and damages one byte of every read that reaches it.
class DamagingPort final : public ForwardingPort {
 public:
  explicit DamagingPort(BytePort& inner) : ForwardingPort(inner) {}
  // The index counts within each read, and the damage stays on for later reads until this is set
  // back to SIZE_MAX.
  std::size_t damagedByte = SIZE_MAX;  // index within one read; SIZE_MAX: none
  std::uint8_t flip = 0x01;

 private:
  long Received(std::uint8_t* buf, std::size_t, long got) override {
    // The test for got > 0 has to come first: a negative result would become a huge number in the
    // cast, and a byte that was never received would be changed.
    if (got > 0 && damagedByte < static_cast<std::size_t>(got)) buf[damagedByte] ^= flip;
    return got;
  }
};

class ReplyChecks : public LinkTest {
 protected:
  DamagingPort damaging{port};
  // A second link over the same scripted port as the fixture's own, but with the damage in
  // between. Tests that use `link` instead see the replies intact.
  BoardLink checked{damaging, devices, pauser, &texts};
};

TEST_F(ReplyChecks, ADamagedReplyIsAFailedReadWhoseWordComesFromNowhere) {
  checked.Reconnect();
  ASSERT_TRUE(checked.IsPortHandleOpen());
  port.words[21] = 0x0CC;
  BoardState st;  // the chip's image, no edits of the user
  const std::size_t damages[] = {2, 6, 12};  // an address tag, a value nibble's tag, the checksum
  for (std::size_t byte : damages) {
    damaging.damagedByte = byte;
    const RegisterRead read = checked.TryReadRegister(21);
    EXPECT_EQ(read.result, TransferResult::kBadReply) << "byte " << byte;
    EXPECT_EQ(texts.comIndicator, "Receiving") << "a failed read, as the indicator shows it";
    st.TakeRegisterRead(21, read, UserEdits::kDiscard);
    EXPECT_EQ(st.Origin(21), WordOrigin::kNowhere);
    EXPECT_TRUE(checked.IsPortHandleOpen()) << "the link stays up";
  }
  damaging.damagedByte = SIZE_MAX;
  EXPECT_EQ(checked.TryReadRegister(21).result, TransferResult::kOk);

  // A block reply whose word byte lost its tag: no word of it is taken.
  port.block.fill(0x123);
  damaging.damagedByte = 30;
  ReadAcquisitionBlock(checked, st);
  EXPECT_EQ(st.boardWordsRead, 0u);
  damaging.damagedByte = 1;  // the header answers another request
  ReadAcquisitionBlock(checked, st);
  EXPECT_EQ(st.boardWordsRead, 0u);
  damaging.damagedByte = SIZE_MAX;
  ReadAcquisitionBlock(checked, st);
  EXPECT_EQ(st.boardWordsRead, (1u << kBlockWordCount) - 1);
}

// No damaged identification switches a check off: whatever its value
// decodes to, a reply that fails its check names no device.
TEST_F(ReplyChecks, ADamagedIdentificationIsNoAnswerWhateverItDecodesTo) {
  struct Case {
    const char* name;
    std::size_t damagedByte;  // of every identification reply
    bool accepted;
  };
  const Case cases[] = {
      {"intact: accepted", SIZE_MAX, true},
      {"right id, checksum damaged: not accepted", 12, false},
      {"right id, address tag damaged: not accepted", 3, false},
      {"right id, command damaged: not accepted", 1, false},
      {"wrong id: not accepted", 4, false},
      {"intact again: accepted", SIZE_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    damaging.damagedByte = c.damagedByte;
    damaging.flip = c.damagedByte == 4 ? 0x10 : 0x01;  // byte 4: the id's lowest nibble
    checked.Reconnect();
    EXPECT_EQ(checked.IsPortHandleOpen(), c.accepted);
    EXPECT_EQ(texts.linkState, c.accepted ? "OKAY!" : "Board Error!");
  }
}

// A board whose block replies end without the checksum: after a few such
// replies the diagnosis says its block values are unchecked; none before.
TEST_F(ReplyChecks, TheDiagnosisSaysWhenBlockValuesAreUnchecked) {
  Connect();
  BoardState st;
  ReadAcquisitionBlock(link, st);
  EXPECT_EQ(link.blockCheck(), BlockCheck::kLearning);
  EXPECT_EQ(DiagnoseLink(link).checks, "") << "not known yet";
  // Starts at 1 because one block has already been read: the link settles its answer with reply
  // number kBlockLearningReplies.
  for (int i = 1; i < BoardLink::kBlockLearningReplies; ++i) ReadAcquisitionBlock(link, st);
  EXPECT_EQ(link.blockCheck(), BlockCheck::kUnchecked);
  // Going without the checksum does not cost the words themselves; all eleven are still taken.
  EXPECT_EQ(st.boardWordsRead, (1u << kBlockWordCount) - 1) << "taken, with their tags checked";
  EXPECT_TRUE(DiagnoseLink(link).checks.starts_with(kBlockValuesUnchecked)) << DiagnoseLink(link).checks;
}

// A gate the test opens and shuts.
struct Gate final : TransferGate {
  bool open = true;
  bool MayTransfer() override { return open; }
};

TEST_F(Transfers, AHeldBackTransferTouchesNeitherThePortNorTheHandles) {
  Gate gate;
  link.setTransferGate(&gate);
  // Connects with the gate still open, because the identification is itself a transfer and would
  // be held back too.
  Connect();
  gate.open = false;
  const int writes = port.writeCalls, reads = port.readCalls;
  std::uint8_t buf[13] = {0x55};
  std::size_t received = 99;
  EXPECT_EQ(link.WriteRegister(3, 1), TransferResult::kHeldBack);
  EXPECT_EQ(link.ReceiveBytes(buf, sizeof buf, received), TransferResult::kHeldBack);
  EXPECT_EQ(received, 0u);
  EXPECT_EQ(buf[0], 0) << "the receive buffer is cleared as ever";
  EXPECT_EQ(link.TryReadRegister(255).result, TransferResult::kHeldBack);
  EXPECT_EQ(port.writeCalls, writes);
  EXPECT_EQ(port.readCalls, reads);
  // This sets kHeldBack apart from a failure: the handle survives, and the read below works as
  // soon as the gate opens, without a reconnect.
  EXPECT_TRUE(link.IsPortHandleOpen()) << "a held-back transfer is no failure of the link";

  gate.open = true;
  EXPECT_EQ(link.TryReadRegister(255).value, BoardId);
}

// ---- OpenLink's search -------------------------------------------------------

struct SearchCase {
  const char* name;
  std::vector<ListedDevices::Entry> entries;
  bool listFails;
  // The index whose query fails, or -1 when none does.
  int failingQuery;
  const char* openedPath;  // nullptr: nothing is opened
  // The indexes in the order they are asked for, which also shows where the search stops.
  std::vector<unsigned> queried;
  OpenOutcome outcome;
};

// The search runs from the highest index down and ends at the first match: with bridges at 0 and 2
// it asks 3 and 2 and never gets to 0. A failed query ends it as well, even when a bridge waits at
// a lower index, as in FailedQueryEndsTheSearch.
const SearchCase kSearches[] = {
    {"HigherIndexWins",
     {{kBridge, "/dev/ttyUSB0"}, {"USB Serial", "/dev/ttyUSB1"}, {kBridge, "/dev/ttyUSB2"}, {"Other", "/dev/ttyUSB3"}},
     false, -1, "/dev/ttyUSB2", {3, 2}, OpenOutcome::kOpened},
    {"CaseOrSpacingDifferentNeverOpens",
     {{"q7215 demo r0", "/dev/ttyUSB0"}, {"Q7215 DEMO R0", "/dev/ttyUSB1"}, {"Q7215 Demo R0 ", "/dev/ttyUSB2"}},
     false, -1, nullptr, {2, 1, 0}, OpenOutcome::kNoBridge},
    {"FailedQueryEndsTheSearch",
     {{kBridge, "/dev/ttyUSB0"}, {"Other", "/dev/ttyUSB1"}, {"Other", "/dev/ttyUSB2"}},
     false, 1, nullptr, {2, 1}, OpenOutcome::kQueryFailed},
    {"EmptyList", {}, false, -1, nullptr, {}, OpenOutcome::kNoBridge},
    {"ListCannotBeBuilt", {{kBridge, "/dev/ttyUSB0"}}, true, -1, nullptr, {}, OpenOutcome::kListFailed},
    {"BridgeWithoutPort", {{kBridge, ""}}, false, -1, nullptr, {0}, OpenOutcome::kNoPortPath},
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class OpenLinkSearch : public LinkTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(OpenLinkSearch, ChoosesThePort) {
  const SearchCase& c = GetParam();
  devices.entries = c.entries;
  devices.listFails = c.listFails;
  devices.failingQuery = c.failingQuery;
  // OpenLink is called directly, not through Reconnect, so no identification is read and only the
  // choice of the port is tested.
  const PortHandle h = link.OpenLink();
  EXPECT_EQ(devices.queried, c.queried);
  EXPECT_EQ(link.lastOpenOutcome(), c.outcome);
  if (c.openedPath) {
    EXPECT_NE(h, kClosedHandle);
    EXPECT_EQ(port.opened, std::vector<std::string>{c.openedPath});
  } else {
    EXPECT_EQ(h, kClosedHandle);
    EXPECT_EQ(port.openCalls, 0);
    // A search that ends without a port also has to leave a reason, even though no open was tried.
    EXPECT_NE(link.lastOpenError().kind, PortError::Kind::kNone);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, OpenLinkSearch, ::testing::ValuesIn(kSearches),
                         [](const auto& info) { return std::string(info.param.name); });

class OpenLinkTest : public LinkTest {};

TEST_F(OpenLinkTest, ConfiguresOnceAndHandsBackTheUsablePort) {
  const PortHandle h = link.OpenLink();
  ASSERT_NE(h, kClosedHandle);
  EXPECT_EQ(link.openedPort(), h);
  EXPECT_EQ(link.portPath(), "/dev/ttyUSB0");
  EXPECT_EQ(port.configures, 1);
  EXPECT_EQ(port.purges, 1);
  EXPECT_EQ(port.lastSettings.baudRate, 111111u);
  EXPECT_EQ(port.lastSettings.dataBits, 8);
  EXPECT_EQ(port.lastSettings.stopBits, 2);
  // The limit grows with the length: 50 ms a byte plus 250 ms gives 900 for 13 bytes and 2700 for
  // 49.
  EXPECT_EQ(port.lastSettings.ReadTimeoutMs(13), 900);
  EXPECT_EQ(port.lastSettings.ReadTimeoutMs(49), 2700);
  EXPECT_EQ(port.lastSettings.readIntervalMs, 100);

  devices.queried.clear();
  // A port still usable is returned as it is. Purging it again could throw away bytes of a reply
  // on its way.
  EXPECT_EQ(link.OpenLink(), h);
  EXPECT_EQ(link.lastOpenOutcome(), OpenOutcome::kReused);
  EXPECT_EQ(port.configures, 1);
  EXPECT_EQ(port.purges, 1);
  EXPECT_TRUE(devices.queried.empty()) << "nothing is searched while the port is usable";
}

TEST_F(OpenLinkTest, UnplugThenReplugOnAnotherPort) {
  const PortHandle first = link.OpenLink();
  ASSERT_NE(first, kClosedHandle);

  port.plugged = false;
  devices.entries.clear();
  EXPECT_EQ(link.OpenLink(), kClosedHandle);
  // The old port has to be closed even though the new search finds nothing to replace it.
  EXPECT_EQ(port.closes, 1) << "the unusable port is closed before it is forgotten";
  EXPECT_EQ(link.openedPort(), kClosedHandle);

  port.plugged = true;
  // The old path now belongs to another device, so reopening by the remembered path would get the
  // wrong one; the search has to go by description.
  devices.entries = {{"Other", "/dev/ttyUSB0"}, {kBridge, "/dev/ttyUSB1"}};
  const PortHandle second = link.OpenLink();
  ASSERT_NE(second, kClosedHandle);
  EXPECT_NE(second, first) << "each open gets a new handle";
  EXPECT_EQ(port.opened.back(), "/dev/ttyUSB1");
  EXPECT_EQ(port.configures, 2);
}

TEST_F(OpenLinkTest, RemembersWhyThePortCouldNotBeOpened) {
  const PortError::Kind kinds[] = {PortError::Kind::kPermission, PortError::Kind::kBusy, PortError::Kind::kNotFound};
  for (PortError::Kind kind : kinds) {
    port.openError = {kind, "reason"};
    EXPECT_EQ(link.OpenLink(), kClosedHandle);
    EXPECT_EQ(link.lastOpenOutcome(), OpenOutcome::kOpenFailed);
    EXPECT_EQ(link.lastOpenError().kind, kind);
    EXPECT_EQ(link.lastOpenError().message, "reason");
    // The path is kept after a failed open, so a message can name the port that was refused.
    EXPECT_EQ(link.portPath(), "/dev/ttyUSB0");
  }
  // The next open succeeds and must wipe the remembered error, or the last failure would still be
  // reported for a working port.
  port.openError = {};
  EXPECT_NE(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(link.lastOpenError().kind, PortError::Kind::kNone);
}

TEST(FixedPortDeviceListTest, OpensTheNamedPath) {
  EventLog log;
  ScriptedPort port{log};
  FixedPortDeviceList devices("/dev/pts/7");
  LoggingPauser pauser{log};
  // Built without texts, which the link takes as optional.
  BoardLink link{port, devices, pauser};
  EXPECT_NE(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(port.opened, std::vector<std::string>{"/dev/pts/7"});

  std::string text;
  // The list holds one entry, so index 1 is already past its end.
  EXPECT_FALSE(devices.Description(1, text));
  FixedPortDeviceList empty("");
  unsigned count = 0;
  // An empty path is not a failure to build the list; it shows only when the path is asked for.
  EXPECT_TRUE(empty.CreateList(count));
  EXPECT_FALSE(empty.PortPath(0, text));
}

// ---- Against the simulated board ----------------------------------------------

TEST_F(SimulatedBoard, RepliesOfAnotherKindAndDamagedOnesAreRefused) {
  sim::FaultSettings otherKind;
  otherKind.uncheckedReplies = true;
  board.SetFaults(otherKind);
  link.Reconnect();
  EXPECT_EQ(texts.linkState, "Board Error!") << "replies that cannot be checked name no board";
  EXPECT_FALSE(link.IsPortHandleOpen());

  board.SetFaults({});
  link.Reconnect();
  ASSERT_EQ(texts.linkState, "OKAY!");
  BoardState read;
  sim::FaultSettings corrupt;
  corrupt.corruptRate = 1.0;
  board.SetFaults(corrupt);
  EXPECT_FALSE(FullReadBoardSteps(link, read));
  for (int n = 0; n < 30; ++n) EXPECT_EQ(read.Origin(n), WordOrigin::kNowhere) << n;
}

TEST_F(SimulatedBoard, UnplugShowsNoCableAndReplugReconnects) {
  link.Reconnect();
  const PortHandle first = link.portHandle();
  ASSERT_NE(first, kClosedHandle);

  port.Unplug();
  link.Reconnect();
  EXPECT_EQ(link.portHandle(), kClosedHandle);
  EXPECT_EQ(texts.linkState, "No Cable!");

  port.Replug();
  link.Reconnect();
  EXPECT_NE(link.portHandle(), kClosedHandle);
  // The reopened port has a new handle, so one kept from before the unplugging cannot be mistaken
  // for it.
  EXPECT_NE(link.portHandle(), first);
  EXPECT_EQ(texts.linkState, "OKAY!");
}

}  // namespace