// Reading recordings back: the rows the recording writes come back as they
// were; foreign, malformed and cut files, and numbers and times no recording
// can hold, say which line is wrong.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "files/recording_reader.h"

using namespace motavik;
using namespace std::chrono;

namespace {

constexpr system_clock::time_point kStart{seconds{1797426307}};

ReadbackRecord Row(int n) {
  ReadbackRecord r;
  r.time = kStart + milliseconds{333 * n};
  for (std::size_t k = 0; k < r.words.size(); ++k) r.words[k] = static_cast<std::int32_t>(0x100 * k + n);
  r.values[Readback::kSpeed] = 3000.5 + n;
  r.values[Readback::kCurrent] = n % 3 == 0 ? std::nullopt : std::optional<double>(0.125);
  r.values[Readback::kVoltage] = 12.0384;
  r.values[Readback::kTemperature] = 25.25;
  r.values[Readback::kDemand] = 50.05;
  r.values[Readback::kDuty] = 49.95;
  r.values[Readback::kPhaseAdvance] = 14.7;
  r.npp = 4;
  r.rShunt = 10;
  return r;
}

std::string Recording(int rows) {
  std::string text = ReadbackCsvHeader() + "\n";
  for (int n = 0; n < rows; ++n) text += ReadbackCsvRow(Row(n)) + "\n";
  return text;
}

TEST(RecordingReader, ReadsBackWhatTheRecordingWrote) {
  const RecordingRead read = ParseRecording(Recording(50));
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.records.size(), 50u);
  EXPECT_TRUE(read.note.empty());
  for (int n = 0; n < 50; ++n) {
    const ReadbackRecord& r = read.records[static_cast<std::size_t>(n)];
    // Written again, each row is the same line: nothing was lost on the way.
    EXPECT_EQ(ReadbackCsvRow(r), ReadbackCsvRow(Row(n)));
    EXPECT_EQ(r.time, Row(n).time);
    EXPECT_EQ(r.values[Readback::kCurrent].has_value(), n % 3 != 0);
  }
}

TEST(RecordingReader, TakesWindowsLineEndsAndAByteOrderMark) {
  std::string text = "\xEF\xBB\xBF" + Recording(3);
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  const RecordingRead read = ParseRecording(text);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.records.size(), 3u);
}

// A recording cut off while its last row was written shows what came before.
TEST(RecordingReader, ACutLastLineIsLeftOutAndSaidSo) {
  const std::string whole = Recording(10);
  const std::string cut = whole.substr(0, whole.size() - 20);
  const RecordingRead read = ParseRecording(cut);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.records.size(), 9u);
  EXPECT_EQ(read.note, "line 11: cut short, left out (the recording ends there)");
  // A last line complete but for its line end is a row like any other.
  const RecordingRead noEnd = ParseRecording(whole.substr(0, whole.size() - 1));
  ASSERT_TRUE(noEnd.ok);
  EXPECT_EQ(noEnd.records.size(), 10u);
  EXPECT_TRUE(noEnd.note.empty());
}

