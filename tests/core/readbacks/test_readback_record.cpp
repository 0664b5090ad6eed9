#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "model/field_catalogue.h"
#include "readbacks/readback_record.h"
#include "model/register_model.h"

using namespace motavik;
using namespace std::chrono;

namespace {

/// 2026-12-16T13:05:07.123Z
constexpr system_clock::time_point kSampleTime{milliseconds{1797426307123}};

/// A readback word whose ten data bits are `data`.
constexpr std::int32_t Word(std::int32_t data) { return data << 1; }

Config ImageWith(std::uint32_t sr, std::uint32_t mit) {
  Config c{};
  for (int r = 0; r < kRegisterCount; ++r) c[r] = RegisterDefaults[r];
  FieldByName("SR").Set(c, sr);
  FieldByName("MIT").Set(c, mit);
  return c;
}

BoardWords SampleWords() {
  BoardWords w{};
  const std::int32_t slots[kBoardWordsCompared] = {0x0000,     Word(1000), Word(512), Word(250),
                                                   Word(700),  Word(512),  Word(1023), Word(20),
                                                   0x4000,     0x0000,     0x4000};
  for (int k = 0; k < kBoardWordsCompared; ++k) w[k] = slots[k];
  w[slot::kLatched43] = 0x7777;  // latched copies are not part of a record
  return w;
}

TEST(ReadbackRecord, HeaderNamesEveryColumnOnce) {
  EXPECT_EQ(ReadbackCsvHeader(),
            "time,word32,word33,word34,word35,word36,word37,word38,word39,word40,word41,word43,"
            "speed_rpm,current_A,voltage_V,temperature_deg,demand_pct,duty_pct,phase_advance_deg,"
            "pole_pairs,rshunt_mohm");
}

struct RowCase {
  const char* name;
  std::int32_t npp;
  std::int32_t rShunt;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const RowCase& c) { return os << c.name; }

class ReadbackRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ReadbackRow, FormatsEveryCell) {
  const RowCase& c = GetParam();
  const ReadbackRecord r = MakeReadbackRecord(kSampleTime, SampleWords(), ImageWith(1, 2), c.npp, c.rShunt);
  const std::string row = ReadbackCsvRow(r);
  EXPECT_EQ(row, c.expected);
  // As many cells as the header names.
  const std::string header = ReadbackCsvHeader();
  EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(header.begin(), header.end(), ','));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadbackRow,
    ::testing::Values(
        RowCase{"all_values_available", 4, 10,
                "2026-12-16T13:05:07.123Z,0x0000,0x07D0,0x0400,0x01F4,0x0578,0x0400,0x07FE,0x0028,"
                "0x4000,0x0000,0x4000,3000.0,9.009,13.2000,52.000,50.05,100.00,14.0,4,10"},
        // Only the low byte of Npp counts; a count of 0 and a resistor of 0
        // leave the speed and current cells empty instead of dividing by zero.
        RowCase{"no_pole_pairs_no_resistor", 0x0100, 0,
                "2026-12-16T13:05:07.123Z,0x0000,0x07D0,0x0400,0x01F4,0x0578,0x0400,0x07FE,0x0028,"
                "0x4000,0x0000,0x4000,,,13.2000,52.000,50.05,100.00,14.0,0,0"},
        RowCase{"pole_pairs_from_the_low_byte", 0x0102, 5,
                "2026-12-16T13:05:07.123Z,0x0000,0x07D0,0x0400,0x01F4,0x0578,0x0400,0x07FE,0x0028,"
                "0x4000,0x0000,0x4000,6000.0,18.018,13.2000,52.000,50.05,100.00,14.0,2,5"}),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(ReadbackRecord, TimestampsAreUtcWithMilliseconds) {
  struct Case {
    std::int64_t msSinceEpoch;
    const char* expected;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1797426307123, "2026-12-16T13:05:07.123Z"},
      {951782400999, "2000-02-29T00:00:00.999Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {-86'400'000, "1969-12-31T00:00:00.000Z"},
      {-2'208'988'800'000, "1900-01-01T00:00:00.000Z"},
      {-2'203'891'200'001, "1900-02-28T23:59:59.999Z"},  // 1900 had no 29 February
      {3'981'398'399'999, "2096-02-29T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatIsoTimestampUtc(system_clock::time_point{milliseconds{c.msSinceEpoch}}), c.expected)
        << c.msSinceEpoch;
  }
  // Sub-millisecond parts are cut, not rounded.
  EXPECT_EQ(FormatIsoTimestampUtc(system_clock::time_point{microseconds{1999}}), "1970-01-01T00:00:00.001Z");
}

}  // namespace
