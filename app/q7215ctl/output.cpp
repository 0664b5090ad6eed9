#include "output.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "messages.h"

namespace motavik::cli {
namespace {

// The message is given once: later checks of the same broken output stay quiet.
bool reported = false;
// Standard output was closed when the program started.
bool outputClosed = false;

bool Fail(const char* command, int error) {
  if (!reported) {
    reported = true;
    const char* reason = outputClosed ? "it is closed" : error != 0 ? std::strerror(error) : "a write failed";
    Say({Said::kOutput, command ? command : "", std::string("cannot write to standard output: ") + reason, {}, 0});
  }
  return false;
}

#ifndef _WIN32
bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }
#endif

}  // namespace

#ifdef _WIN32
void ReserveClosedStandardStreams() {
  // Windows gives a program no handle where its parent gave none, and no
  // file it opens takes a standard stream's place: there is nothing to
  // reserve. A missing standard output is noted, so that writing to it is
  // reported as writing to a closed stream.
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  outputClosed = out == nullptr || out == INVALID_HANDLE_VALUE;
}
#else
void ReserveClosedStandardStreams() {
  // Opened in the order of the numbers, each open takes the lowest free one.
  constexpr struct {
    int fd;
    int wrongWay;  // the access mode that makes the stream's own use fail
  } kStreams[] = {{STDIN_FILENO, O_WRONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_RDONLY}};
  for (const auto& stream : kStreams) {
    if (!IsClosed(stream.fd)) continue;
    if (stream.fd == STDOUT_FILENO) outputClosed = true;
    const int fd = ::open("/dev/null", stream.wrongWay);
    if (fd >= 0 && fd != stream.fd) {
      ::dup2(fd, stream.fd);
      ::close(fd);
    }
  }
}
#endif

void PrintJson(const Json& value, bool oneLine) {
  constexpr int kIndent = 2;
  const std::string text =
      value.dump(oneLine ? -1 : kIndent, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

bool FlushStandardOutput(const char* command) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (!flushed || std::ferror(stdout)) return Fail(command, error);
  return true;
}

int FinishStandardOutput(const char* command, int status) {
  bool whole = FlushStandardOutput(command);
  if (whole) {
    errno = 0;
    if (std::fclose(stdout) != 0) whole = Fail(command, errno);
  }
  return whole || status != kExitOk ? status : kExitBoard;
}

}  // namespace motavik::cli
