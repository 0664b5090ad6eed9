/*
 * Wraps the two board sequences of the configuration commands and words their outcome. Each
 * sequence takes a mark from BeginSequence and hands it to SequenceRanCleanly, which decides
 * whether it succeeded. ReadChip comes first, since the write sends only words that differ from
 * the chip's.
 */
#include "chip_steps.h"

#include <bit>

#include "cli_args.h"
#include "commands.h"
#include "stop_signals.h"

namespace motavik::cli {

bool ReadChip(const char* command, BoardSession& session, BoardState& s) {
  const std::size_t before = session.BeginSequence();
  FullReadBoardSteps(session.link(), s);
  // The stop is tested first, so a stopped read skips the failure check and its message.
  return !StopRequested() && SequenceRanCleanly(command, session, before, "the full read");
}

std::uint32_t WriteChangedWords(const char* command, BoardSession& session, BoardState& s, bool& clean) {
  // A stop request waits here, so it cannot leave only part of the changed registers written.
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  const std::uint32_t sent = WriteChangedRegisters(session.link(), s);
  clean = SequenceRanCleanly(command, session, before, "the register write");
  return sent;
}

int EndedBeforeWriting(const char* command) {
  return StopHere(command, "nothing was written") ? StoppedExitStatus() : kExitBoard;
}

std::string RegistersWritten(std::uint32_t registers) {
  const int count = std::popcount(registers);
  if (count == 0) return "no register";
  std::string names;
  int named = 0;
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((registers & (1u << n)) == 0) continue;
    ++named;
    // For 0x200801 the count is 3: Reg0 gets no prefix, Reg11 a comma and Reg21 " and ".
    names += (named == 1 ? "" : named == count ? " and " : ", ") + std::string("Reg") + std::to_string(n);
  }
  return names + " (" + std::to_string(count) + (count == 1 ? " register)" : " registers)");
}

}  // namespace motavik::cli
