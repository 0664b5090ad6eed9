// The board services as the command line uses them: the notices of a command
// printed on standard error under its name, stop requests from its signals,
// and the board session opened on the port the global options name (the
// serial port of this system).
#pragma once

#include "commands.h"
#include "services/board_session.h"
#include "services/notices.h"

namespace motavik::cli {

using services::BoardSession;

/// Says each notice (messages.h): a bad name or value as a usage error
/// ("q7215ctl COMMAND: ... (see 'q7215ctl COMMAND --help')"), a link that
/// could not be opened as "q7215ctl: ..." with its hint, a note as
/// "q7215ctl: ...", anything else as "q7215ctl COMMAND: ...".
class CommandNotices final : public services::Notices {
 public:
  explicit CommandNotices(const char* command) : command_(command) {}
  void Tell(const services::Notice& notice) override;

 private:
  const char* command_;
};

/// The stop requests of stop_signals.h (none while no StopRequests lives).
const services::StopSource& SignalStops();

/// A command's board: its notices and its session, stopped by its signals.
struct CommandBoard {
  explicit CommandBoard(const char* command) : notices(command), session(notices, &SignalStops()) {}
  /// Opens the session on the port --port names, else on the bridge found.
  /// False when it failed (said on standard error).
  bool Open(const GlobalOptions& global);

  CommandNotices notices;
  BoardSession session;
};

}  // namespace motavik::cli
