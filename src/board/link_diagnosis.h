// Why no board is accepted, and what the user can do about it: the one
// explanation both faces give (the panel's link tool tip, the command line's
// error messages), built from how the last search, open and link check went.
#pragma once

#include <string>

#include "board/board_link.h"

namespace motavik {

struct LinkDiagnosis {
  bool connected = false;  // a board is accepted now
  std::string summary;     // one sentence: what is the case
  std::string hint;        // what the user can do; empty when nothing helps
  /// What the link cannot check of the board's block replies, and how many
  /// it refused: a line each; empty when there is nothing to say.
  std::string checks;
};

/// The `checks` lines of a link: kBlockValuesUnchecked when the board's block
/// replies carry no checksum (or the checksum learnt was dropped again, said
/// so), and the count of block replies a check refused, whose samples were
/// not taken.
std::string BlockReplyChecks(const BoardLink& link);

/// What the user can do about a link that failed, in the words of one
/// operating system: its groups and device rules, or its Device Manager.
struct LinkRemedies {
  const char* permission;  // the port refuses this user
  const char* busy;        // another program holds the port
  const char* notFound;    // no such port
  const char* noBridge;    // no board found, no port named
  /// The USB bridge holds replies for `ms` (> 1) milliseconds on `portPath`.
  std::string (*latency)(int ms, const std::string& portPath);
};
const LinkRemedies& LinuxRemedies();
const LinkRemedies& WindowsRemedies();
/// The remedies of the system this program was built for.
const LinkRemedies& SystemRemedies();

LinkDiagnosis DiagnoseLink(const BoardLink& link, const LinkRemedies& remedies = SystemRemedies());

}  // namespace motavik
