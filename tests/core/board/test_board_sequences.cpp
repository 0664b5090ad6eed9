// The board sequences against a scripted board: the frames and pauses of
// every sequence, what each stores in the image, and the changed-register
// pass; and two of them end to end on the simulated board.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "link_rigs.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "kit/scripted_port.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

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

// ---- Against the simulated board ----------------------------------------------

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

}  // namespace
