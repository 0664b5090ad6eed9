// The board steps the configuration jobs share: read the whole chip once,
// write what changed in one pass, only the registers whose words changed,
// each once, and read back what was written.
#pragma once

#include <string>

#include "board/board_sequences.h"
#include "services/board_session.h"

namespace motavik::services {

/// Reads the whole chip (registers, with Reg30 from the demand readback, and
/// the board words) into `s`. False when a transfer failed (told), or when a
/// stop was asked for (the face says so).
bool ReadChip(BoardSession& session, BoardState& s);

/// Sends every register of `s.config` whose word differs from the chip's,
/// once each, running to its end on a stop request. Returns the registers
/// sent (bit n: Reg n), none of them the chip's until CheckWrittenWords;
/// false in `clean` when a transfer failed (told).
std::uint32_t WriteChangedWords(BoardSession& session, BoardState& s, bool& clean);

/// Reads back every register of `registers` just sent (ReadBackWritten:
/// Reg30, which is write-only, through the demand readback at address 37)
/// and tells what the chip does not hold (TellWriteCheck). A write gets no
/// answer: only this tells that the chip took it. True when every one
/// answered with its word. Runs to its end on a stop request.
bool CheckWrittenWords(BoardSession& session, BoardState& s, std::uint32_t registers);

/// Tells what a write's read-back found, with `s` as it left the image:
/// the registers that did not answer whole and intact (Reg30: the demand
/// readback did not report it, so it is unconfirmed), then each the chip did
/// not take, with the word it holds (kReadBack, naming the registers). True
/// when there was nothing to tell.
bool TellWriteCheck(Notices& notices, const WriteCheck& check, const BoardState& s);

/// What a stop request that came once the write had begun is told, when the
/// write failed, and when it succeeded: the registers written and read back.
inline constexpr const char* kWriteRanToItsEnd = "the write ran to its end";
std::string WrittenAndChecked(std::uint32_t registers);

/// "Reg0, Reg11 and Reg21 (3 registers)"; "no register" for none.
std::string RegistersWritten(std::uint32_t registers);

}  // namespace motavik::services
