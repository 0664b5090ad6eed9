#include "readbacks/readback_record.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "model/field_catalogue.h"
#include "readbacks/number_text.h"

namespace motavik {
namespace {

/// Board addresses of the eleven words, in slot order.
constexpr std::array<unsigned, kBoardWordsCompared> kWordAddresses = {32, 33, 34, 35, 36, 37,
                                                                       38, 39, 40, 41, 43};

constexpr char kSeparator = ',';

std::string FormatWord(std::int32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<std::uint32_t>(word));
  return text;
}

/// Appends a separator and the cell; every line starts with its first cell.
void AppendCell(std::string& line, std::string_view cell) {
  line += kSeparator;
  line += cell;
}

}  // namespace

ReadbackRecord MakeReadbackRecord(std::chrono::system_clock::time_point time,
                                  const BoardWords& words, const Config& config,
                                  std::int32_t npp, std::int32_t rShunt) {
  ReadbackRecord r;
  r.time = time;
  for (std::size_t k = 0; k < r.words.size(); ++k) r.words[k] = words[k];
  r.values = ComputeReadbacks(words, config, npp, rShunt);
  r.npp = npp;
  r.rShunt = rShunt;
  return r;
}

// Calendar arithmetic on the clock's own count: the C library's gmtime may
// refuse times before 1970 (Windows' does).
std::string FormatIsoTimestampUtc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{ms - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

std::string ReadbackCsvHeader() {
  std::string line = "time";
  for (unsigned address : kWordAddresses) AppendCell(line, "word" + std::to_string(address));
  for (const ReadbackQuantity& q : ReadbackQuantities()) AppendCell(line, q.csvColumn);
  AppendCell(line, "pole_pairs");
  AppendCell(line, "rshunt_mohm");
  return line;
}

std::string ReadbackCsvRow(const ReadbackRecord& record) {
  std::string line = FormatIsoTimestampUtc(record.time);
  for (std::int32_t w : record.words) AppendCell(line, FormatWord(w));
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const std::optional<double>& value = record.values[q.id];
    AppendCell(line, value ? FormatNumber(q.csvFormat, *value) : std::string());
  }
  AppendCell(line, std::to_string(PolePairField::Count(record.npp)));
  AppendCell(line, std::to_string(record.rShunt));
  return line;
}

}  // namespace motavik
