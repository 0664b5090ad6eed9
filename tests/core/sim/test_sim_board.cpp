// The simulated board through the frame codec, and the loopback doubles.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board/frame_codec.h"
#include "model/field_catalogue.h"
#include "model/register_model.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"

using namespace motavik;
using namespace motavik::sim;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kRunBit = 0x002;        // Reg27 bit 1
constexpr std::uint32_t kCmCurrentWord = 2u << 1;  // Reg25 CM = 2
constexpr std::uint32_t kCmVoltageWord = 3u << 1;  // Reg25 CM = 3

// A register word carries its data from bit 1 upwards, so these two shift by one in opposite
// directions. Di(400) is 0x320, and Data(0x320) gives 400 again. Data also masks to ten bits, so
// bit 0 and anything above bit 10 is lost; Di does not mask and expects a demand of at most 1023.
std::uint32_t Data(std::uint32_t word) { return (word >> 1) & 0x3FF; }
std::uint32_t Di(std::uint32_t di) { return di << 1; }

class SimBoardTest : public ::testing::Test {
 protected:
  // The reply buffer is new on each call, so the result holds the answer to this one request, and
  // an empty result means that the board stayed silent.
  Bytes Send(FrameCommand c, unsigned address, std::uint32_t value = 0) {
    const BoardFrame f = EncodeFrame(c, address, value);
    Bytes out;
    board.Receive(f.data(), f.size(), out);
    return out;
  }
  std::uint32_t Read(unsigned address) {
    const Bytes r = Send(FrameCommand::kRead, address);
    EXPECT_EQ(r.size(), kFrameSize) << "address " << address;
    // The fixed-size span below needs exactly kFrameSize bytes behind the pointer, so a missing or
    // cut reply must return here. EXPECT_EQ has already recorded the failure but does not leave
    // the function; the conspicuous value makes the caller's comparison stand out too.
    if (r.size() != kFrameSize) return 0xDEADBEEF;
    return DecodeValue(std::span<const std::uint8_t, kFrameSize>(r.data(), kFrameSize));
  }
  // Silence is part of the check: a board that answered a write would fail every test that goes
  // through here. Tests that inject faults or choose the write command themselves use Send.
  void Write(unsigned address, std::uint32_t value) {
    EXPECT_TRUE(Send(FrameCommand::kWrite, address, value).empty());
  }
  void Command(CommandCode code) { Write(address::kCommandRegister, static_cast<std::uint32_t>(code)); }
  std::array<std::uint16_t, kBlockWordCount> Block() {
    const Bytes r = Send(FrameCommand::kBlockRead, kBlockReadAddress);
    std::array<std::uint16_t, kBlockWordCount> words{};
    EXPECT_EQ(r.size(), kBlockReplySize);
    if (r.size() == kBlockReplySize)
      DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(r.data(), kBlockReplySize), words);
    return words;
  }
  /// One program step of the NVM write: all registers with SAV, then code 7.
  void ProgramStep(std::uint32_t sav) {
    // The words come from the live registers, so whatever a test wrote before is what gets
    // programmed. Only Reg24 is altered, its SAV field being bits 8 and 9: a sav of 2 clears 0x300
    // and sets 0x200. This also leaves SAV changed in the live Reg24.
    for (unsigned n = 0; n < 31; ++n) {
      std::uint32_t w = board.Register(static_cast<int>(n));
      if (n == 24) w = (w & ~0x300u) | (sav << 8);
      Write(n, w);
    }
    Command(CommandCode::kNvmProgram);
  }
  // Mode and demand go in before the run bit, so the motor never starts with the settings of an
  // earlier run. Reg25 and Reg27 are overwritten whole, which clears their other bits; a test that
  // needs further settings writes them to other registers.
  void RunMotor(std::uint32_t di, std::uint32_t cmWord = 0) {
    Write(25, cmWord);
    Write(30, Di(di));
    Write(27, kRunBit);
  }

  /// Sets one field of the chip, as a write of its register does.
  void SetField(std::string_view name, std::uint32_t code) {
    const Field& f = *FindField(name);
    Write(static_cast<unsigned>(f.reg),
          static_cast<std::uint32_t>(FieldUpdate(static_cast<std::int32_t>(board.Register(f.reg)), f.shift, f.mask, code)));
  }

  /// The supply current's count once the motor settled at `di` in the speed
  /// mode, at 0.4 Hz a count (SR = 2) with the fastest acceleration (SGL = 15).
  std::uint32_t SettledCurrent(std::uint32_t di) {
    SetField("SR", 2);
    SetField("SGL", 15);
    RunMotor(di);
    board.Advance(30.0);
    return Data(Read(34));
  }

  // Readbacks without noise, so that the model's words can be compared exactly.
  SimBoard board{SimBoardOptions{.deterministic = true}};
};

// ---- Replies ---------------------------------------------------------------

