// The board steps the configuration commands share: read the whole chip
// once, write what changed in one pass, only the registers whose words
// changed, each once, and read back what was written.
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

/// Reads back every register of `registers` (bit n: Reg n; Reg30, which is
/// write-only, through the demand readback at address 37, as the full read
/// takes it) and compares its data bits with the word of `s.config` just
/// written. A write gets no answer: only this tells that the chip took it.
/// True when every one answered with its word; otherwise the read-back's
/// failed transfers, then each register that did not answer or differs, are
/// named on standard error, and false. Runs to its end on a stop request.
bool CheckWrittenWords(const char* command, BoardSession& session, const BoardState& s, std::uint32_t registers);

/// The exit status of a writing command that ended before it wrote: stopped
/// on request (saying so), or kExitBoard (the failure was told already).
int EndedBeforeWriting(const char* command);

/// What a stop request that came once the write had begun is told, when the
/// write failed, and when it succeeded: the registers written and read back.
inline constexpr const char* kWriteRanToItsEnd = "the write ran to its end";
std::string WrittenAndChecked(std::uint32_t registers);

/// "Reg0, Reg11 and Reg21".
std::string RegisterNames(std::uint32_t registers);

/// "Reg0, Reg11 and Reg21 (3 registers)"; "no register" for none.
std::string RegistersWritten(std::uint32_t registers);

}  // namespace motavik::cli
