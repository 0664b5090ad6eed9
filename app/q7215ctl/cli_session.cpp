#include "cli_session.h"

#include <cstdio>
#include <memory>

#include "cli_args.h"
#include "stop_signals.h"

#include "board/system_byte_port.h"

namespace motavik::cli {
namespace {

class SignalStopSource final : public services::StopSource {
 public:
  bool StopRequested() const override { return cli::StopRequested(); }
  void NoteWriting(bool writing) const override { cli::NoteWriting(writing); }
};

}  // namespace

void CommandNotices::Tell(const services::Notice& notice) {
  using services::Problem;
  if (services::IsUsage(notice.problem)) {
    UsageError(command_, notice.text);
  } else if (services::IsOpenFailure(notice.problem)) {
    std::fprintf(stderr, "q7215ctl: %s\n", notice.text.c_str());
    if (!notice.hint.empty()) std::fprintf(stderr, "hint: %s\n", notice.hint.c_str());
  } else if (notice.problem == Problem::kNote) {
    std::fprintf(stderr, "q7215ctl: %s\n", notice.text.c_str());
  } else {
    BoardError(command_, notice.text);
  }
}

int EndedBeforeWriting(const char* command) {
  return StopHere(command, "nothing was written") ? StoppedExitStatus() : kExitBoard;
}

const services::StopSource& SignalStops() {
  static SignalStopSource stops;
  return stops;
}

bool CommandBoard::Open(const GlobalOptions& global) {
  return session.Open(std::make_unique<SystemBytePort>(), services::MakeDeviceList(global.port));
}

}  // namespace motavik::cli