TEST_F(SimBoardTest, ReadReplyHasRequestLayoutAndCarriesTheIdentification) {
  // Comparing the whole frame covers the echoed command and address and the checksum as well as
  // the value, and shows that each of the two read commands is answered under its own code.
  for (FrameCommand c : {FrameCommand::kRead, FrameCommand::kReadLive}) {
    const Bytes r = Send(c, address::kBoardId);
    ASSERT_EQ(r.size(), kFrameSize);
    // Same bytes a request of this command with the value would have.
    const BoardFrame expected = EncodeFrame(c, address::kBoardId, BoardId);
    EXPECT_EQ(r, Bytes(expected.begin(), expected.end()));
    EXPECT_EQ(DecodeValue(std::span<const std::uint8_t, kFrameSize>(r.data(), kFrameSize)), BoardId);
  }
}

// One write and the word expected back. The command is part of the case because both kinds of
// write must mask alike.
struct StoreCase {
  FrameCommand command;
  unsigned address;
  std::uint32_t value;
  std::uint32_t stored;  // what a read returns: the data bits only
};

void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << "command 0x" << std::hex << static_cast<unsigned>(c.command) << " to address " << std::dec << c.address
      << " of 0x" << std::hex << c.value << " stores 0x" << c.stored << std::dec;
}

class SimBoardStore : public SimBoardTest, public ::testing::WithParamInterface<StoreCase> {};

// The word is checked twice, over the line and directly in the board, so a mask applied only while
// building the reply would not pass.
TEST_P(SimBoardStore, WriteKeepsOnlyTheDataBits) {
  const StoreCase& c = GetParam();
  EXPECT_TRUE(Send(c.command, c.address, c.value).empty()) << "a write is never answered";
  EXPECT_EQ(Read(c.address), c.stored);
  EXPECT_EQ(board.Register(static_cast<int>(c.address)), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, SimBoardStore,
    ::testing::Values(StoreCase{FrameCommand::kWrite, 5, 0x1FE, 0x1FE},
                      StoreCase{FrameCommand::kWriteLive, 5, 0x1FE, 0x1FE},
                      StoreCase{FrameCommand::kWrite, 0, 0xFFFFFFFF, 0x3FE},
                      StoreCase{FrameCommand::kWriteLive, 29, 0xF801, 0x000},
                      StoreCase{FrameCommand::kWrite, 30, 0xFFFF, 0x7FE},
                      StoreCase{FrameCommand::kWrite, 30, 0xF80A, 0x00A}),
    [](const auto& info) {
      return std::string(info.param.command == FrameCommand::kWrite ? "Write" : "WriteLive") + "Reg" +
             std::to_string(info.param.address) + "Case" + std::to_string(info.index);
    });

// Address 40 is a readback and 255 the identification: both can be read but not written. Address
// 31 lies just past the last register and reads as zero, even after a write to it.
TEST_F(SimBoardTest, WritesOutsideTheRegistersChangeNothing) {
  std::array<std::uint32_t, 31> before{};
  for (int n = 0; n < 31; ++n) before[n] = board.Register(n);
  Write(31, 0x3FE);
  Write(40, 0x3FE);
  Write(255, 0x1234);
  for (int n = 0; n < 31; ++n) EXPECT_EQ(board.Register(n), before[n]) << "Reg" << n;
  EXPECT_EQ(Read(255), BoardId);
  EXPECT_EQ(Read(31), 0u);
}

TEST_F(SimBoardTest, PowersOnWithTheDefaultRegisters) {
  // Reg30, the demand, is left out of this comparison; the loop ends at Reg29.
  for (unsigned n = 0; n < 30; ++n)
    EXPECT_EQ(Read(n), static_cast<std::uint32_t>(RegisterDefaults[n])) << "Reg" << n;
}

TEST_F(SimBoardTest, BlockReplyCarriesTheElevenWordsInOrder) {
  RunMotor(400);
  board.Advance(3.0);
  const Bytes r = Send(FrameCommand::kBlockRead, kBlockReadAddress);
  ASSERT_EQ(r.size(), kBlockReplySize);
  EXPECT_EQ(r[0], kFrameSync);
  EXPECT_EQ(r[1], static_cast<std::uint8_t>(FrameCommand::kBlockRead));
  // Each 16-bit word takes four bytes, one value nibble in the upper half of each byte and a tag
  // in the lower half. Eleven words fill bytes 4 to 47, and byte 48 is the checksum with a tag of
  // its own.
  for (std::size_t i = 4; i < 48; ++i) EXPECT_EQ(r[i] & 0x0F, 0x7) << "tag of byte " << i;
  EXPECT_EQ(r[48] & 0x0F, 0x9);

  std::array<std::uint16_t, kBlockWordCount> words{};
  DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(r.data(), kBlockReplySize), words);
  // The block is not a plain run of addresses: it skips 42, so the last word is address 43. The
  // single reads can be compared exactly because the board has no noise here and no time passes
  // between them.
  constexpr std::array<unsigned, kBlockWordCount> kAddresses = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 43};
  for (std::size_t k = 0; k < kBlockWordCount; ++k)
    EXPECT_EQ(words[k], Read(kAddresses[k])) << "word " << k << " (address " << kAddresses[k] << ")";
  EXPECT_EQ(words[5], Di(400)) << "demand readback echoes Reg30";
  EXPECT_GT(Data(words[1]), 0u) << "motor turning";
}

// ---- Status ------------------------------------------------------------------

