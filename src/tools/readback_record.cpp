#include "tools/readback_record.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include "model/field_catalogue.h"
#include "tools/number_text.h"

namespace motavik {
namespace {

/// Board addresses of the eleven words, in slot order.
constexpr std::array<unsigned, kBoardWordsCompared> kWordAddresses = {32, 33, 34, 35, 36, 37,
                                                                       38, 39, 40, 41, 43};

constexpr char kSeparator = ',';

// Pads to four digits but does not cut longer values: 26 gives 0x001A, while -1 gives 0xFFFFFFFF,
// which still fits the buffer.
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
  // Kept with the values because they went into computing them; npp stays as given and becomes a
  // count only in ReadbackCsvRow.
  r.npp = npp;
  r.rShunt = rShunt;
  return r;
}

std::string FormatIsoTimestampUtc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(time);
  const auto s = floor<seconds>(ms);
  const std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(s));
  std::tm utc{};
  if (!gmtime_r(&t, &utc)) return {};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>((ms - s).count()));
  return text;
}

// The word columns are named by board address, not by slot, so word41 is followed by word43.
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
    // An unavailable value leaves an empty cell, so the cells after it stay under their headings.
    AppendCell(line, value ? FormatNumber(q.csvFormat, *value) : std::string());
  }
  AppendCell(line, std::to_string(PolePairField::Count(record.npp)));
  AppendCell(line, std::to_string(record.rShunt));
  return line;
}

}  // namespace motavik
