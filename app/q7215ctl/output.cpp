#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace motavik::cli {
namespace {

// The message is given once: later checks of the same broken output stay quiet.
bool reported = false;

bool Fail(const char* command, int error) {
  if (!reported) {
    reported = true;
    std::fprintf(stderr, "q7215ctl%s%s: cannot write to standard output: %s\n", command ? " " : "",
                 command ? command : "", error != 0 ? std::strerror(error) : "a write failed");
  }
  return false;
}

}  // namespace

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