TEST_F(SimBoardTest, ResetIsReportedAtPowerOnUntilCleared) {
  // The reset flag shows in two words, 43 and 40, and one clear command has to remove it from
  // both. The later comparisons with zero also show that no other flag is set at power-on.
  EXPECT_TRUE(Read(43) & status_bit::kPor);
  EXPECT_TRUE(Read(40) & status_bit::kPor);
  Command(CommandCode::kStatusPoll);
  EXPECT_TRUE(Read(43) & status_bit::kPor) << "a status poll does not clear";

  Command(CommandCode::kClearStatus);
  EXPECT_EQ(Read(43), 0u);
  EXPECT_EQ(Read(40), 0u);

  // A reset while running and a full power cycle each raise the flag again after it was cleared.
  board.ReportReset();
  EXPECT_TRUE(Read(43) & status_bit::kPor);
  Command(CommandCode::kClearStatus);
  board.PowerOn();
  EXPECT_TRUE(Read(43) & status_bit::kPor);
}

TEST_F(SimBoardTest, InjectedFlagsStayReportedUntilClearedAndRaiseFf) {
  // The power-on reset flag must go first, or the exact comparison of address 40 below would find
  // it beside the injected bit.
  Command(CommandCode::kClearStatus);
  board.SetStatusBits(40, status_bit::kWd);
  board.SetStatusBits(41, 0x0200);
  // Only the watchdog bit was injected here; the board adds FF to address 40 by itself, and drops
  // it again when the flags are cleared. Address 41 comes back just as injected.
  EXPECT_EQ(Read(40), status_bit::kWd | status_bit::kFf);
  EXPECT_EQ(Read(41), 0x0200u);
  Command(CommandCode::kClearStatus);
  EXPECT_EQ(Read(40), 0u);
  EXPECT_EQ(Read(41), 0u);
}

TEST_F(SimBoardTest, CurrentLimitingOnlyInCurrentModeAtHighDemand) {
  struct Case {
    std::uint32_t cm;
    std::uint32_t di;
    bool limiting;
  };
  // The cases share one running board, and no clear command is sent between them. A demand of 700
  // directly follows two limiting cases, so the flag has to follow the present mode and demand and
  // must not latch as the injected flags do. The threshold lies above 700 and no higher than 768.
  const Case cases[] = {{kCmCurrentWord, 1023, true}, {kCmCurrentWord, 768, true},
                        {kCmCurrentWord, 700, false}, {0, 1023, false},
                        {kCmVoltageWord, 1023, false}};
  for (const Case& c : cases) {
    RunMotor(c.di, c.cm);
    board.Advance(1.0);
    EXPECT_EQ((Read(40) & status_bit::kCurrentLimiting) != 0, c.limiting)
        << "CM word " << c.cm << " DI " << c.di;
  }
  Write(27, 0);
  EXPECT_FALSE(Read(40) & status_bit::kCurrentLimiting) << "stopped";
}

// ---- Non-volatile memory ---------------------------------------------------------

struct NvmCase {
  // SAV values of the program steps, in the order they are sent.
  std::vector<std::uint32_t> savSteps;
  bool stored;
};

void PrintTo(const NvmCase& c, std::ostream* os) {
  *os << "SAV steps";
  for (std::uint32_t sav : c.savSteps) *os << ' ' << sav;
  if (c.savSteps.empty()) *os << " none";
  *os << (c.stored ? ": stored" : ": not stored");
}

class SimBoardNvm : public SimBoardTest, public ::testing::WithParamInterface<NvmCase> {};

TEST_P(SimBoardNvm, ProgramThenReadBack) {
  Write(3, 0x1E0);
  Write(29, 0x080);  // DSR
  for (std::uint32_t sav : GetParam().savSteps) ProgramStep(sav);
  // Live register and stored word now differ, so the reads below can tell which of the two the
  // board returns.
  Write(3, 0x000);  // changed after programming
  board.Advance(0.6);
  Command(CommandCode::kNvmReadBack);

  // After the read-back command, reads over the line return the stored image. Its SAV field is 1
  // after a successful store although the last program step carried 2, and 0 when nothing was
  // stored.
  const std::uint32_t sav = (Read(24) >> 8) & 3;
  if (GetParam().stored) {
    EXPECT_TRUE(board.NvmStored());
    EXPECT_EQ(sav, 1u);
    EXPECT_EQ(Read(3), 0x1E0u) << "the read-back returns the programmed word";
    EXPECT_EQ(Read(29), 0x080u);
  } else {
    EXPECT_FALSE(board.NvmStored());
    EXPECT_EQ(sav, 0u);
    EXPECT_EQ(Read(3), 0u) << "nothing stored: the defaults come back";
  }
  // Register() still shows the live word while reads over the line show the stored one. The
  // read-back is a view that the next command ends, not a load into the registers.
  EXPECT_EQ(board.Register(3), 0u) << "the live register keeps its word";
  Command(CommandCode::kFullRead);
  EXPECT_EQ(Read(3), 0u) << "after another command the reads are the live registers again";
}

INSTANTIATE_TEST_SUITE_P(Sequences, SimBoardNvm,
                         ::testing::Values(NvmCase{{0, 1, 2}, true}, NvmCase{{1, 2}, true},
                                           NvmCase{{0, 2}, false}, NvmCase{{1, 0, 2}, false},
                                           NvmCase{{2, 1}, false}, NvmCase{{}, false}),
                         [](const auto& info) {
                           std::string name = info.param.savSteps.empty() ? "NoStep" : "Sav";
                           for (std::uint32_t sav : info.param.savSteps) name += std::to_string(sav);
                           return name + (info.param.stored ? "Stored" : "NotStored");
                         });

