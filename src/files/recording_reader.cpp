#include "files/recording_reader.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "readbacks/number_text.h"
#include "files/whole_file.h"

namespace motavik {

namespace {

constexpr char kSeparator = ',';

RecordingRead Unreadable(std::string why) {
  RecordingRead result;
  result.error = std::move(why);
  return result;
}

constexpr std::size_t kWordColumns = kBoardWordsCompared;
/// time, the board words, the readbacks, pole pairs and sense resistor.
constexpr std::size_t kCells = 1 + kWordColumns + kReadbackCount + 2;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<std::string_view> Cells(std::string_view line) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(kSeparator, start);
    cells.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return cells;
    start = end + 1;
  }
}

template <typename Number>
bool ReadWhole(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  std::from_chars_result r{};
  if constexpr (std::is_floating_point_v<Number>) {
    r = std::from_chars(text.data(), end, value);
  } else {
    r = std::from_chars(text.data(), end, value, base);
  }
  return r.ec == std::errc() && r.ptr == end;
}

/// A run of decimal digits, no sign.
bool ReadDigits(std::string_view text, int& value) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return ReadWhole(text, value);
}

using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

/// The first and the last whole millisecond the system's clock holds
/// (nanosecond clocks: from 1677-09-21 to 2262-04-11).
Millis FirstMillisecond() {
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::system_clock::time_point::min());
}
Millis LastMillisecond() {
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::time_point::max());
}

std::string DateOf(Millis t) {
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(t)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

/// "2026-12-16T13:05:07.123Z": UTC with milliseconds, as the recording writes
/// it; nothing for any other text.
std::optional<Millis> ReadTime(std::string_view text) {
  using namespace std::chrono;
  // YYYY-MM-DDTHH:MM:SS.mmmZ
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
    return std::nullopt;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (!ReadDigits(text.substr(0, 4), y) || !ReadDigits(text.substr(5, 2), mo) ||
      !ReadDigits(text.substr(8, 2), d) || !ReadDigits(text.substr(11, 2), h) ||
      !ReadDigits(text.substr(14, 2), mi) || !ReadDigits(text.substr(17, 2), s) ||
      !ReadDigits(text.substr(20, 3), ms)) {
    return std::nullopt;
  }
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

/// The ends of a readback's range as the recording writes them (in its CSV
/// format), so that a value written from a reading at an end is inside.
const ReadbackRange& WrittenRange(const ReadbackQuantity& q) {
  static const PerReadback<ReadbackRange> ranges = [] {
    PerReadback<ReadbackRange> r;
    for (const ReadbackQuantity& quantity : ReadbackQuantities()) {
      const auto written = [&quantity](double value) {
        double back = value;
        ReadWhole(FormatNumber(quantity.csvFormat, value), back);
        return back;
      };
      const ReadbackRange exact = RangeOfReadback(quantity.id);
      r[quantity.id] = {written(exact.least), written(exact.greatest)};
    }
    return r;
  }();
  return ranges[q.id];
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  return "\"" + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "...\"" : "\"");
}

/// The record of one data line; an error naming the cell that is wrong.
std::optional<ReadbackRecord> ReadRow(std::string_view line, const std::vector<std::string_view>& names,
                                      std::string& error) {
  const std::vector<std::string_view> cells = Cells(line);
  if (cells.size() != kCells) {
    error = std::to_string(cells.size()) + " cells, a row of a recording has " + std::to_string(kCells);
    return std::nullopt;
  }
  const auto refuse = [&](std::size_t column, const std::string& why) {
    error = std::string(names[column]) + " " + Quoted(cells[column]) + " " + why;
    return std::nullopt;
  };
  const auto wrong = [&](std::size_t column, const char* what) { return refuse(column, std::string("is not ") + what); };
  ReadbackRecord r;
  const std::optional<Millis> time = ReadTime(cells[0]);
  if (!time) return wrong(0, "a UTC time like 2026-12-16T13:05:07.123Z");
  if (*time < FirstMillisecond() || *time > LastMillisecond()) {
    return refuse(0, "is outside the times this system's clock holds (" + DateOf(FirstMillisecond()) + " to " +
                         DateOf(LastMillisecond()) + ")");
  }
  r.time = std::chrono::time_point_cast<std::chrono::system_clock::duration>(*time);
  for (std::size_t k = 0; k < kWordColumns; ++k) {
    const std::string_view cell = cells[1 + k];
    std::uint32_t word = 0;
    if (cell.size() < 3 || cell.substr(0, 2) != "0x" || !ReadWhole(cell.substr(2), word, 16) || word > 0xFFFF) {
      return wrong(1 + k, "a board word like 0x01F4");
    }
    r.words[k] = static_cast<std::int32_t>(word);
  }
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const std::size_t column = 1 + kWordColumns + static_cast<std::size_t>(q.id);
    if (cells[column].empty()) continue;  // unavailable
    double value = 0;
    if (!ReadWhole(cells[column], value)) return wrong(column, "a number");
    if (!std::isfinite(value)) return wrong(column, "a finite number");
    const ReadbackRange& range = WrittenRange(q);
    if (value < range.least || value > range.greatest) {
      return refuse(column, "is outside what the readback can read (" + FormatNumber(q.csvFormat, range.least) +
                                " to " + FormatNumber(q.csvFormat, range.greatest) + " " + std::string(q.unit) + ")");
    }
    r.values[q.id] = value;
  }
  const std::size_t polePairs = kCells - 2;
  const std::size_t rShunt = kCells - 1;
  if (!ReadWhole(cells[polePairs], r.npp) || r.npp < 0 || r.npp > 0xFF) return wrong(polePairs, "a pole-pair count");
  if (!ReadWhole(cells[rShunt], r.rShunt) || r.rShunt < 0) return wrong(rShunt, "a resistance in milliohm");
  return r;
}

