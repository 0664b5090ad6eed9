// The board steps the configuration commands share: read the whole chip
// once, and write what changed in one pass, only the registers whose words
// changed, each once.
#pragma once

#include <string>

#include "board/board_sequences.h"
#include "board_session.h"

namespace motavik::cli {

/// Reads the whole chip (registers, with Reg30 from the demand readback, and
/// the board words) into `s`. False when a transfer failed, with a message,
/// or when a stop was asked for (the caller says so).
bool ReadChip(const char* command, BoardSession& session, BoardState& s);

/// Sends every register of `s.config` whose word differs from the chip's,
/// once each, running to its end on a stop request. Returns the registers
/// sent (bit n: Reg n); false in `clean` when a transfer failed (with a
/// message).
std::uint32_t WriteChangedWords(const char* command, BoardSession& session, BoardState& s, bool& clean);

/// The exit status of a writing command that ended before it wrote: stopped
/// on request (saying so), or kExitBoard (the failure was told already).
int EndedBeforeWriting(const char* command);

/// "Reg0, Reg11 and Reg21 (3 registers)"; "no register" for none.
std::string RegistersWritten(std::uint32_t registers);

}  // namespace motavik::cli