// The second step rewrites all 31 registers before its own command, and that alone does not cancel
// the unlock, as the sequence {1, 2} above shows. Here it is the status poll, itself a write to
// the command register, that does.
TEST_F(SimBoardTest, AnotherCommandBetweenUnlockAndStoreCancelsIt) {
  ProgramStep(1);
  Command(CommandCode::kStatusPoll);
  ProgramStep(2);
  EXPECT_FALSE(board.NvmStored());
}

TEST_F(SimBoardTest, PowerOnLoadsTheStoredConfiguration) {
  Write(11, 0x1FE);
  Write(27, kRunBit);
  ProgramStep(1);
  ProgramStep(2);
  // Overwritten after programming, so the old word can only come back from the non-volatile
  // memory.
  Write(11, 0);
  Write(30, Di(500));
  board.PowerOn();
  EXPECT_EQ(Read(11), 0x1FEu);
  EXPECT_EQ(Read(30), 0u) << "the demand is not stored";
  EXPECT_EQ(board.NvmRegister(24) >> 8 & 3, 1u);
}

// ---- Motor and readbacks -----------------------------------------------------------

TEST_F(SimBoardTest, SpeedFollowsDemandWithinTheAccelerationLimit) {
  // SGL 5: 38.3 Hz/s; SR 0: 0.1 Hz per count, so at most 383 counts per second.
  RunMotor(800);
  EXPECT_EQ(Data(Read(33)), 0u);
  board.Advance(1.0);
  const std::uint32_t after1s = Data(Read(33));
  // The ramp limit gives 383 counts after one second. The upper bound leaves one count for
  // rounding, and the lower one shows that the motor really uses most of the allowed rate.
  EXPECT_GT(after1s, 300u);
  EXPECT_LE(after1s, 384u);
  board.Advance(10.0);
  EXPECT_EQ(Data(Read(33)), 800u) << "settles at the demand";
  // 800 counts are 80 Hz; at four electrical cycles per revolution that is 80 x 60 / 4 = 1200 rpm.
  EXPECT_NEAR(board.MotorSpeedRpm(), 80.0 * 60.0 / 4.0, 0.01);

  Write(27, 0);  // stop: coasts down
  board.Advance(60.0);
  EXPECT_EQ(Data(Read(33)), 0u);
}

TEST_F(SimBoardTest, FasterAccelerationSettingReachesSpeedSooner) {
  RunMotor(1000);
  // Changing the rate after the start is fine, as no board time has passed yet. In 0.25 s, 204.7
  // Hz/s gives about 51 Hz or 511 counts, while 38.3 Hz/s would reach only about 96.
  Write(21, 31u << 5);  // SGL 31: 204.7 Hz/s
  board.Advance(0.25);
  EXPECT_GT(Data(Read(33)), 450u);
}

TEST_F(SimBoardTest, SpeedCountAboveTenBitsUsesBitTenOfAddress32) {
  RunMotor(1023, kCmVoltageWord);
  board.Advance(60.0);
  // Bit 10 of address 32 already has the weight 1024 and is used unshifted, while Data() supplies
  // the lower ten bits: 0x400 with a field of 100 makes 1124. Voltage mode is used because a speed
  // demand ends at 1023.
  const std::uint32_t count = (Read(32) & 0x400) | Data(Read(33));
  EXPECT_GE(count, 1024u);
  EXPECT_LE(count, 2047u);
}

TEST_F(SimBoardTest, TheSupplyCurrentFollowsTheLoad) {
  // Each faster speed draws more; the drag makes the rise steeper than the speed's.
  std::uint32_t before = 0;
  std::uint32_t risePerStep = 0;
  for (const std::uint32_t di : {100u, 400u, 700u, 1000u}) {
    const std::uint32_t count = SettledCurrent(di);
    EXPECT_GT(count, before) << "DI " << di;
    if (before != 0) {
      EXPECT_GE(count - before, risePerStep) << "DI " << di;
      risePerStep = count - before;
    }
    before = count;
  }
  EXPECT_GE(before * 0.088, 4.0) << "about 5.6 A at 400 Hz";
  EXPECT_LE(before * 0.088, 6.0) << "within the supply's limit";
}

TEST_F(SimBoardTest, AcceleratingDrawsMoreThanRunningSteadyAtTheSameSpeed) {
  const std::uint32_t steady = SettledCurrent(500);
  Write(30, Di(1000));
  board.Advance(0.5);  // 200 Hz and rising at 102 Hz/s
  const std::uint32_t rising = Data(Read(34));
  EXPECT_GT(rising, steady + 2) << "the inertia's share";
}

