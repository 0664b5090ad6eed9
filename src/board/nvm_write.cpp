#include "board/nvm_write.h"

#include <optional>
#include <string>

#include "model/field_catalogue.h"
#include "model/register_model.h"

namespace motavik {
namespace {

constexpr int kProgramDirection = 1;
constexpr int kReadBackDirection = 0;
/// SAV of the three program steps, in order.
constexpr int kProgramSav[kNvmProgramSteps] = {0, 1, 2};
/// Wait between the last program step and the read-back, in milliseconds.
constexpr int kBeforeReadBackMs = 600;
constexpr int kLastReadBackRegister = 29;  // Reg30 is write-only
constexpr int kAfterRegisterMs = 1;
constexpr int kAfterFullReadCommandMs = 100;

// The last program step left SAV = 2 in the live Reg24, and the reads after
// command 8 returned the memory's words, not the live registers. The panel
// shows the SAV read back and the DSR programmed: send Reg24 and Reg29 where
// the live word may differ from what is shown (the program steps changed
// their SAV or DSR bits), 1 ms after each, then read the live registers
// again (command 1), so the image and the chip agree afterwards.
void RestoreShownWords(BoardLink& link, BoardState& s, const Config& shownBefore, const NvmReadBack& memory,
                       const Field& savField, const Field& dsrField) {
  if ((memory.read >> savField.reg) & 1u) {
    const Config before = s.config;
    savField.Set(s.config, savField.Get(memory.memory));
    s.MarkUserChange(before);
    s.userBits[savField.reg] |= savField.mask;
  }
  for (const Field* f : {&savField, &dsrField}) {
    const int n = f->reg;
    const bool changedBySequence = f->Get(shownBefore) != f->Get(s.config) || s.NeedsSend(n);
    const std::optional<std::uint32_t> word = s.WordToSend(n);
    if (!changedBySequence || !word) continue;
    if (link.WriteRegisterLive(static_cast<unsigned>(n), *word) == TransferResult::kOk) s.TakeSent(n, *word);
    link.Pause(kAfterRegisterMs);
  }
  link.WriteCommand(static_cast<std::uint32_t>(CommandCode::kFullRead));
  link.Pause(kAfterFullReadCommandMs);
  for (int n = 0; n <= kLastReadBackRegister; ++n)
    s.TakeRegisterRead(n, link.TryReadRegister(static_cast<unsigned>(n)), UserEdits::kKeep);
  // Reg30 is write-only: the demand readback tells whether the chip took
  // the word the program steps sent.
  ReadBackWritten(link, s, 1u << 30);
}

}  // namespace

NvmWriteResult WriteNvmAndVerify(BoardLink& link, BoardState& s, int dsr, const std::function<bool()>& stopHere) {
  NvmWriteResult result;
  if (!AllSendable(s)) {
    result.refused = true;
    return result;
  }
  const Field& savField = kSavField;
  const Field& dsrField = kDsrField;
  const Config shownBefore = s.config;
  const auto stop = [&] { return stopHere && stopHere(); };
  for (int sav : kProgramSav) {
    if (stop()) break;
    NvmStep(link, s, kProgramDirection, dsr, sav);
    ++result.programSteps;
  }
  result.programmed = s.config;
  if (result.programSteps < kNvmProgramSteps || stop()) {
    result.stopped = true;
    return result;
  }
  link.Pause(kBeforeReadBackMs);
  // The wait is part of the last safe point: a stop asked for meanwhile
  // ends the write before the read-back too.
  if (stop()) {
    result.stopped = true;
    return result;
  }
  NvmReadBack memory;
  NvmStep(link, s, kReadBackDirection, dsr, result.savReadBack, &memory);
  result.readBack = true;

  // The chip marks its stored copy with SAV itself: that field is not compared.
  for (int n = 0; n <= kLastReadBackRegister; ++n) {
    std::uint32_t compared = static_cast<std::uint32_t>(DataMask(n));
    if (n == savField.reg) compared &= ~savField.mask;
    const bool read = (memory.read >> n) & 1u;
    const auto got = static_cast<std::uint32_t>(memory.memory[n]);
    const auto sent = static_cast<std::uint32_t>(result.programmed[n]);
    if (!read) result.unread |= 1u << n;
    if (!read || ((got ^ sent) & compared) != 0) result.differing |= 1u << n;
  }
  RestoreShownWords(link, s, shownBefore, memory, savField, dsrField);
  return result;
}

NvmVerdict VerdictOf(const NvmWriteResult& result) {
  NvmVerdict v;
  v.ok = result.ok();
  v.wrong = result.differing & ~result.unread;
  v.unread = result.unread;
  v.savReadBack = result.savReadBack;
  return v;
}

std::string NvmDiffersText(std::uint32_t registers) {
  return "the memory read back differs from what was programmed in " + RegisterList(registers);
}

std::string NvmUncheckedText(std::uint32_t registers) {
  return "the read-back of " + RegisterList(registers) +
         " did not come back whole and intact, so the memory is unchecked there";
}

std::string SavReadBackText(int savReadBack) { return "SAV read back as " + std::to_string(savReadBack); }

}  // namespace motavik
