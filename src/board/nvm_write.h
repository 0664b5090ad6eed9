// Programming the chip's non-volatile memory and checking what it stored, as
// the register display's "Write NVM" and `q7215ctl nvm-write` both do:
// three program steps (every register, then command 7, with SAV = 0, 1 and 2
// and the chosen DSR), a 600 ms wait, the read-back (command 8, Reg0..Reg29),
// a comparison of every word read back with the word programmed, and the
// final pass that leaves the live registers as the panel shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "board/board_link.h"
#include "board/board_sequences.h"

namespace motavik {

inline constexpr int kNvmProgramSteps = 3;

struct NvmWriteResult {
  /// Nothing was sent: a register held a word the chip did not give.
  bool refused = false;
  /// The write ended at a safe point because it was asked to stop.
  bool stopped = false;
  /// Program steps sent, 0..kNvmProgramSteps; the memory stores with the last.
  int programSteps = 0;
  /// Whether the read-back ran.
  bool readBack = false;
  /// The image as the last program step sent it.
  Config programmed{};
  /// SAV as read back; 1 once the chip has stored its configuration.
  int savReadBack = 0;
  /// Reg0..Reg29 whose word read back (data bits, SAV aside) differs from the
  /// one programmed, or did not come back completely: bit n for Reg n.
  std::uint32_t differing = 0;
  /// Those of `differing` that did not come back completely.
  std::uint32_t unread = 0;

  /// The memory holds what was programmed, and the chip says it stored it.
  bool ok() const { return !refused && !stopped && savReadBack == 1 && differing == 0; }
};

/// The memory's verdict on a write, as every face tells it: what the check
/// found, as facts; the words for them below.
struct NvmVerdict {
  bool ok = false;           // NvmWriteResult::ok()
  std::uint32_t wrong = 0;   // registers read back whole with another word than the one programmed
  std::uint32_t unread = 0;  // registers that did not come back whole and intact: unchecked there
  int savReadBack = 0;       // SAV as read back (1: the chip stored its configuration)
  /// Every register the check reached read back as programmed, yet the
  /// store is not confirmed (SAV not 1, or the write refused or stopped).
  bool storeUnconfirmed() const { return !ok && wrong == 0 && unread == 0; }
};

NvmVerdict VerdictOf(const NvmWriteResult& result);

/// "the memory read back differs from what was programmed in Reg3 and Reg7"
std::string NvmDiffersText(std::uint32_t registers);
/// "the read-back of Reg3 did not come back whole and intact, so the memory
/// is unchecked there"
std::string NvmUncheckedText(std::uint32_t registers);
/// "SAV read back as 0"
std::string SavReadBackText(int savReadBack);

/// Runs the whole write and its check. The reads after command 8 return the
/// memory's contents, which are compared with the words programmed but never
/// taken for the live registers. A final pass then leaves the live registers
/// as the image shows them: the SAV read back and the DSR programmed (Reg24
/// and Reg29 sent with WriteLive where the program steps changed those
/// bits, 1 ms after each), and reads Reg0..Reg29 again after command 1, so
/// the image is the chip's, and Reg30 through the demand readback (address
/// 37), which says whether the chip took its word. `stopHere`, when given,
/// is asked at each safe point, before every program step and before the
/// read-back (before and after the wait that precedes it); true ends the
/// write there (`stopped`), a program step in progress having run to its
/// end.
NvmWriteResult WriteNvmAndVerify(BoardLink& link, BoardState& s, int dsr,
                                 const std::function<bool()>& stopHere = {});

}  // namespace motavik