TEST_F(SimBoardTest, ReadbacksAtRestAndUnderLoad) {
  EXPECT_EQ(Data(Read(35)), 227u) << "12 V supply";
  EXPECT_EQ(Data(Read(36)), 760u) << "25 degrees";
  EXPECT_LE(Data(Read(34)), 1u) << "quiescent current only";
  EXPECT_EQ(Data(Read(38)), 0u);

  Write(26, 20u << 1);  // PA 20, manual
  RunMotor(600, kCmVoltageWord);
  board.Advance(120.0);
  EXPECT_EQ(Data(Read(38)), 600u) << "voltage mode applies the demand as duty";
  EXPECT_EQ(Data(Read(39)), 20u) << "manual phase advance";
  EXPECT_EQ(Read(37), Di(600));
  EXPECT_GT(Data(Read(34)), 10u) << "supply current";
  // The temperature count falls as the chip gets warmer, from 760 at 25 degrees, so a smaller
  // number is the hotter one. The supply reading may sag under load, but by no more than seven
  // counts.
  EXPECT_LT(Data(Read(36)), 740u) << "the chip warmed up";
  EXPECT_LE(Data(Read(35)), 227u);
  EXPECT_GE(Data(Read(35)), 220u);
}

// By default each reply carries a few LSB of jitter on the speed, current,
// voltage and temperature, around the noiseless word and on both sides of
// it; every other word reads exact; the same seed gives the same readings.
TEST_F(SimBoardTest, ReadbacksCarryNoiseUnlessDeterministic) {
  RunMotor(300);  // closed-loop speed: the count settles at the demand, clear of its limits
  board.Advance(60.0);
  ASSERT_EQ(Data(board.ReadAddress(33)), 300u);
  struct Noisy {
    unsigned address;
    int amplitude;  // LSB
  };
  constexpr Noisy kNoisy[] = {{33, 2}, {34, 3}, {35, 2}, {36, 1}};
  constexpr unsigned kExact[] = {0, 27, 32, 37, 38, 39, 40, 41, 43, 255};
  constexpr int kReads = 200;

  // Setting the options restarts the noise from the seed, so equal seeds give equal readings only
  // if the reads follow in the same order. ReadAddress() stays noiseless whatever the options and
  // is the reference for the exact words.
  const auto readings = [&](std::uint32_t seed) {
    board.SetOptions({.deterministic = false, .seed = seed});
    std::vector<std::uint32_t> out;
    for (const Noisy& n : kNoisy)
      for (int i = 0; i < kReads; ++i) out.push_back(Read(n.address));
    for (const unsigned a : kExact) EXPECT_EQ(Read(a), board.ReadAddress(a)) << "address " << a;
    return out;
  };
  const std::vector<std::uint32_t> noisy = readings(7);
  // Runs on across the addresses in the order the readings were stored: 0 to 199 belong to address
  // 33, 200 to 399 to address 34, and so on.
  std::size_t k = 0;
  for (const Noisy& n : kNoisy) {
    const int exact = static_cast<int>(Data(board.ReadAddress(n.address)));
    // The set is ordered, so its first and last elements are the smallest and largest deviation.
    // Those two are enough to check both the amplitude and that the noise falls on either side of
    // the exact value.
    std::set<int> offsets;
    for (int i = 0; i < kReads; ++i) offsets.insert(static_cast<int>(Data(noisy[k++])) - exact);
    EXPECT_GE(*offsets.begin(), -n.amplitude) << "address " << n.address;
    EXPECT_LE(*offsets.rbegin(), n.amplitude) << "address " << n.address;
    EXPECT_LT(*offsets.begin(), 0) << "address " << n.address;
    EXPECT_GT(*offsets.rbegin(), 0) << "address " << n.address;
  }
  EXPECT_EQ(readings(7), noisy) << "same seed, same readings";
  EXPECT_NE(readings(8), noisy);

  board.SetOptions({.deterministic = true});
  for (const Noisy& n : kNoisy)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Read(n.address), board.ReadAddress(n.address));
}

TEST_F(SimBoardTest, MotorAtRestReadsSpeedZeroWithNoise) {
  board.SetOptions({.deterministic = false, .seed = 3});
  // Jitter must not make a standing motor look as if it turned, so a speed of zero is reported
  // without noise.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Read(33), 0u);
}

// ---- Framing -------------------------------------------------------------------

TEST_F(SimBoardTest, SplitFrameIsAnsweredWhenComplete) {
  const BoardFrame f = EncodeFrame(FrameCommand::kRead, 255, 0);
  Bytes out;
  // Stops one byte early: the first twelve bytes come in separate calls and must be kept by the
  // board until the thirteenth completes the frame.
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    board.Receive(&f[i], 1, out);
    EXPECT_TRUE(out.empty()) << "after byte " << i;
  }
  board.Receive(&f[12], 1, out);
  ASSERT_EQ(out.size(), kFrameSize);
  EXPECT_EQ(DecodeValue(std::span<const std::uint8_t, kFrameSize>(out.data(), kFrameSize)), BoardId);
}

