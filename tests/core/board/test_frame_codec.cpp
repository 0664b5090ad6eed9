#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "board/frame_codec.h"

using namespace motavik;

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  // Two digits, a space and the terminating null fill the four bytes exactly.
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%.2X ", b);
    s += buf;
  }
  // Drops the trailing space; the guard matters because pop_back on an empty string is undefined.
  if (!s.empty()) s.pop_back();
  return s;
}

struct EncodeCase {
  FrameCommand command;
  unsigned address;
  std::uint32_t value;
  const char* bytes;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << "command 0x" << std::hex << static_cast<unsigned>(c.command) << " to address " << std::dec << c.address
      << " of 0x" << std::hex << c.value << std::dec;
}

class EncodeVectors : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeVectors, MatchesWorkedExample) {
  const auto& c = GetParam();
  EXPECT_EQ(Hex(EncodeFrame(c.command, c.address, c.value)), c.bytes);
}

// In the first case 0x1FE goes out as E7 F7 17 and five 07 bytes. The checksum nibble is the XOR
// of the high nibbles after the sync byte: 1^5^0^E^F^1 = 4, which with tag 9 gives 49.
INSTANTIATE_TEST_SUITE_P(
    Frames, EncodeVectors,
    ::testing::Values(
        EncodeCase{FrameCommand::kWrite, 5, 0x1FE, "55 11 53 03 E7 F7 17 07 07 07 07 07 49"},
        EncodeCase{FrameCommand::kWrite, 42, 2, "55 11 A3 23 27 07 07 07 07 07 07 07 B9"},
        EncodeCase{FrameCommand::kRead, 41, 0, "55 21 93 23 07 07 07 07 07 07 07 07 99"},
        EncodeCase{FrameCommand::kRead, 255, 0, "55 21 F3 F3 07 07 07 07 07 07 07 07 29"},
        EncodeCase{FrameCommand::kBlockRead, 1, 0, "55 31 13 03 07 07 07 07 07 07 07 07 29"},
        EncodeCase{FrameCommand::kWriteLive, 5, 0x1FE, "55 41 53 03 E7 F7 17 07 07 07 07 07 19"},
        EncodeCase{FrameCommand::kReadLive, 29, 0, "55 51 D3 13 07 07 07 07 07 07 07 07 99"},
        // Bit 31 travels whole; an address above 255 is cut to its low byte.
        EncodeCase{FrameCommand::kWrite, 0x105, 0x80000000u, "55 11 53 03 07 07 07 07 07 07 07 87 C9"}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) {
      // Test names must be unique and may hold no spaces or punctuation; the index keeps two cases
      // with equal command and address apart.
      return "Command" + std::to_string(static_cast<int>(info.param.command)) + "Address" +
             std::to_string(info.param.address) + "Case" + std::to_string(info.index);
    });

TEST(FrameCodec, EveryFrameEndsInChecksumTagNine) {
  // Steps of 17 give 0x00, 0x11 up to 0xFF, so both address nibbles take each value from 0 to F.
  for (unsigned a = 0; a < 256; a += 17)
    for (std::uint32_t v : {0u, 1u, 0xFFFFFFFFu, 0x12345678u})
      EXPECT_EQ(EncodeFrame(FrameCommand::kWrite, a, v)[12] & 0x0F, 9);
}

TEST(FrameCodec, DecodeValueCases) {
  BoardFrame reply{};
  EXPECT_EQ(DecodeValue(reply), 0u);  // nothing arrived

  // Only bytes 4 to 11 count: nibbles 1, C, 4, 6, lowest first, make 0x64C1, whatever the header
  // and last byte hold.
  const std::uint8_t id[13] = {0xAA, 0xBB, 0xCC, 0xDD, 0x17, 0xC7, 0x47, 0x67,
                               0x07, 0x07, 0x07, 0x07, 0xEE};
  EXPECT_EQ(DecodeValue(std::span<const std::uint8_t, 13>(id)), 0x64C1u);

  // The value of a request survives encoding and decoding.
  for (std::uint32_t v : {0x1FEu, 0xFFFFFFFFu, 0x80000001u, 0x0u})
    EXPECT_EQ(DecodeValue(EncodeFrame(FrameCommand::kWrite, 5, v)), v);

  // A short reply: the bytes that did not arrive are 0, so their nibbles are 0.
  BoardFrame shortReply{};
  const auto full = EncodeFrame(FrameCommand::kRead, 0, 0xFFFFFFFF);
  // Six bytes cover the header and two value nibbles, hence 0xFF.
  for (int i = 0; i < 6; ++i) shortReply[i] = full[i];
  EXPECT_EQ(DecodeValue(shortReply), 0xFFu);
}