std::string LineError(std::size_t number, const std::string& what) {
  return "line " + std::to_string(number) + ": " + what;
}

}  // namespace

RecordingRead ParseRecording(std::string_view text, const RecordingProgress& progress) {
  constexpr std::size_t kLinesBetweenProgress = 4096;
  RecordingRead result;
  const std::size_t total = text.size();
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  const std::string header = ReadbackCsvHeader();
  const std::vector<std::string_view> names = Cells(header);
  std::size_t number = 0;
  double lastTime = 0;
  while (!text.empty()) {
    ++number;
    if (progress && number % kLinesBetweenProgress == 0 && !progress(total - text.size(), total)) {
      result.records = {};
      result.error = std::string(kReadGivenUp);
      return result;
    }
    const std::size_t end = text.find('\n');
    const bool complete = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(complete ? end + 1 : text.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      if (line != header) {
        result.error = LineError(1, "not a recording of the Q7215 readbacks (a recording's first line "
                                    "names its columns: time,word32,... to rshunt_mohm)");
        return result;
      }
      continue;
    }
    if (line.empty() && !complete) break;  // the line end of the last line
    std::string error;
    const std::optional<ReadbackRecord> record = ReadRow(line, names, error);
    if (!record) {
      if (!complete) {
        // Cut off while it was written: what came before stands.
        result.note = LineError(number, "cut short, left out (the recording ends there)");
        break;
      }
      result.error = LineError(number, error);
      result.records.clear();
      return result;
    }
    const double time = std::chrono::duration<double>(record->time.time_since_epoch()).count();
    if (!result.records.empty() && time < lastTime) {
      result.error = LineError(number, "its time " + std::string(Cells(line)[0]) + " is before the line's above");
      result.records.clear();
      return result;
    }
    lastTime = time;
    result.records.push_back(*record);
  }
  if (number == 0) {
    result.error = LineError(1, "the file is empty, not a recording");
    return result;
  }
  if (result.records.empty()) {
    result.error = "no acquisitions: the recording holds its header line only";
    return result;
  }
  result.ok = true;
  return result;
}

RecordingRead ReadRecordingFile(const std::string& path, const RecordingProgress& progress) {
  // Not waiting on it: a FIFO or a device is refused, not waited on.
  const WholeFileRead file = ReadRegularFile(path, kMaxRecordingBytes);
  switch (file.outcome) {
    case WholeFileOutcome::kRead:
      return ParseRecording(file.text, progress);
    case WholeFileOutcome::kNotRegular:
      return Unreadable("not a regular file");
    case WholeFileOutcome::kTooLarge:
      return Unreadable("larger than 256 MiB, not a recording");
    case WholeFileOutcome::kCannotOpen:
    case WholeFileOutcome::kCannotRead:
      break;
  }
  return Unreadable(file.reason);
}

}  // namespace motavik