TEST_F(SimBoardTest, JoinedFramesAndNoiseAreSortedOut) {
  Bytes in = {0x00, 0x13, 0x55, 0x55};  // noise, including stray sync bytes
  const BoardFrame w = EncodeFrame(FrameCommand::kWrite, 4, 0x0AA);
  BoardFrame bad = EncodeFrame(FrameCommand::kRead, 4, 0);
  // Flips a bit in the upper half of the last byte, so the tag is still right and the checksum
  // value alone is wrong.
  bad[12] ^= 0x10;  // wrong checksum: dropped
  const BoardFrame r1 = EncodeFrame(FrameCommand::kRead, 4, 0);
  const BoardFrame r2 = EncodeFrame(FrameCommand::kRead, 255, 0);
  // The cast gives the list a single element type: bad is not const, so its plain address would
  // have a different pointer type from the others and the list could not be deduced.
  for (const BoardFrame* f : {&w, static_cast<const BoardFrame*>(&bad), &r1, &r2}) in.insert(in.end(), f->begin(), f->end());

  Bytes out;
  board.Receive(in.data(), in.size(), out);
  ASSERT_EQ(out.size(), 2 * kFrameSize);
  EXPECT_EQ(DecodeValue(std::span<const std::uint8_t, kFrameSize>(out.data(), kFrameSize)), 0x0AAu);
  // Replies are appended in the order of the requests, so the second starts at byte 13. Neither
  // the write nor the damaged read adds anything.
  EXPECT_EQ(DecodeValue(std::span<const std::uint8_t, kFrameSize>(out.data() + 13, kFrameSize)), BoardId);
  // The write and the two good reads count; the frame with the wrong checksum does not.
  EXPECT_EQ(board.FramesReceived(), 3u);
}

// ---- Faults ------------------------------------------------------------------------

TEST_F(SimBoardTest, SilentAndFullDropAnswerNothing) {
  for (FaultSettings f : {FaultSettings{.silent = true}, FaultSettings{.dropRate = 1.0}}) {
    board.SetFaults(f);
    EXPECT_TRUE(Send(FrameCommand::kRead, 255).empty());
    EXPECT_TRUE(Send(FrameCommand::kBlockRead, 1).empty());
  }
  board.SetFaults({});
  EXPECT_EQ(Read(255), BoardId);
}

TEST_F(SimBoardTest, ShortRepliesAreProperPrefixes) {
  board.SetFaults({.shortRate = 1.0, .seed = 7});
  const BoardFrame full = EncodeFrame(FrameCommand::kRead, 255, BoardId);
  for (int i = 0; i < 50; ++i) {
    const Bytes r = Send(FrameCommand::kRead, 255);
    // A shortened reply keeps at least one byte and lacks at least one, so it can be mistaken
    // neither for silence nor for a whole reply.
    ASSERT_GE(r.size(), 1u);
    ASSERT_LT(r.size(), kFrameSize);
    EXPECT_TRUE(std::equal(r.begin(), r.end(), full.begin()));
  }
}

TEST_F(SimBoardTest, CorruptionAltersExactlyOneValueNibble) {
  board.SetFaults({.corruptRate = 1.0, .seed = 3});
  const BoardFrame full = EncodeFrame(FrameCommand::kRead, 255, BoardId);
  for (int i = 0; i < 50; ++i) {
    const Bytes r = Send(FrameCommand::kRead, 255);
    ASSERT_EQ(r.size(), kFrameSize);
    int differing = 0;
    for (std::size_t b = 0; b < kFrameSize; ++b) {
      if (r[b] == full[b]) continue;
      ++differing;
      // Bytes 4 to 11 carry the 32-bit value, one nibble each. Since exactly one of them differs,
      // the header and the checksum byte are still those of the intact reply.
      EXPECT_GE(b, 4u);
      EXPECT_LE(b, 11u);
      EXPECT_EQ(r[b] & 0x0F, full[b] & 0x0F) << "tag kept";
    }
    EXPECT_EQ(differing, 1);
  }
}

TEST_F(SimBoardTest, ScheduledFaultsHitTheFramesTheyName) {
  // Frames are counted from the setting of the faults: a write first, so that
  // the count cannot be mistaken for one since power-on.
  const BoardFrame intact = EncodeFrame(FrameCommand::kRead, 255, BoardId);
  const Bytes whole(intact.begin(), intact.end());
  Bytes corrupted = whole;
  // A scheduled corruption is fixed, not random: it flips the lowest bit of the first value
  // nibble, so the reply can be compared byte for byte.
  corrupted[4] ^= 0x10;
  struct Case {
    const char* name;
    FaultSettings faults;
    std::vector<Bytes> replies;  // to frames 2, 3 and 4 (frame 1 is a write)
  };
  const Case cases[] = {
      {"silent after 3 frames", {.silentAfterFrames = 3}, {whole, whole, {}}},
      {"drop frame 3", {.onceAtFrame = 3, .onceFault = ReplyFault::kDrop}, {whole, {}, whole}},
      {"cut frame 3 short", {.onceAtFrame = 3, .onceFault = ReplyFault::kShort}, {whole, Bytes(whole.begin(), whole.begin() + 6), whole}},
      {"corrupt frame 3", {.onceAtFrame = 3, .onceFault = ReplyFault::kCorrupt}, {whole, corrupted, whole}},
  };
  // One board serves all cases, since setting the faults starts the frame count again. The write
  // is frame 1 and has no reply, so replies[1] belongs to frame 3, and being silent after three
  // frames first shows at replies[2].
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(FrameCommand::kRead, 255);  // before the faults: not counted
    board.SetFaults(c.faults);
    Write(3, 0);
    for (const Bytes& expected : c.replies) EXPECT_EQ(Send(FrameCommand::kRead, 255), expected);
  }
}