TEST(FrameCodec, DecodeBlockLayout) {
  std::uint8_t reply[kBlockReplySize] = {};
  reply[4] = 0x1A;
  reply[5] = 0x2B;
  reply[6] = 0x3C;
  reply[7] = 0x4D;
  // Word 10 all ones, in bytes 44..47.
  for (int i = 44; i < 48; ++i) reply[i] = 0xF7;
  std::uint16_t words[kBlockWordCount] = {};
  DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(reply),
              std::span<std::uint16_t, kBlockWordCount>(words));
  // Word k starts at byte 4 + 4k, lowest nibble first; the low halves A to D are ignored.
  EXPECT_EQ(words[0], 0x4321);
  for (int k = 1; k < 10; ++k) EXPECT_EQ(words[k], 0) << k;
  EXPECT_EQ(words[10], 0xFFFF);
}

// ---- Reply checks ----------------------------------------------------------------

struct ReplyDamage {
  const char* name;
  std::size_t byte;
  std::uint8_t flip;  // XORed into the byte
  bool intact;
};

// Each row breaks one rule alone. Flipping 0x40 in byte 9 turns 07 into 47: the tag still holds,
// so only the checksum can catch it.
const ReplyDamage kReplyDamages[] = {
    {"none", 0, 0x00, true},
    {"sync byte", 0, 0x01, false},
    {"address tag, low byte", 2, 0x01, false},
    {"address tag, high byte", 3, 0x08, false},
    {"value tag", 7, 0x02, false},
    {"value nibble (the checksum no longer fits)", 9, 0x40, false},
    {"command byte (the checksum no longer fits)", 1, 0x10, false},
    {"checksum nibble", 12, 0x80, false},
    {"checksum tag", 12, 0x01, false},
};

TEST(ReplyCheck, AReplyPassesOnlyAsEncoded) {
  const BoardFrame reply = EncodeFrame(FrameCommand::kRead, 255, 0x64C1);
  for (const ReplyDamage& d : kReplyDamages) {
    // A fresh copy per row keeps damage from adding up.
    BoardFrame damaged = reply;
    damaged[d.byte] ^= d.flip;
    EXPECT_EQ(ReplyIntact(damaged), d.intact) << d.name << ": " << Hex(damaged);
  }
  // Which request it answers is not the check's business: any frame as
  // encoded passes, whatever its command and address.
  for (std::uint8_t command : {0x00, 0x21, 0x51, 0xFF})
    for (unsigned address : {0u, 37u, 255u}) {
      BoardFrame f{};
      EncodeFrame(command, address, 0xA5A5A5A5u, f);
      EXPECT_TRUE(ReplyIntact(f)) << Hex(f);
    }
  EXPECT_FALSE(ReplyIntact(BoardFrame{})) << "nothing arrived";
}

TEST(ReplyCheck, ABlockReplyPassesWhenEveryWordByteCarriesItsTag) {
  std::array<std::uint8_t, kBlockReplySize> reply{};
  reply.fill(0x07);  // header and last byte are not checked: any will do
  reply[0] = 0x00;
  reply[48] = 0xFF;
  // High nibbles vary with the index, byte 25 being 0x97, so passing depends on the tag alone.
  for (std::size_t i = 4; i < 48; ++i) reply[i] = static_cast<std::uint8_t>((i << 4) | 0x07);
  EXPECT_TRUE(BlockReplyIntact(reply));
  for (const std::size_t byte : {std::size_t{4}, std::size_t{25}, std::size_t{47}}) {
    auto damaged = reply;
    damaged[byte] ^= 0x04;
    EXPECT_FALSE(BlockReplyIntact(damaged)) << "word byte " << byte;
  }
}

}  // namespace
