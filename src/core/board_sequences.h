// The fixed board sequences over a BoardLink: the changed-register write, the
// status poll, the board steps of Clear, the full read and full write, the
// acquisition block read, Single Capture, the non-volatile memory step, the
// test command and Read ID. Display steps (RegistersToPages, RefreshDisplays)
// are not part of these functions; the panel engine runs them after.
#pragma once

#include <cstdint>

#include "core/board_link.h"
#include "core/register_model.h"

namespace motavik {

/// The engine's data the sequences read and write.
struct BoardState {
  Config config{};
  /// Each register word as last sent by WriteChangedRegisters.
  Config configWritten{};
  /// Bit n set once register n has been sent by WriteChangedRegisters. Until
  /// then the register counts as changed, so the first pass after start-up
  /// sends every register once and the chip surely holds the image.
  std::uint32_t writtenOnce = 0;
  BoardWords boardWords{};
  std::int32_t statusLatched = 0;
};

/// Sends, in ascending order 0..30, every register whose word differs from
/// the one last sent (WriteLive, then 1 ms). Slot 31 is never sent. A
/// register whose send failed stays changed and goes out with a later pass.
void WriteChangedRegisters(BoardLink& link, BoardState& s);

/// Command 6, 1 ms, then reads 40 -> slot 8, 43 -> slot 10, 41 -> slot 9.
void PollStatus(BoardLink& link, BoardState& s);

/// Clear: steps 1 to 5 (latched copies dropped unless a latch is in progress,
/// command 5 twice with its reads, reads of 32 and 40, StatusLatched = 0).
void ClearStatusBoardSteps(BoardLink& link, BoardState& s);

/// Full read: command 1, 100 ms, reads 0..30, 32..40, 41, 43; slot 30 taken
/// from the readback of address 37.
void FullReadBoardSteps(BoardLink& link, BoardState& s);

/// Full write: writes 0..30 (1 ms each), command 2, 50 ms, reads 41 and 43.
void UpdateGuiToIc(BoardLink& link, BoardState& s);

/// Command 3, 13 ms, the block read; the eleven words into slots 0..10.
void ReadAcquisitionBlock(BoardLink& link, BoardState& s);

/// Single Capture board steps: command 1, 100 ms, reads 0..29, 32..40, 41, 43
/// with 1 ms after each read but the last; slot 30 from the readback of
/// address 37.
void SingleCaptureBoardSteps(BoardLink& link, BoardState& s);

/// One non-volatile step. Direction 1: DSR and SAV by field update, writes
/// 0..30 (1 ms each), command 7, 10 ms. Direction 0: command 8, 10 ms, reads
/// 0..29 (1 ms each), sav = SAV read back. Other directions: nothing.
void NvmStep(BoardLink& link, BoardState& s, int direction, int dsr, int& sav);

/// The hidden TEST button: command 15.
void SendTestCommand(BoardLink& link);

/// The hidden Read ID button: the word at address 255.
std::uint32_t ReadBoardId(BoardLink& link);

}  // namespace motavik
