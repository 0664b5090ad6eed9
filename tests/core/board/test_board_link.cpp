// The board link and the board sequences against a scripted board: the frames
// and pauses of every sequence, the link check, the changed-register pass,
// the echoes and the handle rules of the transfers, and OpenLink's search.
// A few end-to-end cases run against the simulated board.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/link_diagnosis.h"
#include "board/board_sequences.h"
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

constexpr const char* kBridge = "Q7215 Demo R0";

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    devices.entries = {{kBridge, "/dev/ttyUSB0"}};
    std::int32_t npp = 0;
    LoadDefaults(s.config, npp);
    s.MarkUserWords();  // the image as the user's Load Default gave it
  }

  // Opens and checks the link, then forgets what that took.
  void Connect() {
    link.Reconnect();
    ASSERT_TRUE(link.IsPortHandleOpen());
    log.clear();
  }

  EventLog log;
  ScriptedPort port{log};
  ListedDevices devices;
  LoggingPauser pauser{log};
  RecordedTexts texts;
  BoardLink link{port, devices, pauser, &texts};
  BoardState s;
};

// ---- Frames and pauses of every sequence -----------------------------------

void Append(EventLog& to, std::initializer_list<LinkEvent> events) { to.insert(to.end(), events); }

// Reads of [first, last], each followed by a pause of pauseMs (0: none).
void AppendReads(EventLog& to, unsigned first, unsigned last, int pauseMs) {
  for (unsigned a = first; a <= last; ++a) {
    to.push_back(Read(a));
    if (pauseMs > 0) to.push_back(Pause(pauseMs));
  }
}

// Write of Reg0..Reg30 from `config`, 1 ms after each.
void AppendWrites(EventLog& to, const Config& config, FrameCommand command = FrameCommand::kWrite) {
  for (unsigned n = 0; n <= 30; ++n) {
    to.push_back(Frame(command, n, static_cast<std::uint32_t>(config[n])));
    to.push_back(Pause(1));
  }
}

struct SequenceCase {
  const char* name;
  std::function<void(BoardLink&, BoardState&)> run;
  std::function<EventLog(const Config&)> expected;  // given the image before the run
};

