// Frame codec cost per frame.
#include <benchmark/benchmark.h>

#include "board/frame_codec.h"

namespace {

void BM_EncodeFrame(benchmark::State& state) {
  // Counting up gives each pass a new input, so the encoding cannot be done once ahead of the
  // loop; 0x1FF to 0x200 carries into the next byte.
  std::uint32_t value = 0x1FE;
  for (auto _ : state) {
    auto f = motavik::EncodeFrame(motavik::FrameCommand::kWriteLive, 21, value++);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_EncodeFrame);

void BM_DecodeValue(benchmark::State& state) {
  auto f = motavik::EncodeFrame(motavik::FrameCommand::kRead, 255, 0x64C1);
  for (auto _ : state) {
    // Flips one bit back and forth, so the decoder's input changes between passes.
    f[4] ^= 0x10;
    benchmark::DoNotOptimize(motavik::DecodeValue(f));
  }
}
BENCHMARK(BM_DecodeValue);

void BM_DecodeBlock(benchmark::State& state) {
  std::array<std::uint8_t, motavik::kBlockReplySize> reply{};
  // The cast keeps the low byte: i = 7 would give 266, stored as 10.
  for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 37 + 7);
  std::array<std::uint16_t, motavik::kBlockWordCount> words{};
  for (auto _ : state) {
    reply[5] ^= 0x10;
    motavik::DecodeBlock(reply, words);
    benchmark::DoNotOptimize(words);
  }
}
BENCHMARK(BM_DecodeBlock);

}  // namespace
