// Feeds arbitrary bytes to the reply decoders as a read reply and as a block
// reply, the way a short or corrupted reply from the board would reach them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/frame_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t reply[motavik::kFrameSize] = {};
  std::memcpy(reply, data, size < sizeof reply ? size : sizeof reply);
  const std::uint32_t v = motavik::DecodeValue(std::span<const std::uint8_t, motavik::kFrameSize>(reply));
  // A value decoded from a reply survives a round trip through a request.
  if (motavik::DecodeValue(motavik::EncodeFrame(motavik::FrameCommand::kWrite, 0, v)) != v) __builtin_trap();

  std::uint8_t block[motavik::kBlockReplySize] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  std::uint16_t words[motavik::kBlockWordCount];
  motavik::DecodeBlock(std::span<const std::uint8_t, motavik::kBlockReplySize>(block),
                       std::span<std::uint16_t, motavik::kBlockWordCount>(words));
  return 0;
}
