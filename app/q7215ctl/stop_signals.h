// Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed terminal, a dropped ssh
// session) for the commands that write to the chip: the first one asks the
// command to stop at its next safe point (a board sequence in progress
// either stops before it writes or runs to its end), after which the command
// says what was and was not written; a second one ends the program at once,
// saying so. What they say goes to standard error whether or not a terminal
// is still there to show it: it may be a log.
#pragma once

#include <string>

namespace motavik::cli {

/// Turns SIGINT, SIGTERM and SIGHUP into stop requests while it lives;
/// before and after, they end the program as usual. One the program was
/// started to ignore (nohup ignores SIGHUP) stays ignored. Meanwhile SIGPIPE
/// is ignored: an output whose reader went away with the terminal fails
/// like any other output, instead of ending the program before it has said
/// what it did.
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
/// "q7215ctl COMMAND: stopped by SIGNAL; <state>" on standard error and
/// returns true, and the command exits with StoppedExitStatus().
bool StopHere(const char* command, const std::string& state);

/// The exit status of a writing command that ended before it wrote: stopped
/// on request (saying so), or kExitBoard (the failure was told already).
int EndedBeforeWriting(const char* command);

/// The end of a command whose write had begun: a stop asked for since could
/// not stop it, and changes only the exit status and the note. Without a
/// stop request: `status`. With one: "q7215ctl COMMAND: stopped by SIGNAL
/// once the write had begun; <state>" on standard error, and
/// StoppedExitStatus() in place of a success (a failure keeps its status).
int EndAfterWriting(const char* command, int status, const std::string& state);

}  // namespace motavik::cli
