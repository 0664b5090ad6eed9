// One recorded sample of the board's readbacks as a CSV line: the time, the
// eleven raw board words, the seven readbacks in physical units and the two
// motor and board facts they were converted with. Shared by the command
// line's monitor and the panel's recording.
//
// Columns, in order:
//   time                 ISO 8601 in UTC with milliseconds, 2026-12-16T13:05:07.123Z
//   word32 .. word40,
//   word41, word43       raw board words (BoardWords slots 0..10) as 0x%04X
//   speed_rpm            motor speed in rpm            (empty when Npp & 0xFF is 0)
//   current_A            average supply current in A   (empty when RShunt is 0)
//   voltage_V            supply voltage in V
//   temperature_deg      chip temperature in degrees Celsius
//   demand_pct           demand input in percent of full scale
//   duty_pct             applied bridge peak duty cycle in percent
//   phase_advance_deg    applied phase advance in electrical degrees
//                        (the seven readback columns: names, order and formats
//                        from the readback table, readbacks.h)
//   pole_pairs           pole pairs used for the speed (Npp & 0xFF)
//   rshunt_mohm          sense resistor in milliohm used for the current
//
// Lines carry no line end; the writer adds its own. No cell needs quoting.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "model/register_model.h"
#include "readbacks/readbacks.h"

namespace motavik {

struct ReadbackRecord {
  std::chrono::system_clock::time_point time;
  /// BoardWords slots 0..10: addresses 32..40, 41 and 43.
  std::array<std::int32_t, kBoardWordsCompared> words{};
  PhysicalReadbacks values;
  /// The pole-pair word (only bits 0..7 count) and the sense resistor in
  /// milliohm the values were converted with.
  std::int32_t npp = kDefaultPolePairs;
  std::int32_t rShunt = kDefaultRShunt;
};

/// The record of the board words in `words` converted with `config` (SR, MIT,
/// PAM), `npp` and `rShunt`, taken at `time`.
ReadbackRecord MakeReadbackRecord(std::chrono::system_clock::time_point time,
                                  const BoardWords& words, const Config& config,
                                  std::int32_t npp, std::int32_t rShunt);

/// "2026-12-16T13:05:07.123Z": UTC, milliseconds truncated (times before 1970
/// round down to the earlier millisecond as well).
std::string FormatIsoTimestampUtc(std::chrono::system_clock::time_point time);

/// The header line naming the columns.
std::string ReadbackCsvHeader();

/// One data line.
std::string ReadbackCsvRow(const ReadbackRecord& record);

}  // namespace motavik
