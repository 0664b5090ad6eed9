// What q7215ctl says on standard error, one way for every command: each
// message has a kind, and the command that says it. Without --json each is
// a line as it comes ("q7215ctl COMMAND: ..."); with --json they are kept
// and written at the end as one JSON object: the error that ended the
// command, with the exit status, and every other message as a note.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/notices.h"

namespace motavik::cli {

/// The kind of a message, as JSON names it ("busy", "read_back", ...).
enum class Said {
  kUsage,         // bad command line or input (exit status 2, nothing sent)
  kUnknownField,  // a field name no field has (2)
  kBadValue,      // a value its field or option cannot take (2)
  kNoBoard,       // no board answered: no bridge, no such port, a silent board (1)
  kBusy,          // the port is held by another program (kExitBusy)
  kLink,          // transfers of a board sequence failed (1)
  kReadBack,      // a register written did not read back as written (1)
  kNvmVerify,     // the memory does not hold what was programmed (1)
  kFile,          // a file that cannot be read or written
  kOutput,        // standard output cannot be written (1)
  kStopped,       // stopped by a signal (128 + the signal)
  kNote,          // no failure: something the user should know
};

struct Message {
  Said kind = Said::kNote;
  /// The command that says it; empty: the program ("q7215ctl: ...").
  std::string command;
  std::string text;
  std::string hint;             // what the user can do; may be empty
  std::uint32_t registers = 0;  // the registers it concerns, bit n for Reg n
  /// A board sequence that failed (kLink): which, and how its transfers ended.
  std::string sequence{};
  std::optional<services::TransferCounts> transfers{};
};

/// The JSON name of a kind: "no_board".
const char* KindName(Said kind);

/// With --json: messages are kept for FinishMessages, not printed.
void SayAsJson(bool json);
bool SayingAsJson();

/// Says `message`: prints it now, or keeps it for the JSON at the end.
void Say(const Message& message);

/// The end of the program, after a command returned `status`: the exit
/// status (kExitBusy in place of a failure whose error was a busy port);
/// with --json the messages kept, as one object on standard error.
int FinishMessages(int status);

}  // namespace motavik::cli
