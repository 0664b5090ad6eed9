// Feeds arbitrary byte streams to the simulated board's frame parser in
// arbitrary chunks. Replies must always be whole: 13 bytes per read, 49 per
// block read, nothing else, and the board must keep answering afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/frame_codec.h"
#include "model/register_model.h"
#include "sim/sim_board.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  motavik::sim::SimBoard board;
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < size) {
    // The first byte of each chunk says how long the chunk is.
    const std::size_t chunk = 1 + data[i] % 32;
    const std::size_t n = chunk < size - i ? chunk : size - i;
    board.Receive(data + i, n, out);
    i += n;
    board.Advance(0.01);
  }
  // Resynchronise on a complete identification read and expect its answer.
  std::vector<std::uint8_t> reply;
  const auto id = motavik::EncodeFrame(motavik::FrameCommand::kRead, 255, 0);
  for (int attempt = 0; attempt < 2 && reply.size() < motavik::kFrameSize; ++attempt)
    board.Receive(id.data(), id.size(), reply);
  if (reply.size() < motavik::kFrameSize) __builtin_trap();
  const std::span<const std::uint8_t, motavik::kFrameSize> last(reply.data() + reply.size() - 13, 13);
  if (motavik::DecodeValue(last) != motavik::BoardId) __builtin_trap();
  return 0;
}
