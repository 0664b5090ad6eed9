// The file a recording is written to, one line at a time: each line goes to
// the system whole, as it is written, so a crash loses at most the line being
// written; and a line that cannot be written whole (the disk is full) is
// taken back, so the file ends with the last complete line, never a cut one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/whole_file.h"

namespace motavik {

namespace recording_io {
// What each system gives the recording file (recording_file_posix.cpp,
// recording_file_win32.cpp); the line logic above them is shared.

/// Writes up to `size` bytes to `fd`, retrying an interrupted call. Returns
/// how many were written (0 when the system took none); -1 on failure, with
/// the system's error number in `error`.
long WriteSome(int fd, const char* data, std::size_t size, int& error);
/// Cuts the file back to `size` bytes and puts its offset there.
void CutBack(int fd, std::int64_t size);

}  // namespace recording_io

class RecordingFile {
 public:
  RecordingFile() = default;
  ~RecordingFile() { Close(); }
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;

  /// Creates `path`, or empties the file it names (through a symbolic link,
  /// as the shell's > does). A folder, a pipe, a socket or a block device is
  /// refused, never waited on; a character device is written as a file is.
  FileResult Open(const std::string& path);
  /// Writes `line` and a line end, whole or not at all: on failure the file
  /// is cut back to where it was, and `error` gives the operating system's
  /// reason ("No space left on device").
  FileResult AppendLine(std::string_view line);
  void Close();

  bool isOpen() const { return fd_ >= 0; }
  /// Bytes of the complete lines written.
  std::int64_t size() const { return size_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
};

}  // namespace motavik
