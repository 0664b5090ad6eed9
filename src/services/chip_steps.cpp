#include "chip_steps.h"

#include <bit>
#include <cstdio>
#include <vector>

#include "cli_args.h"
#include "commands.h"
#include "stop_signals.h"

namespace motavik::cli {

bool ReadChip(const char* command, BoardSession& session, BoardState& s) {
  const std::size_t before = session.BeginSequence();
  FullReadBoardSteps(session.link(), s);
  return !StopRequested() && SequenceRanCleanly(command, session, before, "the full read");
}

std::uint32_t WriteChangedWords(const char* command, BoardSession& session, BoardState& s, bool& clean) {
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  const std::uint32_t sent = WriteChangedRegisters(session.link(), s);
  clean = SequenceRanCleanly(command, session, before, "the register write");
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

bool CheckWrittenWords(const char* command, BoardSession& session, const BoardState& s, std::uint32_t registers) {
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kCheckToEnd);
  std::uint32_t unanswered = 0;
  std::vector<std::string> differing;
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((registers & (1u << n)) == 0) continue;
    const RegisterRead read = ReadBack(session.link(), n);
    const auto mask = static_cast<std::uint32_t>(DataMask(n));
    const std::uint32_t written = static_cast<std::uint32_t>(s.config[n]) & mask;
    if (!read.ok())
      unanswered |= 1u << n;
    else if ((read.value & mask) != written)
      differing.push_back("Reg" + std::to_string(n) + " reads back " + Hex3(read.value & mask) + ", not the " +
                          Hex3(written) + " written");
  }
  SequenceRanCleanly(command, session, before, "the read-back after the write");
  if (unanswered != 0) {
    std::fprintf(stderr,
                 "q7215ctl %s: %s did not answer the read-back whole and intact after the write: the chip may not "
                 "hold what was written there\n",
                 command, RegisterNames(unanswered).c_str());
  }
  for (const std::string& d : differing) std::fprintf(stderr, "q7215ctl %s: %s\n", command, d.c_str());
  return unanswered == 0 && differing.empty();
}

int EndedBeforeWriting(const char* command) {
  return StopHere(command, "nothing was written") ? StoppedExitStatus() : kExitBoard;
}

std::string WrittenAndChecked(std::uint32_t registers) {
  if (registers == 0) return std::string(kWriteRanToItsEnd) + ": no register needed writing";
  return std::string(kWriteRanToItsEnd) + ": " + RegistersWritten(registers) + " written and read back as written";
}

std::string RegisterNames(std::uint32_t registers) {
  const int count = std::popcount(registers);
  std::string names;
  int named = 0;
  for (int n = 0; n < kRegisterCount; ++n) {
    if ((registers & (1u << n)) == 0) continue;
    ++named;
    names += (named == 1 ? "" : named == count ? " and " : ", ") + std::string("Reg") + std::to_string(n);
  }
  return names;
}

std::string RegistersWritten(std::uint32_t registers) {
  const int count = std::popcount(registers);
  if (count == 0) return "no register";
  return RegisterNames(registers) + " (" + std::to_string(count) + (count == 1 ? " register)" : " registers)");
}

}  // namespace motavik::cli
