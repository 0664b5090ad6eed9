#include "services/chip_steps.h"

#include <bit>
#include <cstdio>

namespace motavik::services {

bool ReadChip(BoardSession& session, BoardState& s) {
  const std::size_t before = session.BeginSequence();
  FullReadBoardSteps(session.link(), s);
  // The stop is tested first, so transfers held back by it are not told as link failures. A stop
  // that arrives just after the last transfer also makes the read return false.
  return !session.StopRequested() && session.SequenceRanCleanly(before, "the full read");
}

std::uint32_t WriteChangedWords(BoardSession& session, BoardState& s, bool& clean) {
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  const std::uint32_t sent = SendChangedRegisters(session.link(), s);
  clean = session.SequenceRanCleanly(before, "the register write");
  return sent;
}

namespace {

std::string Hex3(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%.3X", word);
  return text;
}

constexpr std::uint32_t kReg30 = 1u << 30;

}  // namespace

bool CheckWrittenWords(BoardSession& session, BoardState& s, std::uint32_t registers) {
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kCheckToEnd);
  const WriteCheck check = ReadBackWritten(session.link(), s, registers);
  session.SequenceRanCleanly(before, "the read-back after the write");
  return TellWriteCheck(session.notices(), check, s);
}

bool TellWriteCheck(Notices& notices, const WriteCheck& check, const BoardState& s) {
  const std::uint32_t unanswered = check.unconfirmed & ~kReg30;
  if (unanswered != 0) {
    notices.Tell({Problem::kReadBack,
                  RegisterList(unanswered) +
                      " did not answer the read-back whole and intact after the write: the chip may not hold "
                      "what was written there",
                  {}, unanswered});
  }
  if ((check.unconfirmed & kReg30) != 0) {
    notices.Tell({Problem::kReadBack,
                  "Reg30 is write-only, and the demand readback (address 37) did not report it whole and intact "
                  "after the write: whether the chip took the " +
                      Hex3(static_cast<std::uint32_t>(check.wordsSent[30]) & static_cast<std::uint32_t>(DataMask(30))) +
                      " written is unconfirmed",
                  {}, kReg30});
  }
  for (int n = 0; n < kRegisterCount; ++n) {
    if (((check.notTaken >> n) & 1u) == 0) continue;
    const auto mask = static_cast<std::uint32_t>(DataMask(n));
    const std::string held = Hex3(static_cast<std::uint32_t>(s.configWritten[n]) & mask);
    const std::string sent = Hex3(static_cast<std::uint32_t>(check.wordsSent[n]) & mask);
    notices.Tell({Problem::kReadBack,
                  n == 30 ? "Reg30 reads back " + held + " from the demand readback (address 37), not the " + sent +
                                " written: the chip did not take it"
                          : "Reg" + std::to_string(n) + " reads back " + held + ", not the " + sent +
                                " written: the chip did not take it",
                  {}, 1u << n});
  }
  return check.ok();
}

std::string WrittenAndChecked(std::uint32_t registers) {
  if (registers == 0) return std::string(kWriteRanToItsEnd) + ": no register needed writing";
  return std::string(kWriteRanToItsEnd) + ": " + RegistersWritten(registers) + " written and read back as written";
}

std::string RegistersWritten(std::uint32_t registers) {
  // One bit stands for one register: 0x200801 has bits 0, 11 and 21 set, so the count is 3.
  const int count = std::popcount(registers);
  if (count == 0) return "no register";
  return RegisterList(registers) + " (" + std::to_string(count) + (count == 1 ? " register)" : " registers)");
}

}  // namespace motavik::services
