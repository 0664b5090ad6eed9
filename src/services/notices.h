// How the board services tell their faces what went wrong, and how a face
// asks a board job to stop.
//
// A service never prints: it tells each failure, with its kind, to the
// Notices its face gave it. The command line prints them on standard error
// under the command's name; the Python module raises them as exceptions. A
// face asks a job to stop through its StopSource (signals for the command
// line, Ctrl-C in the interpreter for the module); the job asks it at every
// safe point and before every transfer of a sequence that may stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace motavik::services {

/// What kind of thing a notice tells.
enum class Problem {
  kUnknownField,  // a name that no field has (nothing was sent)
  kBadValue,      // a value its field cannot hold (nothing was sent)
  kNoBoard,       // no board accepted: no bridge, no such port, a silent board
  kBusy,          // the port is held by another program
  kLink,          // transfers of a board sequence failed
  kReadBack,      // a register written did not read back as written
  kNvmVerify,     // the non-volatile memory does not hold what was programmed
  kNote,          // no failure: something the user should know
};

/// Whether a notice of this kind fails the job.
inline bool IsFailure(Problem p) { return p != Problem::kNote; }
/// Whether it says the given input was wrong (nothing was sent then).
inline bool IsUsage(Problem p) { return p == Problem::kUnknownField || p == Problem::kBadValue; }
/// Whether it comes from opening the link.
inline bool IsOpenFailure(Problem p) { return p == Problem::kNoBoard || p == Problem::kBusy; }

/// How the transfers of a board sequence that failed ended (kLink).
struct TransferCounts {
  std::size_t missing = 0;  // replies missing or cut short
  std::size_t damaged = 0;  // replies that failed the reply check
  std::size_t failed = 0;   // transfers that failed on the port
  std::size_t skipped = 0;  // transfers held back after a read got no answer
  bool operator==(const TransferCounts&) const = default;
};

struct Notice {
  Problem problem = Problem::kNote;
  std::string text;  // one sentence or clause, without the program's name
  std::string hint;  // what the user can do; may be empty
  /// The registers it concerns, bit n for Reg n (read-back, NVM check).
  std::uint32_t registers = 0;
  /// A kLink failure of a board sequence: which ("the full read") and how
  /// its transfers ended; empty and zero otherwise.
  std::string sequence{};
  TransferCounts transfers{};
};

class Notices {
 public:
  virtual ~Notices() = default;
  virtual void Tell(const Notice& notice) = 0;
};

class StopSource {
 public:
  virtual ~StopSource() = default;
  /// Whether the user asked the job to stop.
  virtual bool StopRequested() const = 0;
  /// A write that must not stop half-way begins (true) or ends (false).
  virtual void NoteWriting(bool) const {}
};

}  // namespace motavik::services
