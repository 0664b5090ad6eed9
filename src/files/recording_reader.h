// Reading a recording of the readbacks back: the CSV the panel's "Record..."
// writes and `q7215ctl monitor --csv` prints (readback_record.h). Every
// line is checked; a file that is not such a recording, or a line that is
// not one of its rows, is named by its line number and what is wrong there.
// A row's time is one this system's clock holds, and each readback's value a
// finite number within what the readback can read (readbacks.h).
// A last line cut short (the recording was cut off while writing it) is left
// out, and said so, so what was recorded before it can still be shown.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readbacks/readback_record.h"

namespace motavik {

/// A recording file is read whole: larger ones are refused (a day of
/// acquisitions is about 50 MB).
inline constexpr std::size_t kMaxRecordingBytes = std::size_t{256} << 20;

struct RecordingRead {
  bool ok = false;
  std::vector<ReadbackRecord> records;  // in time order
  /// Why the file cannot be shown: "line 7: 20 cells, a row has 21".
  std::string error;
  /// What was left out of a file that is shown: its cut last line.
  std::string note;
};

/// Told how far a read is (bytes parsed of the whole) every few thousand
/// lines; returning false gives the read up (it then ends not ok, with
/// kReadGivenUp as its error).
using RecordingProgress = std::function<bool(std::size_t done, std::size_t total)>;
inline constexpr std::string_view kReadGivenUp = "the read was given up";

/// The acquisitions of the recording `text`.
RecordingRead ParseRecording(std::string_view text, const RecordingProgress& progress = {});

/// Reads the recording in the regular file `path` (anything else is refused
/// without waiting on it) and parses it; `error` names the file's problem.
RecordingRead ReadRecordingFile(const std::string& path, const RecordingProgress& progress = {});

}  // namespace motavik