TEST_F(SimBoardTest, RepliesOfAnotherKindDecodeAsEverButFailTheCheck) {
  board.SetFaults({.uncheckedReplies = true});
  const Bytes r = Send(FrameCommand::kRead, 255);
  ASSERT_EQ(r.size(), kFrameSize);
  const std::span<const std::uint8_t, kFrameSize> reply(r.data(), kFrameSize);
  EXPECT_EQ(DecodeValue(reply), BoardId);
  EXPECT_FALSE(ReplyIntact(reply));
  EXPECT_EQ(r[12] & 0x0F, 0x9) << "a checksum byte, of another kind";
  const Bytes block = Send(FrameCommand::kBlockRead, 1);
  ASSERT_EQ(block.size(), kBlockReplySize);
  // The option affects single replies only: a block reply still passes its check.
  EXPECT_TRUE(BlockReplyIntact(std::span<const std::uint8_t, kBlockReplySize>(block.data(), kBlockReplySize)));
}

// A late reply is held and reaches the PC while it sends its next request,
// before that request's own reply; a server may take it to send on its clock.
TEST_F(SimBoardTest, ALateReplyComesWithTheNextRequest) {
  board.SetFaults({.onceFault = ReplyFault::kLate, .onceAddress = 26});
  EXPECT_TRUE(Send(FrameCommand::kRead, 26).empty()) << "not in time";
  const Bytes next = Send(FrameCommand::kRead, 27);
  ASSERT_EQ(next.size(), 2 * kFrameSize);
  EXPECT_EQ(next[2], EncodeFrame(FrameCommand::kRead, 26, 0)[2]) << "Reg26's reply first";
  EXPECT_EQ(next[kFrameSize + 2], EncodeFrame(FrameCommand::kRead, 27, 0)[2]);

  board.SetFaults({.lateRate = 1.0, .lateMs = 70});
  EXPECT_TRUE(Send(FrameCommand::kRead, 255).empty());
  const std::vector<sim::LateReply> taken = board.TakeLateReplies();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].late, std::chrono::milliseconds(70));
  EXPECT_EQ(taken[0].bytes.size(), kFrameSize);
  board.SetFaults({});
  EXPECT_EQ(Send(FrameCommand::kRead, 255).size(), kFrameSize) << "a reply taken is not let out again";
  EXPECT_EQ(board.faultTally().late, 2u);
}

// A stale buffer answers with the reply before; identification runs damage
// two replies alike, outside the value; a block's last byte is what it is set to.
TEST_F(SimBoardTest, StaleRepliesIdentificationRunsAndBlockLastBytes) {
  const Bytes reg5 = Send(FrameCommand::kRead, 5);
  board.SetFaults({.staleRate = 1.0});
  EXPECT_EQ(Send(FrameCommand::kRead, 6), reg5) << "Reg5's reply again";

  board.SetFaults({.idRunRate = 1.0, .seed = 4});
  const Bytes first = Send(FrameCommand::kRead, 255), second = Send(FrameCommand::kRead, 255);
  EXPECT_EQ(first, second) << "damaged alike";
  const std::span<const std::uint8_t, kFrameSize> reply(first.data(), kFrameSize);
  EXPECT_FALSE(ReplyIntact(reply) && ReplyAnswers(reply, EncodeFrame(FrameCommand::kRead, 255, 0)));
  EXPECT_EQ(DecodeValue(reply), BoardId) << "the value still decodes right";

  for (const std::uint8_t last : {std::uint8_t{0x29}, std::uint8_t{0x00}}) {
    board.SetFaults({.blockLastByte = sim::BlockLastByte::kConstant, .blockLastValue = last});
    const Bytes block = Send(FrameCommand::kBlockRead, kBlockReadAddress);
    ASSERT_EQ(block.size(), kBlockReplySize);
    EXPECT_EQ(block.back(), last);
  }
}

TEST_F(SimBoardTest, DropRateIsSeededAndRoughlyHonoured) {
  auto pattern = [&](std::uint32_t seed) {
    board.SetFaults({.dropRate = 0.5, .seed = seed});
    std::vector<bool> answered;
    for (int i = 0; i < 200; ++i) answered.push_back(!Send(FrameCommand::kRead, 255).empty());
    return answered;
  };
  const auto a = pattern(42);
  EXPECT_EQ(a, pattern(42)) << "same seed, same faults";
  const auto count = std::count(a.begin(), a.end(), true);
  // About 100 of the 200 reads should be answered. The limits lie more than five standard
  // deviations away, so they catch a wrong rate without depending on the particular seed.
  EXPECT_GT(count, 60);
  EXPECT_LT(count, 140);
  EXPECT_NE(a, pattern(43));
}

// ---- Loopback doubles ---------------------------------------------------------

class LoopbackTest : public ::testing::Test {
 protected:
  LoopbackTest() {
    port.SetEventLog(&log);
    port.BindDeviceList(&devices);
  }
  bool Open() { return port.Open(kLoopbackPath, &error); }
  // The result tells whether the port took the bytes, not what the board answered; a reply waits
  // in the port until it is read or purged.
  bool SendFrame(FrameCommand c, unsigned address, std::uint32_t value = 0) {
    const BoardFrame f = EncodeFrame(c, address, value);
    return port.Write(f.data(), f.size());
  }