const SequenceCase kSequences[] = {
    {"PollStatus", [](BoardLink& l, BoardState& st) { PollStatus(l, st); },
     [](const Config&) { return EventLog{Command(6), Pause(1), Read(40), Read(43), Read(41)}; }},
    {"ClearStatus", [](BoardLink& l, BoardState& st) { ClearStatusBoardSteps(l, st); },
     [](const Config&) {
       return EventLog{Command(5), Pause(10), Read(41), Read(43), Command(5), Pause(10),
                       Read(41),   Read(43),  Read(32), Read(40)};
     }},
    {"FullRead", [](BoardLink& l, BoardState& st) { FullReadBoardSteps(l, st); },
     [](const Config&) {
       EventLog e{Command(1), Pause(100)};
       AppendReads(e, 0, 30, 0);
       AppendReads(e, 32, 41, 0);
       e.push_back(Read(43));
       return e;
     }},
    {"UpdateGuiToIc", [](BoardLink& l, BoardState& st) { UpdateGuiToIc(l, st); },
     [](const Config& c) {
       EventLog e;
       AppendWrites(e, c);
       Append(e, {Command(2), Pause(50), Read(41), Read(43)});
       AppendReads(e, 0, 29, 0);  // the read-back: Reg30 through the demand readback
       e.push_back(Read(37));
       return e;
     }},
    {"ReadAcquisitionBlock", [](BoardLink& l, BoardState& st) { ReadAcquisitionBlock(l, st); },
     [](const Config&) { return EventLog{Command(3), Pause(13), Frame(FrameCommand::kBlockRead, 1)}; }},
    {"SingleCapture", [](BoardLink& l, BoardState& st) { SingleCaptureBoardSteps(l, st); },
     [](const Config&) {
       EventLog e{Command(1), Pause(100)};
       AppendReads(e, 0, 29, 1);
       AppendReads(e, 32, 41, 1);
       e.push_back(Read(43));
       return e;
     }},
    {"NvmProgram",
     [](BoardLink& l, BoardState& st) {
       int sav = 2;
       NvmStep(l, st, 1, 1, sav);
     },
     [](const Config& c) {
       Config programmed = c;
       programmed[29] = (programmed[29] & 0xFF7F) | 0x080;               // DSR = 1
       programmed[24] = (programmed[24] & 0xFCFF) | ((2 << 8) & 0x300);  // SAV = 2
       EventLog e;
       AppendWrites(e, programmed);
       Append(e, {Command(7), Pause(10)});
       return e;
     }},
    {"NvmReadBack",
     [](BoardLink& l, BoardState& st) {
       int sav = 0;
       NvmStep(l, st, 0, 0, sav);
     },
     [](const Config&) {
       EventLog e{Command(8), Pause(10)};
       AppendReads(e, 0, 29, 1);
       return e;
     }},
    {"NvmOtherDirection",
     [](BoardLink& l, BoardState& st) {
       int sav = 1;
       NvmStep(l, st, 2, 1, sav);
     },
     [](const Config&) { return EventLog{}; }},
    {"TestCommand", [](BoardLink& l, BoardState&) { SendTestCommand(l); },
     [](const Config&) { return EventLog{Command(15)}; }},
    {"ReadBoardId", [](BoardLink& l, BoardState&) { (void)ReadBoardId(l); },
     [](const Config&) { return EventLog{Read(255)}; }},
    {"PassAfterTheUserGaveEveryWord", [](BoardLink& l, BoardState& st) { WriteChangedRegisters(l, st); },
     [](const Config& c) {
       EventLog e;
       AppendWrites(e, c, FrameCommand::kWriteLive);
       AppendReads(e, 0, 29, 0);  // the read-back, once, after the last write
       e.push_back(Read(37));
       return e;
     }},
    // Words that came from nowhere (no read, a failed read) are never sent,
    // by the pass, the full write or a program step.
    {"PassWithWordsFromNowhere",
     [](BoardLink& l, BoardState& st) {
       st.userBits.fill(0);
       WriteChangedRegisters(l, st);
     },
     [](const Config&) { return EventLog{}; }},
    {"FullWriteWithOneWordFromNowhere",
     [](BoardLink& l, BoardState& st) {
       st.userBits[12] = 0;
       EXPECT_FALSE(UpdateGuiToIc(l, st).ran);
     },
     [](const Config&) { return EventLog{}; }},
    {"NvmProgramWithOneWordFromNowhere",
     [](BoardLink& l, BoardState& st) {
       st.userBits[30] = 0x3FF;  // a field edit over a word never read
       int sav = 1;
       NvmStep(l, st, 1, 0, sav);
     },
     [](const Config&) { return EventLog{}; }},
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SequenceFrames : public LinkTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceFrames, SendsTheseFramesAndPausesInOrder) {
  Connect();
  const Config before = s.config;
  GetParam().run(link, s);
  EXPECT_EQ(log, GetParam().expected(before));
}

