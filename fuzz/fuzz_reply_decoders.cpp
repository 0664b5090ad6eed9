// Feeds arbitrary bytes to the reply decoders and the reply checks as a read
// reply and as a block reply, the way a short or corrupted reply from the
// board would reach them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/frame_codec.h"

namespace {

using motavik::kBlockReplySize;
using motavik::kBlockWordCount;
using motavik::kFrameSize;

// A read reply passes its check exactly when it is the frame EncodeFrame
// makes of its own command byte, address and value.
void CheckReadReply(const std::uint8_t (&reply)[kFrameSize]) {
  const std::span<const std::uint8_t, kFrameSize> view(reply);
  const std::uint32_t v = motavik::DecodeValue(view);
  // A value decoded from a reply survives a round trip through a request.
  if (motavik::DecodeValue(motavik::EncodeFrame(motavik::FrameCommand::kWrite, 0, v)) != v) __builtin_trap();

  const unsigned address = static_cast<unsigned>((reply[2] >> 4) | (reply[3] & 0xF0));
  std::uint8_t again[kFrameSize];
  motavik::EncodeFrame(reply[1], address, v, std::span<std::uint8_t, kFrameSize>(again));
  const bool encoded = std::memcmp(again, reply, kFrameSize) == 0;
  if (motavik::ReplyIntact(view) != encoded) __builtin_trap();
  if (!motavik::ReplyIntact(std::span<const std::uint8_t, kFrameSize>(again))) __builtin_trap();
}

// A block reply passes its check exactly when each word byte is the one its
// decoded word makes: the value nibble high, the tag 7 low.
void CheckBlockReply(const std::uint8_t (&block)[kBlockReplySize]) {
  std::uint16_t words[kBlockWordCount];
  motavik::DecodeBlock(std::span<const std::uint8_t, kBlockReplySize>(block),
                       std::span<std::uint16_t, kBlockWordCount>(words));
  bool encoded = true;
  for (std::size_t k = 0; k < kBlockWordCount; ++k)
    for (unsigned j = 0; j < 4; ++j) {
      const auto byte = static_cast<std::uint8_t>((((words[k] >> (4 * j)) & 0x0F) << 4) | 0x07);
      encoded = encoded && block[4 + 4 * k + j] == byte;
    }
  if (motavik::BlockReplyIntact(std::span<const std::uint8_t, kBlockReplySize>(block)) != encoded) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t reply[kFrameSize] = {};
  std::memcpy(reply, data, size < sizeof reply ? size : sizeof reply);
  CheckReadReply(reply);

  std::uint8_t block[kBlockReplySize] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  CheckBlockReply(block);
  return 0;
}
