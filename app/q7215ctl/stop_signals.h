// Ctrl-C (SIGINT) and SIGTERM for the commands that write to the chip: the
// first one asks the command to stop at its next safe point (a board
// sequence in progress either stops before it writes or runs to its end),
// after which the command says what was and was not written; a second one
// ends the program at once, saying so.
#pragma once

#include <string>

namespace motavik::cli {

/// Turns SIGINT and SIGTERM into stop requests while it lives; before and
/// after, they end the program as usual. One the program was started to
/// ignore stays ignored.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
};

/// Whether a stop was asked for (false while no StopRequests lives).
bool StopRequested();

/// Tells a second signal, which ends the program at once, whether it cuts a
/// write to the chip short, for its message.
void NoteWriting(bool writing);

/// The exit status of a command that stopped on request: 128 + the signal.
int StoppedExitStatus();

/// At a safe point: false when no stop was asked for; else prints
/// "q7215ctl COMMAND: stopped by SIGINT; <state>" on standard error and
/// returns true, and the command exits with StoppedExitStatus().
bool StopHere(const char* command, const std::string& state);

}  // namespace motavik::cli