  // Declared before the port and the pauser, which are built on it. It runs with the default
  // options, noise included, so the tests here check the identification, which reads exact, or the
  // speed taken directly from the board.
  SimBoard board;
  PortEventLog log;
  SimDeviceList devices;
  LoopbackPort port{board};
  RecordingPauser pauser{&log, &board};
  PortError error;
};

TEST_F(LoopbackTest, WriteFeedsTheBoardAndReadReturnsItsReply) {
  ASSERT_TRUE(Open());
  EXPECT_TRUE(port.IsUsable());
  ASSERT_TRUE(SendFrame(FrameCommand::kRead, 255));
  std::array<std::uint8_t, 20> buf{};
  EXPECT_EQ(port.Read(buf.data(), 5), 5) << "part of the reply";
  EXPECT_EQ(port.Read(buf.data() + 5, 20), 8) << "the rest: a short count, no waiting";
  // An empty queue on an open port reads as 0, which callers can tell from the -1 of a closed or
  // unplugged one.
  EXPECT_EQ(port.Read(buf.data(), 13), 0);
  EXPECT_EQ(DecodeValue(std::span<const std::uint8_t, kFrameSize>(buf.data(), kFrameSize)), BoardId);

  ASSERT_TRUE(SendFrame(FrameCommand::kRead, 255));
  port.Purge();
  EXPECT_EQ(port.Read(buf.data(), 13), 0) << "purged";
}

TEST_F(LoopbackTest, ClosedPortFails) {
  std::uint8_t b = 0;
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Write(&b, 1));
  EXPECT_EQ(port.Read(&b, 1), -1);
  EXPECT_FALSE(port.Open("/dev/ttyUSB9", &error));
  EXPECT_EQ(error.kind, PortError::Kind::kNotFound);
}

TEST_F(LoopbackTest, UnplugKillsTheOpenPortAndReplugNeedsANewOpen) {
  ASSERT_TRUE(Open());
  unsigned count = 0;
  // The list has to be created again after each plug change before its count is looked at. It is
  // bound to the port, so unplugging the port also removes the entry.
  ASSERT_TRUE(devices.CreateList(count));
  ASSERT_EQ(count, 1u);
  std::string text;
  ASSERT_TRUE(devices.Description(0, text));
  EXPECT_EQ(text, kBridgeDescription);
  ASSERT_TRUE(devices.PortPath(0, text));
  EXPECT_EQ(text, kLoopbackPath);

  port.Unplug();
  std::uint8_t b = 0;
  EXPECT_FALSE(port.IsUsable());
  EXPECT_EQ(port.Read(&b, 1), -1);
  EXPECT_FALSE(SendFrame(FrameCommand::kRead, 255));
  EXPECT_FALSE(Open());
  EXPECT_EQ(error.kind, PortError::Kind::kNotFound);
  ASSERT_TRUE(devices.CreateList(count));
  EXPECT_EQ(count, 0u);

  port.Replug();
  EXPECT_FALSE(port.IsUsable()) << "the handle from before the unplug stays dead";
  ASSERT_TRUE(devices.CreateList(count));
  EXPECT_EQ(count, 1u);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(SendFrame(FrameCommand::kRead, 255));
  // Exactly one reply is queued: the request sent while unplugged left nothing behind for the new
  // connection.
  EXPECT_EQ(port.queued(), kFrameSize);
}

TEST_F(LoopbackTest, InjectedOpenAndWriteFailures) {
  port.SetOpenFailure(PortError::Kind::kBusy);
  EXPECT_FALSE(Open());
  EXPECT_EQ(error.kind, PortError::Kind::kBusy);
  port.SetOpenFailure(PortError::Kind::kNone);
  ASSERT_TRUE(Open());
  port.SetWriteFails(true);
  EXPECT_FALSE(SendFrame(FrameCommand::kRead, 255));
  // A failing write is not an unplug: the port remains usable, so the two kinds of failure can be
  // tested apart.
  EXPECT_TRUE(port.IsUsable());
}

TEST_F(LoopbackTest, LogInterleavesFramesAndPausesAndPausesMoveBoardTime) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(SendFrame(FrameCommand::kWrite, 30, Di(500)));
  // The pauser writes to the same log as the port, which fixes the order of frames and pauses, and
  // it also advances the board. The motor therefore speeds up during the second pause, after the
  // run bit has been sent.
  pauser.Pause(1);
  ASSERT_TRUE(SendFrame(FrameCommand::kWrite, 27, kRunBit));
  pauser.Pause(2000);

  const BoardFrame w30 = EncodeFrame(FrameCommand::kWrite, 30, Di(500));
  const BoardFrame w27 = EncodeFrame(FrameCommand::kWrite, 27, kRunBit);
  const PortEventLog expected = {PortEvent::Frame({w30.begin(), w30.end()}), PortEvent::Pause(1),
                                 PortEvent::Frame({w27.begin(), w27.end()}), PortEvent::Pause(2000)};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(pauser.pauses(), (std::vector<int>{1, 2000}));
  EXPECT_EQ(pauser.totalMs(), 2001);
  EXPECT_GT(board.MotorSpeedRpm(), 0.0) << "2 s of board time passed";
}

}  // namespace
