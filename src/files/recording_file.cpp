#include "files/recording_file.h"

#include <cerrno>
#include <system_error>

namespace motavik {

FileResult RecordingFile::AppendLine(std::string_view line) {
  if (fd_ < 0) return {false, std::generic_category().message(EBADF)};
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    int error = 0;
    const long n = recording_io::WriteSome(fd_, rest.data(), rest.size(), error);
    if (n <= 0) {
      if (n == 0) error = ENOSPC;
      // Take the part written back: the file ends with its last whole line.
      if (rest.size() != text.size()) recording_io::CutBack(fd_, size_);
      return {false, std::generic_category().message(error)};
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  size_ += static_cast<std::int64_t>(text.size());
  return {true, {}};
}

}  // namespace motavik
