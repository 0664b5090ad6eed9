// The deadlines of one read: the total time-out, the bound on the first
// byte, the interval after the last bytes, on time points given by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board/read_deadlines.h"

using namespace motavik;
using namespace std::chrono_literals;

namespace {

struct DeadlineCase {
  const char* name;
  std::chrono::milliseconds firstByte;
  std::vector<std::chrono::milliseconds> bytesAt;  // from the read's start
  std::chrono::milliseconds now;
  std::chrono::milliseconds left;
};

void PrintTo(const DeadlineCase& c, std::ostream* os) { *os << c.name; }

// A 13-byte read at the link's time-outs: 50 ms a byte + 250 ms = 900 ms in
// all, 100 ms between two bytes.
const DeadlineCase kDeadlineCases[] = {
    {"NothingYetWaitsForTheTotal", 900ms, {}, 0ms, 900ms},
    {"NothingYetWaitsForTheFirstByteBound", 30ms, {}, 10ms, 20ms},
    {"AFirstByteBoundBeyondTheTotalIsTheTotal", 5000ms, {}, 0ms, 900ms},
    {"NoFirstByteByItsBoundIsOver", 30ms, {}, 30ms, 0ms},
    {"NoByteByTheTotalIsOver", 900ms, {}, 950ms, 0ms},
    {"AByteBringsTheIntervalInPlaceOfTheBound", 30ms, {25ms}, 25ms, 100ms},
    {"TheIntervalCountsFromTheLastBytes", 900ms, {25ms, 100ms}, 150ms, 50ms},
    {"TheIntervalPassedIsOver", 900ms, {25ms}, 125ms, 0ms},
    {"TheTotalCutsTheInterval", 900ms, {850ms}, 850ms, 50ms},
    {"TheTotalPassedIsOverWhateverCame", 900ms, {899ms}, 900ms, 0ms},
};

class ReadDeadlineCases : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(ReadDeadlineCases, WaitLeft) {
  const DeadlineCase& c = GetParam();
  const ReadDeadlines::Clock::time_point start{};
  ReadDeadlines deadlines(PortSettings{}, 13, c.firstByte, start);
  for (const std::chrono::milliseconds at : c.bytesAt) deadlines.BytesCame(start + at);
  EXPECT_EQ(deadlines.WaitLeft(start + c.now), std::chrono::nanoseconds(c.left));
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadDeadlineCases, ::testing::ValuesIn(kDeadlineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
