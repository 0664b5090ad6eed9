// The board frame: 13 bytes carrying a command, an 8-bit address and a 32-bit
// value, one nibble per byte in the high half with a tag in the low half, and
// an XOR checksum. Block replies carry eleven 16-bit words in 49 bytes.
//
// Pure, allocation-free functions on caller buffers. Decoding never verifies:
// a short reply arrives with its missing bytes zeroed and decodes its missing
// nibbles as 0. The Intact checks tell a reply whose layout came through from
// one that was damaged on the way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace motavik {

enum class FrameCommand : std::uint8_t {
  kWrite = 0x11,
  kRead = 0x21,
  kBlockRead = 0x31,
  kWriteLive = 0x41,
  kReadLive = 0x51,
};

inline constexpr std::size_t kFrameSize = 13;
inline constexpr std::size_t kBlockReplySize = 49;
inline constexpr std::size_t kBlockWordCount = 11;
inline constexpr std::uint8_t kFrameSync = 0x55;
/// Address field of the block read request.
inline constexpr unsigned kBlockReadAddress = 1;

using BoardFrame = std::array<std::uint8_t, kFrameSize>;

/// Builds a request frame into out[0..12]. Only the low 8 bits of the address
/// are sent; reads pass value 0.
void EncodeFrame(std::uint8_t command, unsigned address, std::uint32_t value,
                 std::span<std::uint8_t, kFrameSize> out);

inline BoardFrame EncodeFrame(FrameCommand command, unsigned address, std::uint32_t value) {
  BoardFrame f{};
  EncodeFrame(static_cast<std::uint8_t>(command), address, value, f);
  return f;
}

/// The value of a read reply: the high nibbles of bytes 4..11, byte 4 lowest.
std::uint32_t DecodeValue(std::span<const std::uint8_t, kFrameSize> reply);

/// The eleven words of a block reply: word k from the high nibbles of bytes
/// 4+4k..7+4k, least significant first.
void DecodeBlock(std::span<const std::uint8_t, kBlockReplySize> reply,
                 std::span<std::uint16_t, kBlockWordCount> words);

/// The checksum byte of a frame: high nibble of XOR(bytes 1..11), tag 9.
std::uint8_t FrameChecksum(std::span<const std::uint8_t, kFrameSize> frame);

/// Whether a 13-byte reply came through whole: the sync byte, the tags of
/// the address, value and checksum bytes, and the checksum. Exactly the
/// frames EncodeFrame makes pass.
bool ReplyIntact(std::span<const std::uint8_t, kFrameSize> reply);

/// Whether a reply answers `request`: the board echoes the request's sync,
/// command and address bytes (bytes 0..3) in the reply's, for 13-byte and
/// block replies alike; a reply carrying another command or address answers
/// another request (a late or stale one).
bool ReplyAnswers(std::span<const std::uint8_t> reply, const BoardFrame& request);

/// Whether every word byte of a block reply (bytes 4..47) carries its tag.
/// The header and the last byte are not checked here.
bool BlockReplyIntact(std::span<const std::uint8_t, kBlockReplySize> reply);

/// The checksum a block reply's last byte carries by the rule of the 13-byte
/// frames: the high nibble of XOR(bytes 1..47), tag 9. Boards are not bound
/// to send it; the link learns whether a board does.
std::uint8_t BlockChecksum(std::span<const std::uint8_t, kBlockReplySize> reply);

}  // namespace motavik
