/*
 * Reads a chip's image, writes the registers that changed, and compares what the chip then holds
 * with what was sent. Each step begins its own sequence on the session, which sets how a stop
 * request acts on it. The register mask returned by the write is what the check takes, along with
 * the same board state.
 */
#include "services/chip_steps.h"

#include <bit>
#include <cstdio>
#include <vector>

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
  const std::uint32_t sent = WriteChangedRegisters(session.link(), s);
  // The mask and the flag are independent: registers can be reported as sent although `clean` is
  // false.
  clean = session.SequenceRanCleanly(before, "the register write");
  return sent;
}

namespace {

/// The word of register n as the chip gives it back: Reg30 from the demand
/// readback.
RegisterRead ReadBack(BoardLink& link, int n) {
  const unsigned at = n == 30 ? address::kFirstReadback + slot::kDemand : static_cast<unsigned>(n);
  return link.TryReadRegister(at);
}

std::string Hex3(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%.3X", word);
  return text;
}

}  // namespace

// An empty mask reads nothing and returns true.
bool CheckWrittenWords(BoardSession& session, const BoardState& s, std::uint32_t registers) {
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kCheckToEnd);
  std::uint32_t unanswered = 0;
  std::vector<Notice> differing;
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((registers & (1u << n)) == 0) continue;
    const RegisterRead read = ReadBack(session.link(), n);
    // Both words are cut to the data bits before comparing: under a mask of 0xFF, 0x1F4 and 0x0F4
    // would count as equal.
    const auto mask = static_cast<std::uint32_t>(DataMask(n));
    const std::uint32_t written = static_cast<std::uint32_t>(s.config[n]) & mask;
    if (!read.ok())
      unanswered |= 1u << n;
    else if ((read.value & mask) != written)
      differing.push_back({Problem::kReadBack,
                           "Reg" + std::to_string(n) + " reads back " + Hex3(read.value & mask) + ", not the " +
                               Hex3(written) + " written",
                           {}, 1u << n});
  }
  // The result can be dropped, since a read that failed already has its bit in `unanswered`.
  // Differences wait in a list so that they are told after the link failure and the missing
  // answers.
  session.SequenceRanCleanly(before, "the read-back after the write");
  if (unanswered != 0) {
    session.notices().Tell({Problem::kReadBack,
                            RegisterList(unanswered) +
                                " did not answer the read-back whole and intact after the write: the chip may not "
                                "hold what was written there",
                            {}, unanswered});
  }
  for (const Notice& d : differing) session.notices().Tell(d);
  return unanswered == 0 && differing.empty();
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