struct BadCase {
  const char* name;
  std::string text;
  std::string error;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

std::string WithLine(int rows, int replaced, const std::string& line) {
  std::string text = ReadbackCsvHeader() + "\n";
  for (int n = 0; n < rows; ++n) text += (n == replaced ? line : ReadbackCsvRow(Row(n))) + "\n";
  return text;
}

std::string RowWithCell(int n, std::size_t column, const std::string& cell) {
  std::string row = ReadbackCsvRow(Row(n));
  std::size_t start = 0;
  for (std::size_t c = 0; c < column; ++c) start = row.find(',', start) + 1;
  const std::size_t end = row.find(',', start);
  return row.substr(0, start) + cell + (end == std::string::npos ? "" : row.substr(end));
}

class BadRecordings : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadRecordings, SayWhichLineIsWrong) {
  const RecordingRead read = ParseRecording(GetParam().text);
  EXPECT_FALSE(read.ok);
  EXPECT_TRUE(read.records.empty());
  EXPECT_EQ(read.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadRecordings,
    ::testing::Values(
        BadCase{"Empty", "", "line 1: the file is empty, not a recording"},
        BadCase{"HeaderOnly", ReadbackCsvHeader() + "\n", "no acquisitions: the recording holds its header line only"},
        BadCase{"Foreign", "date,temperature\n2026-12-16,21\n",
                "line 1: not a recording of the Q7215 readbacks (a recording's first line names its columns: "
                "time,word32,... to rshunt_mohm)"},
        BadCase{"SettingsFile", "The part number is: Q7215 \r\nConfig[0]  is: 000 \r\n",
                "line 1: not a recording of the Q7215 readbacks (a recording's first line names its columns: "
                "time,word32,... to rshunt_mohm)"},
        BadCase{"MissingCell", WithLine(5, 3, ReadbackCsvRow(Row(3)).substr(0, ReadbackCsvRow(Row(3)).rfind(','))),
                "line 5: 20 cells, a row of a recording has 21"},
        BadCase{"BadTime", WithLine(5, 1, RowWithCell(1, 0, "2026-12-16 13:05:07")),
                "line 3: time \"2026-12-16 13:05:07\" is not a UTC time like 2026-12-16T13:05:07.123Z"},
        BadCase{"BadDate", WithLine(5, 1, RowWithCell(1, 0, "2026-02-30T13:05:07.000Z")),
                "line 3: time \"2026-02-30T13:05:07.000Z\" is not a UTC time like 2026-12-16T13:05:07.123Z"},
        BadCase{"BadWord", WithLine(5, 2, RowWithCell(2, 3, "0xZZ")),
                "line 4: word34 \"0xZZ\" is not a board word like 0x01F4"},
        BadCase{"BadValue", WithLine(5, 0, RowWithCell(0, 12, "fast")),
                "line 2: speed_rpm \"fast\" is not a number"},
        BadCase{"BadPolePairs", WithLine(5, 4, RowWithCell(4, 19, "-1")),
                "line 6: pole_pairs \"-1\" is not a pole-pair count"},
        BadCase{"TimeGoesBack", WithLine(5, 4, RowWithCell(4, 0, "2026-12-16T13:05:03.670Z")),
                "line 6: its time 2026-12-16T13:05:03.670Z is before the line's above"},
        BadCase{"NegativeMilliseconds", WithLine(5, 1, RowWithCell(1, 0, "2026-12-16T13:05:07.-01Z")),
                "line 3: time \"2026-12-16T13:05:07.-01Z\" is not a UTC time like 2026-12-16T13:05:07.123Z"},
        BadCase{"NegativeYear", WithLine(5, 0, RowWithCell(0, 0, "-999-12-16T13:05:07.123Z")),
                "line 2: time \"-999-12-16T13:05:07.123Z\" is not a UTC time like 2026-12-16T13:05:07.123Z"},
        BadCase{"SignedMinutes", WithLine(5, 1, RowWithCell(1, 0, "2026-12-16T13:-5:07.123Z")),
                "line 3: time \"2026-12-16T13:-5:07.123Z\" is not a UTC time like 2026-12-16T13:05:07.123Z"},
        BadCase{"NotANumber", WithLine(5, 0, RowWithCell(0, 12, "nan")),
                "line 2: speed_rpm \"nan\" is not a finite number"},
        BadCase{"Infinite", WithLine(5, 1, RowWithCell(1, 13, "inf")),
                "line 3: current_A \"inf\" is not a finite number"},
        BadCase{"MinusInfinite", WithLine(5, 2, RowWithCell(2, 15, "-infinity")),
                "line 4: temperature_deg \"-infinity\" is not a finite number"},
        BadCase{"HugeSpeed", WithLine(5, 3, RowWithCell(3, 12, "1e308")),
                "line 5: speed_rpm \"1e308\" is outside what the readback can read (0.0 to 393024.0 rpm)"},
        BadCase{"NegativeDemand", WithLine(5, 4, RowWithCell(4, 16, "-0.01")),
                "line 6: demand_pct \"-0.01\" is outside what the readback can read (0.00 to 100.00 %)"},
        BadCase{"CurrentAboveFullScale", WithLine(5, 1, RowWithCell(1, 13, "900.001")),
                "line 3: current_A \"900.001\" is outside what the readback can read (0.000 to 900.000 A)"},
        BadCase{"TemperatureBelowFullScale", WithLine(5, 1, RowWithCell(1, 15, "-93.674")),
                "line 3: temperature_deg \"-93.674\" is outside what the readback can read (-93.673 to 367.700 "
                "deg)"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A recording of a readback at either end of its range reads back.
TEST(RecordingReader, TakesEveryReadbackAtTheEndsOfItsRange) {
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const ReadbackRange range = RangeOfReadback(q.id);
    for (const double end : {range.least, range.greatest}) {
      ReadbackRecord r = Row(0);
      r.values[q.id] = end;
      const RecordingRead read = ParseRecording(ReadbackCsvHeader() + "\n" + ReadbackCsvRow(r) + "\n");
      EXPECT_TRUE(read.ok) << q.csvColumn << " at " << end << ": " << read.error;
    }
  }
}

struct ClockCase {
  const char* name;
  const char* time;
  bool held;
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class TimesOfTheClock : public ::testing::TestWithParam<ClockCase> {};

// A nanosecond clock holds the times from 1677-09-21T00:12:43.145224192Z to
// 2262-04-11T23:47:16.854775807Z; a time outside is refused, never shown as
// another date.
TEST_P(TimesOfTheClock, AreReadOnlyWhereTheClockHoldsThem) {
  if (system_clock::duration::period::den != 1'000'000'000 || system_clock::duration::period::num != 1)
    GTEST_SKIP() << "this system's clock is not one of nanoseconds";
  const ClockCase& c = GetParam();
  const RecordingRead read = ParseRecording(WithLine(1, 0, RowWithCell(0, 0, c.time)));
  if (c.held) {
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(FormatIsoTimestampUtc(read.records[0].time), c.time);
  } else {
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, std::string("line 2: time \"") + c.time +
                              "\" is outside the times this system's clock holds (1677-09-21 to 2262-04-11)");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TimesOfTheClock,
    ::testing::Values(ClockCase{"Year0000", "0000-01-01T00:00:00.000Z", false},
                      ClockCase{"Year1676", "1676-12-31T23:59:59.999Z", false},
                      ClockCase{"JustBeforeTheFirst", "1677-09-21T00:12:43.145Z", false},
                      ClockCase{"FirstWholeMillisecond", "1677-09-21T00:12:43.146Z", true},
                      ClockCase{"Epoch", "1970-01-01T00:00:00.000Z", true},
                      ClockCase{"LastWholeMillisecond", "2262-04-11T23:47:16.854Z", true},
                      ClockCase{"JustAfterTheLast", "2262-04-11T23:47:16.855Z", false},
                      ClockCase{"Year9999", "9999-12-31T23:59:59.999Z", false}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(RecordingReader, ReadsRegularFilesOnlyWithoutWaiting) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("q7215-recording-" + std::to_string(steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "run.csv";
  std::ofstream(file) << Recording(4);
  EXPECT_EQ(ReadRecordingFile(file.string()).records.size(), 4u);
#ifndef _WIN32
  const std::filesystem::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadRecordingFile(fifo.string()).error, "not a regular file");  // returns: nobody writes into it
#endif
  EXPECT_EQ(ReadRecordingFile(dir.string()).error, "not a regular file");
  // The system's own reason (its wording differs between Windows and wine).
  const std::string missing = ReadRecordingFile((dir / "missing.csv").string()).error;
#ifdef _WIN32
  EXPECT_NE(missing, "");
  EXPECT_NE(missing, "not a regular file");
#else
  EXPECT_EQ(missing, "No such file or directory");
#endif
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace motavik {
namespace {

// A long read tells how far it is, in order, and can be given up.
TEST(RecordingReaderProgress, TellsHowFarAndStopsWhenGivenUp) {
  const std::string text = Recording(20000);
  std::vector<std::size_t> told;
  const RecordingRead whole = ParseRecording(text, [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, text.size());
    told.push_back(done);
    return true;
  });
  EXPECT_TRUE(whole.ok);
  EXPECT_EQ(whole.records.size(), 20000u);
  ASSERT_GE(told.size(), 4u);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_LT(told.back(), text.size());

  int calls = 0;
  const RecordingRead given = ParseRecording(text, [&](std::size_t, std::size_t) { return ++calls < 2; });
  EXPECT_FALSE(given.ok);
  EXPECT_TRUE(given.records.empty());
  EXPECT_EQ(given.error, kReadGivenUp);
}

}  // namespace
}  // namespace motavik
