// Standard output as the commands of q7215ctl use it. Every command's output
// is checked: a write that failed (a full disk, /dev/full, an I/O error) ends
// the command with a message on standard error and exit status 1, never a
// quiet success with lines missing.
#pragma once

#include <nlohmann/json.hpp>

namespace motavik::cli {

/// The JSON of every --json output: an object's fields in the order they
/// are set ("name" first), not sorted.
using Json = nlohmann::ordered_json;

/// Run first: a standard stream the program was started without (closed,
/// as by >&-) gets /dev/null opened in its place, the wrong way round, so
/// that no file or device the program opens later takes its number and
/// receives what was meant for the stream: writes to a closed standard
/// output or error, and reads of a closed standard input, then fail.
void ReserveClosedStandardStreams();

/// Writes `value` to standard output: indented, or on one line (a JSON line
/// of a stream) when `oneLine`; then a line end.
void PrintJson(const Json& value, bool oneLine = false);

/// Flushes standard output. False when anything written to it failed, after
/// one message on standard error naming `command` (nullptr: none) and the
/// system's reason, or that standard output is closed.
bool FlushStandardOutput(const char* command);

/// Flushes and closes standard output at the end of a command that returned
/// `status`: the status to exit with, kExitBoard instead of kExitOk when the
/// output did not get out whole.
int FinishStandardOutput(const char* command, int status);

}  // namespace motavik::cli
