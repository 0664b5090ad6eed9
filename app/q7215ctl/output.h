// Standard output as the commands of q7215ctl use it. Every command's output
// is checked: a write that failed (a full disk, /dev/full, an I/O error) ends
// the command with a message on standard error and exit status 1, never a
// quiet success with lines missing.
#pragma once

namespace motavik::cli {

/// Flushes standard output. False when anything written to it failed, after
/// one message on standard error naming `command` (nullptr: none) and the
/// system's reason.
bool FlushStandardOutput(const char* command);

/// Flushes and closes standard output at the end of a command that returned
/// `status`: the status to exit with, kExitBoard instead of kExitOk when the
/// output did not get out whole.
int FinishStandardOutput(const char* command, int status);

}  // namespace motavik::cli
