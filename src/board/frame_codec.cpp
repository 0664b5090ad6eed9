#include "board/frame_codec.h"

namespace motavik {

namespace {
constexpr std::uint8_t kAddressTag = 0x3;
constexpr std::uint8_t kValueTag = 0x7;
constexpr std::uint8_t kChecksumTag = 0x9;

constexpr std::uint32_t HighNibble(std::uint8_t b) { return b >> 4; }
constexpr bool Tagged(std::uint8_t b, std::uint8_t tag) { return (b & 0x0F) == tag; }

constexpr std::size_t kFirstValueByte = 4;
constexpr std::size_t kLastValueByte = 11;
constexpr std::size_t kChecksumByte = 12;
constexpr std::size_t kLastBlockWordByte = kFirstValueByte + 4 * kBlockWordCount - 1;  // 47
}  // namespace

std::uint8_t FrameChecksum(std::span<const std::uint8_t, kFrameSize> frame) {
  std::uint8_t c = 0;
  for (std::size_t i = 1; i <= 11; ++i) c ^= frame[i];
  // The XOR's low nibble is dropped, so tags are left to ReplyIntact. A read of address 0 with
  // value 0 XORs to 0x21 and gives 0x29.
  return static_cast<std::uint8_t>((c & 0xF0) + kChecksumTag);
}

void EncodeFrame(std::uint8_t command, unsigned address, std::uint32_t value,
                 std::span<std::uint8_t, kFrameSize> out) {
  out[0] = kFrameSync;
  out[1] = command;
  // Low address nibble first: 0x1D becomes 0xD3, then 0x13.
  out[2] = static_cast<std::uint8_t>(((address & 0x0F) << 4) + kAddressTag);
  out[3] = static_cast<std::uint8_t>((address & 0xF0) + kAddressTag);
  // Least significant nibble first: 0x12345678 puts 0x87 in byte 4 and 0x17 in byte 11.
  for (unsigned k = 0; k < 8; ++k)
    out[4 + k] = static_cast<std::uint8_t>((((value >> (4 * k)) & 0x0F) << 4) + kValueTag);
  // Must come last, as it reads bytes 1 to 11.
  out[12] = FrameChecksum(out);
}

bool ReplyIntact(std::span<const std::uint8_t, kFrameSize> reply) {
  if (reply[0] != kFrameSync || !Tagged(reply[2], kAddressTag) || !Tagged(reply[3], kAddressTag)) return false;
  for (std::size_t i = kFirstValueByte; i <= kLastValueByte; ++i)
    if (!Tagged(reply[i], kValueTag)) return false;
  return reply[kChecksumByte] == FrameChecksum(reply);
}

bool ReplyAnswers(std::span<const std::uint8_t> reply, const BoardFrame& request) {
  constexpr std::size_t kHeader = 4;  // sync, command, address low, address high
  if (reply.size() < kHeader) return false;
  for (std::size_t i = 0; i < kHeader; ++i)
    if (reply[i] != request[i]) return false;
  return true;
}

std::uint8_t BlockChecksum(std::span<const std::uint8_t, kBlockReplySize> reply) {
  std::uint8_t c = 0;
  for (std::size_t i = 1; i <= kLastBlockWordByte; ++i) c ^= reply[i];
  return static_cast<std::uint8_t>((c & 0xF0) + kChecksumTag);
}

bool BlockReplyIntact(std::span<const std::uint8_t, kBlockReplySize> reply) {
  for (std::size_t i = kFirstValueByte; i <= kLastBlockWordByte; ++i)
    if (!Tagged(reply[i], kValueTag)) return false;
  return true;
}

std::uint32_t DecodeValue(std::span<const std::uint8_t, kFrameSize> reply) {
  std::uint32_t v = 0;
  for (unsigned k = 0; k < 8; ++k) v |= HighNibble(reply[4 + k]) << (4 * k);
  return v;
}

void DecodeBlock(std::span<const std::uint8_t, kBlockReplySize> reply,
                 std::span<std::uint16_t, kBlockWordCount> words) {
  for (std::size_t k = 0; k < kBlockWordCount; ++k) {
    std::uint32_t w = 0;
    // Word 0 starts at byte 4 and word 10 ends at byte 47, so the last byte is never read.
    for (unsigned j = 0; j < 4; ++j) w |= HighNibble(reply[4 + 4 * k + j]) << (4 * j);
    words[k] = static_cast<std::uint16_t>(w);
  }
}

}  // namespace motavik