INSTANTIATE_TEST_SUITE_P(Board, SequenceFrames, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the sequences store ----------------------------------------------

class SequenceData : public LinkTest {
 protected:
  // Every address answers a word that names it.
  void FillBoard() {
    for (unsigned a = 0; a <= 30; ++a) port.words[a] = 0x10000 + a;
    for (unsigned a = 32; a <= 43; ++a) port.words[a] = 0x200 + a;
  }
};

TEST_F(SequenceData, FullReadAndSingleCaptureTakeReg30FromTheDemandReadback) {
  const std::function<void(BoardLink&, BoardState&)> reads[] = {
      [](BoardLink& l, BoardState& st) { FullReadBoardSteps(l, st); }, SingleCaptureBoardSteps};
  for (const auto& read : reads) {
    Connect();
    FillBoard();
    s = BoardState{};
    read(link, s);
    for (int n = 0; n < 30; ++n) EXPECT_EQ(s.config[n], 0x10000 + n) << n;  // whole words
    EXPECT_EQ(s.config[30], 0x200 + 37);
    for (int k = 0; k <= 8; ++k) EXPECT_EQ(s.boardWords[k], 0x200 + 32 + k) << k;
    EXPECT_EQ(s.boardWords[slot::kStatus41], 0x200 + 41);
    EXPECT_EQ(s.boardWords[slot::kStatus43], 0x200 + 43);
  }
}

TEST_F(SequenceData, BlockReadStoresElevenWordsAndZeroesWhatDidNotArrive) {
  Connect();
  for (std::size_t k = 0; k < kBlockWordCount; ++k) port.block[k] = static_cast<std::uint16_t>(0xF000 + k);
  s.boardWords.fill(-1);
  ReadAcquisitionBlock(link, s);
  for (std::size_t k = 0; k < kBlockWordCount; ++k) EXPECT_EQ(s.boardWords[k], 0xF000 + static_cast<int>(k));
  EXPECT_EQ(s.boardWords[11], -1);  // slots past 10 are not touched

  port.silent = true;
  ReadAcquisitionBlock(link, s);
  for (std::size_t k = 0; k < kBlockWordCount; ++k) EXPECT_EQ(s.boardWords[k], 0);
}

TEST_F(SequenceData, AShortReplyLeavesAWordUnknownUntilItIsReadAgain) {
  Connect();
  FillBoard();
  s = BoardState{};
  port.replyLimit = 5;
  EXPECT_FALSE(FullReadBoardSteps(link, s));
  EXPECT_EQ(s.Origin(21), WordOrigin::kNowhere);
  // The user picks SG 6 over the unknown word: still nothing may be sent.
  const Field& sg = FieldByName("SG");
  const Config before = s.config;
  sg.Set(s.config, 6);
  s.MarkUserChange(before);
  EXPECT_EQ(s.Origin(21), WordOrigin::kUser);
  EXPECT_FALSE(s.Sendable(21));

  port.replyLimit = -1;
  log.clear();
  EXPECT_EQ(FillUnknownRegisters(link, s, 2), 2);
  EXPECT_EQ(log, (EventLog{Read(0), Read(1)})) << "at most as many reads as allowed, lowest first";
  EXPECT_EQ(FillUnknownRegisters(link, s, kRegisterCount), kRegisterCount - 2);
  EXPECT_TRUE(AllSendable(s));
  EXPECT_EQ(s.config[30], 0x200 + 37) << "Reg30 through the demand readback";
  EXPECT_EQ(static_cast<std::uint32_t>(s.config[21]), ((0x10000u + 21) & ~sg.mask) | (6u << sg.shift))
      << "the user's field over the chip's word";

  log.clear();
  WriteChangedRegisters(link, s);
  EXPECT_EQ(log, (EventLog{Frame(FrameCommand::kWriteLive, 21, static_cast<std::uint32_t>(s.config[21])), Pause(1),
                           Read(21)}));
}

TEST_F(SequenceData, NvmProgramUpdatesDsrAndSavFields) {
  Connect();
  s.config[29] = 0x7FFFFF7F;  // bits 16..31 set, DSR clear
  s.config[24] = 0x0000FCFF;  // SAV clear, every other low bit set
  int sav = 3;
  NvmStep(link, s, 1, 1, sav);
  EXPECT_EQ(s.config[29], 0xFFFF);  // DSR set, bits 16..31 cleared
  EXPECT_EQ(s.config[24], 0xFFFF);  // SAV 3
  EXPECT_EQ(sav, 3);                // read, not written, by a program step
}

TEST_F(SequenceData, NvmReadBackReturnsSavOfReg24) {
  for (int code = 0; code < 4; ++code) {
    Connect();
    port.words[24] = static_cast<std::uint32_t>((code << 8) | 0x0FE);
    port.words[30] = 0x7FE;
    s.config[30] = 0x123;
    int sav = -1;
    const Config image = s.config;
    NvmReadBack memory;
    NvmStep(link, s, 0, 0, sav, &memory);
    EXPECT_EQ(sav, code);
    EXPECT_EQ(memory.memory[24], (code << 8) | 0x0FE);
    EXPECT_EQ(memory.read, 0x3FFFFFFFu) << "Reg0..Reg29, not Reg30 (write-only)";
    EXPECT_EQ(s.config, image) << "the memory's words are not the live registers: the image keeps its words";
  }
}

TEST_F(SequenceData, ClearKeepsLatchedCopiesOnlyWhileALatchIsTaken) {
  Connect();
  s.boardWords[slot::kLatched41] = 0x41;
  s.boardWords[slot::kLatched43] = 0x43;
  s.statusLatched = 1;
  ClearStatusBoardSteps(link, s);
  EXPECT_EQ(s.boardWords[slot::kLatched41], 0x41);
  EXPECT_EQ(s.boardWords[slot::kLatched43], 0x43);
  EXPECT_EQ(s.statusLatched, 0);

  ClearStatusBoardSteps(link, s);
  EXPECT_EQ(s.boardWords[slot::kLatched41], 0);
  EXPECT_EQ(s.boardWords[slot::kLatched43], 0);
}

// ---- The changed-register pass ----------------------------------------------

class ChangedRegisters : public LinkTest {};

TEST_F(ChangedRegisters, SendsOnlyChangesAscendingAndNeverSlot31) {
  Connect();
  WriteChangedRegisters(link, s);
  log.clear();

  WriteChangedRegisters(link, s);
  EXPECT_TRUE(log.empty()) << "an unchanged image sends nothing";

  const Config before = s.config;
  s.config[5] ^= 0x2;
  s.config[2] ^= 0x10000;  // every bit counts, not only the data bits
  s.config[31] = 0x1FE;
  s.MarkUserChange(before);
  WriteChangedRegisters(link, s);
  EXPECT_EQ(log, (EventLog{Frame(FrameCommand::kWriteLive, 2, static_cast<std::uint32_t>(s.config[2])), Pause(1),
                           Frame(FrameCommand::kWriteLive, 5, static_cast<std::uint32_t>(s.config[5])), Pause(1),
                           Read(2), Read(5)}))
      << "the read-back of the pass comes once, after its last write";
}

TEST_F(ChangedRegisters, LoadDefaultsAfterAFullReadSendsTheDifferingRegisters) {
  Connect();
  for (unsigned a = 0; a <= 30; ++a) port.words[a] = 0x3FE;
  port.words[37] = 0x3FE;
  FullReadBoardSteps(link, s);
  WriteChangedRegisters(link, s);
  log.clear();

  std::int32_t npp = 0;
  LoadDefaults(s.config, npp);
  s.MarkUserWords();
  WriteChangedRegisters(link, s);
  EventLog expected;
  EventLog readBack;
  for (unsigned n = 0; n <= 30; ++n) {
    if (RegisterDefaults[n] == 0x3FE) continue;
    expected.push_back(Frame(FrameCommand::kWriteLive, n, static_cast<std::uint32_t>(RegisterDefaults[n])));
    expected.push_back(Pause(1));
    readBack.push_back(Read(n == 30 ? 37 : n));
  }
  expected.insert(expected.end(), readBack.begin(), readBack.end());
  EXPECT_EQ(log, expected);
}

TEST_F(ChangedRegisters, AFailedSendGoesOutAgainOnceTheLinkIsBack) {
  Connect();
  WriteChangedRegisters(link, s);
  port.writeFails = true;
  const Config before = s.config;
  s.config[3] = 0x1FE;
  s.config[7] = 0x0AA;
  s.MarkUserChange(before);
  WriteChangedRegisters(link, s);
  EXPECT_FALSE(link.IsPortHandleOpen());

  port.writeFails = false;
  Connect();
  log.clear();
  port.words[3] = 0x1FE;  // the chip takes both
  port.words[7] = 0x0AA;
  WriteChangedRegisters(link, s);
  EXPECT_EQ(log, (EventLog{Frame(FrameCommand::kWriteLive, 3, 0x1FE), Pause(1),
                           Frame(FrameCommand::kWriteLive, 7, 0x0AA), Pause(1), Read(3), Read(7)}));
  log.clear();
  WriteChangedRegisters(link, s);
  EXPECT_TRUE(log.empty()) << "sent once the link is up, then never again";
}

// ---- The link check ---------------------------------------------------------

class CheckLinkTest : public LinkTest {};

TEST_F(CheckLinkTest, AcceptsTheBoardIdOnEveryCall) {
  link.Reconnect();
  const PortHandle h = link.portHandle();
  ASSERT_NE(h, kClosedHandle);
  EXPECT_EQ(texts.linkState, "OKAY!");
  EXPECT_EQ(link.acceptedPort(), h);

  link.Reconnect();
  EXPECT_EQ(link.portHandle(), h);
  EXPECT_EQ(texts.linkStateSets, 2);
  EXPECT_EQ(port.openCalls, 1) << "a usable port is handed back, not reopened";
}

TEST_F(CheckLinkTest, WrongIdIsABoardErrorAndThePortIsHandedBackNextTime) {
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
  EXPECT_EQ(link.lastIdRead(), 0u);
}

TEST_F(CheckLinkTest, SilenceOnTheAcceptedPortIsABoardErrorNotAStaleOkay) {
  link.Reconnect();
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
  EXPECT_EQ(link.openedPort(), opened);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(Transfers, AClosedHandleFailsAtOnceWithoutTouchingThePort) {
  Connect();
  link.setPortHandle(kClosedHandle);
  const int writes = port.writeCalls, reads = port.readCalls;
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
  std::size_t damagedByte = SIZE_MAX;  // index within one read; SIZE_MAX: none
  std::uint8_t flip = 0x01;

 private:
  long Received(std::uint8_t* buf, std::size_t, long got) override {
    if (got > 0 && damagedByte < static_cast<std::size_t>(got)) buf[damagedByte] ^= flip;
    return got;
  }
};

class ReplyChecks : public LinkTest {
 protected:
  DamagingPort damaging{port};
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
  for (int i = 1; i < BoardLink::kBlockLearningReplies; ++i) ReadAcquisitionBlock(link, st);
  EXPECT_EQ(link.blockCheck(), BlockCheck::kUnchecked);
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
  EXPECT_TRUE(link.IsPortHandleOpen()) << "a held-back transfer is no failure of the link";

  gate.open = true;
  EXPECT_EQ(link.TryReadRegister(255).value, BoardId);
}

// ---- OpenLink's search -------------------------------------------------------

struct SearchCase {
  const char* name;
  std::vector<ListedDevices::Entry> entries;
  bool listFails;
  int failingQuery;
  const char* openedPath;  // nullptr: nothing is opened
  std::vector<unsigned> queried;
  OpenOutcome outcome;
};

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
  const PortHandle h = link.OpenLink();
  EXPECT_EQ(devices.queried, c.queried);
  EXPECT_EQ(link.lastOpenOutcome(), c.outcome);
  if (c.openedPath) {
    EXPECT_NE(h, kClosedHandle);
    EXPECT_EQ(port.opened, std::vector<std::string>{c.openedPath});
  } else {
    EXPECT_EQ(h, kClosedHandle);
    EXPECT_EQ(port.openCalls, 0);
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
  EXPECT_EQ(port.lastSettings.ReadTimeoutMs(13), 900);
  EXPECT_EQ(port.lastSettings.ReadTimeoutMs(49), 2700);
  EXPECT_EQ(port.lastSettings.readIntervalMs, 100);

  devices.queried.clear();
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
  EXPECT_EQ(port.closes, 1) << "the unusable port is closed before it is forgotten";
  EXPECT_EQ(link.openedPort(), kClosedHandle);

  port.plugged = true;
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
    EXPECT_EQ(link.portPath(), "/dev/ttyUSB0");
  }
  port.openError = {};
  EXPECT_NE(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(link.lastOpenError().kind, PortError::Kind::kNone);
}

TEST(FixedPortDeviceListTest, OpensTheNamedPath) {
  EventLog log;
  ScriptedPort port{log};
  FixedPortDeviceList devices("/dev/pts/7");
  LoggingPauser pauser{log};
  BoardLink link{port, devices, pauser};
  EXPECT_NE(link.OpenLink(), kClosedHandle);
  EXPECT_EQ(port.opened, std::vector<std::string>{"/dev/pts/7"});

  std::string text;
  EXPECT_FALSE(devices.Description(1, text));
  FixedPortDeviceList empty("");
  unsigned count = 0;
  EXPECT_TRUE(empty.CreateList(count));
  EXPECT_FALSE(empty.PortPath(0, text));
}

// ---- Against the simulated board ----------------------------------------------

class SimulatedBoard : public ::testing::Test {
 protected:
  SimulatedBoard() {
    port.BindDeviceList(&devices);
    std::int32_t npp = 0;
    LoadDefaults(s.config, npp);
    s.MarkUserWords();  // the image as the user's Load Default gave it
  }

  sim::SimBoard board;
  sim::SimDeviceList devices;  // outlives the port bound to it
  sim::LoopbackPort port{board};
  sim::RecordingPauser pauser{nullptr, &board};
  RecordedTexts texts;
  BoardLink link{port, devices, pauser, &texts};
  BoardState s;
};

TEST_F(SimulatedBoard, FullWriteThenFullReadRoundTrip) {
  link.Reconnect();
  ASSERT_EQ(texts.linkState, "OKAY!");
  s.config[21] = 0x1FE;
  s.config[30] = 0x7FE;
  UpdateGuiToIc(link, s);
  for (int n = 0; n <= 30; ++n) EXPECT_EQ(board.Register(n), static_cast<std::uint32_t>(s.config[n] & DataMask(n))) << n;

  BoardState read;
  FullReadBoardSteps(link, read);
  for (int n = 0; n < 30; ++n) EXPECT_EQ(read.config[n], s.config[n] & DataMask(n)) << n;
  EXPECT_EQ(read.config[30], read.boardWords[slot::kDemand]);
}

TEST_F(SimulatedBoard, NvmStepsStoreTheConfiguration) {
  link.Reconnect();
  int sav = 0;
  for (int step : {0, 1, 2}) {
    sav = step;
    NvmStep(link, s, 1, 0, sav);
  }
  link.Pause(600);
  NvmStep(link, s, 0, 0, sav);
  EXPECT_EQ(sav, 1) << "the chip marks its stored configuration with SAV = 1";
}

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
  EXPECT_NE(link.portHandle(), first);
  EXPECT_EQ(texts.linkState, "OKAY!");
}

}  // namespace
