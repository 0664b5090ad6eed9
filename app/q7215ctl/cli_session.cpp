#include "cli_session.h"

#include <cstdio>
#include <memory>

#include "cli_args.h"
#include "messages.h"
#include "stop_signals.h"

#include "board/system_byte_port.h"

namespace motavik::cli {
namespace {

class SignalStopSource final : public services::StopSource {
 public:
  // The cli:: prefix is needed: without it the name would find this member and call itself without
  // end.
  bool StopRequested() const override { return cli::StopRequested(); }
  void NoteWriting(bool writing) const override { cli::NoteWriting(writing); }
};

}  // namespace

namespace {

/// What each kind of notice is said as, and whether the command's name
/// stands before it: a link that could not be opened and a note are the
/// program's ("q7215ctl: ..."), the rest the command's.
struct NoticeKind {
  services::Problem problem;
  Said said;
  bool named;
};
constexpr NoticeKind kNoticeKinds[] = {
    {services::Problem::kUnknownField, Said::kUnknownField, true},
    {services::Problem::kBadValue, Said::kBadValue, true},
    {services::Problem::kNoBoard, Said::kNoBoard, false},
    {services::Problem::kBusy, Said::kBusy, false},
    {services::Problem::kLink, Said::kLink, true},
    {services::Problem::kReadBack, Said::kReadBack, true},
    {services::Problem::kNvmVerify, Said::kNvmVerify, true},
    {services::Problem::kNote, Said::kNote, false},
};

Message MessageOf(const services::Notice& notice, Said said, const char* command) {
  Message m{said, command, notice.text, notice.hint, notice.registers};
  if (notice.problem == services::Problem::kLink) {
    m.sequence = notice.sequence;
    m.transfers = notice.transfers;
  }
  return m;
}

}  // namespace

void CommandNotices::Tell(const services::Notice& notice) {
  for (const NoticeKind& k : kNoticeKinds) {
    if (k.problem != notice.problem) continue;
    Say(MessageOf(notice, k.said, k.named ? command_ : ""));
    return;
  }
  Say(MessageOf(notice, Said::kLink, command_));
}

int EndedBeforeWriting(const char* command) {
  return StopHere(command, "nothing was written") ? StoppedExitStatus() : kExitBoard;
}

const services::StopSource& SignalStops() {
  // Static, because sessions are given its address and it has to outlast them.
  static SignalStopSource stops;
  return stops;
}

bool CommandBoard::Open(const GlobalOptions& global) {
  return session.Open(std::make_unique<SystemBytePort>(), services::MakeDeviceList(global.port));
}

}  // namespace motavik::cli
