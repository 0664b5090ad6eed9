// q7215ctl nvm-write: programs the chip's own configuration into its
// non-volatile memory and verifies it, as the register display's "Write NVM"
// does.
#include <cstdio>
#include <string>
#include <vector>

#include "board_session.h"
#include "cli_args.h"
#include "commands.h"
#include "core/board_sequences.h"
#include "core/field_catalogue.h"

namespace motavik::cli {
namespace {

constexpr int kProgramStep = 1;
constexpr int kReadBackStep = 0;
/// SAV of the three program steps, in order.
constexpr int kProgramSav[] = {0, 1, 2};
/// Wait between the last program step and the read-back, in milliseconds.
constexpr int kBeforeReadBackMs = 600;
/// SAV read back once the chip has stored its configuration.
constexpr int kStoredSav = 1;

/// The three program steps on the image in `s`: DSR and SAV by field
/// update, all 31 registers, command 7.
void ProgramSteps(BoardLink& link, BoardState& s, int dsr) {
  for (int sav : kProgramSav) NvmStep(link, s, kProgramStep, dsr, sav);
}

/// The wait, then the read-back step: command 8 and Reg0..Reg29 into `s`.
/// Returns the SAV value read back.
int ReadBackStep(BoardLink& link, BoardState& s, int dsr) {
  link.Pause(kBeforeReadBackMs);
  int savReadBack = 0;
  NvmStep(link, s, kReadBackStep, dsr, savReadBack);
  return savReadBack;
}

/// Leaves the chip holding the image that was programmed, with the SAV value
/// the chip read back.
///
/// The read-back step makes the chip reload Reg0..Reg29 from its
/// non-volatile memory, so the words just read back are what the chip holds
/// now (the read-back records them as the chip's). Reg30 is not read back and
/// keeps the word the program steps wrote. After a successful store the
/// memory holds the programmed image (with SAV = 1) and nothing is sent;
/// after a failed one every register the memory's older contents changed is
/// sent again, so the chip does not silently run with another configuration.
void RestoreProgrammedImage(BoardLink& link, BoardState& s, const Config& programmed, int savReadBack) {
  s.config = programmed;
  FieldByName("SAV").Set(s.config, savReadBack);
  WriteChangedRegisters(link, s);
}

int RunNvmWrite(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "nvm-write";
  std::uint32_t dsr = 0;
  const IntegerOption integers[] = {{"--dsr", 0, 1, &dsr}};
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {integers, {}, {}, 0, 0}, positional)) return kExitUsage;

  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  BoardState s;
  std::size_t before = session.TransferFailures();
  FullReadBoardSteps(session.link(), s);
  if (!SequenceRanCleanly(kName, session, before, "the full read")) return kExitBoard;

  before = session.TransferFailures();
  ProgramSteps(session.link(), s, static_cast<int>(dsr));
  const Config programmed = s.config;
  const int savReadBack = ReadBackStep(session.link(), s, static_cast<int>(dsr));
  RestoreProgrammedImage(session.link(), s, programmed, savReadBack);
  const bool linkClean = SequenceRanCleanly(kName, session, before, "the non-volatile write");

  const bool stored = savReadBack == kStoredSav;
  std::printf("%s\n", stored ? "Success!" : "Failed!");
  if (!stored && linkClean)
    std::fprintf(stderr, "q7215ctl %s: SAV read back as %d, expected %d\n", kName, savReadBack, kStoredSav);
  return stored && linkClean ? kExitOk : kExitBoard;
}

const Command kNvmWrite{
    "nvm-write", "program the chip's configuration into its non-volatile memory",
    "usage: q7215ctl [--port PATH] nvm-write [--dsr 0|1]\n"
    "\n"
    "Reads the whole chip, then programs that configuration into the chip's\n"
    "non-volatile memory as the panel's \"Write NVM\" does: three program\n"
    "steps (all 31 registers and command 7, with SAV = 0, 1 and 2 and the\n"
    "chosen DSR), a 600 ms wait, and the read-back (command 8, Reg0..Reg29).\n"
    "Prints \"Success!\" when SAV reads back as 1, else \"Failed!\".\n"
    "\n"
    "The read-back makes the chip reload its registers from the memory; the\n"
    "registers whose words then differ from the programmed ones are written\n"
    "again, so after a failed store the chip still runs with the programmed\n"
    "configuration.\n"
    "\n"
    "  --dsr 0|1    Disable Serial Reset (Reg29 bit 7) to program (default 0)\n"
    "\n"
    "Exit status: 0 success, 1 failed, no board, or a transfer failed, 2 bad\n"
    "option.\n"
    "\n"
    "example:\n"
    "  q7215ctl nvm-write --dsr 0\n"
    "  Success!",
    RunNvmWrite};
const Registration kNvmWriteRegistration{kNvmWrite};

}  // namespace
}  // namespace motavik::cli
