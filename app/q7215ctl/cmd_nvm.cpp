// q7215ctl nvm-write: programs the chip's own configuration into its
// non-volatile memory and verifies it, as the register display's "Write NVM"
// does.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board_session.h"
#include "cli_args.h"
#include "commands.h"
#include "output.h"
#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "board/nvm_write.h"
#include "stop_signals.h"

namespace motavik::cli {
namespace {

/// What a write that stopped at a safe point left: the program steps that
/// went out, and whether the memory took them.
std::string StoppedWriteState(const NvmWriteResult& result, int dsr) {
  if (result.programSteps == 0) return "nothing was written";
  const int sav = result.programSteps - 1;  // SAV of the last step sent: 0, 1, 2
  std::string state = "program step " + std::to_string(result.programSteps) + " of " +
                      std::to_string(kNvmProgramSteps) + " was sent (every register written, SAV = " +
                      std::to_string(sav) + ", DSR = " + std::to_string(dsr) + "); ";
  if (result.programSteps < kNvmProgramSteps) return state + "the non-volatile memory was not programmed";
  return state + "the non-volatile memory was programmed but not read back to check it";
}

int RunNvmWrite(const GlobalOptions& global, std::uint32_t dsr) {
  constexpr const char* kName = "nvm-write";

  // Ctrl-C, SIGTERM or SIGHUP stops at the next safe point: before a
  // program step, or before the read-back (during the wait before it too);
  // a program step in progress runs to its end, and so does the read-back.
  const StopRequests stops;
  const auto stopped = [&](const std::string& state) {
    return StopHere(kName, state) ? StoppedExitStatus() : kExitBoard;
  };
  BoardSession session;
  if (!session.Open(global)) return stopped("nothing was written");
  BoardState s;
  std::size_t before = session.BeginSequence();
  FullReadBoardSteps(session.link(), s);
  if (StopRequested()) return stopped("nothing was written");
  if (!SequenceRanCleanly(kName, session, before, "the full read")) return kExitBoard;

  before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  const NvmWriteResult result =
      WriteNvmAndVerify(session.link(), s, static_cast<int>(dsr), [] { return StopRequested(); });
  if (result.stopped) {
    SequenceRanCleanly(kName, session, before, "the non-volatile write");
    return stopped(StoppedWriteState(result, static_cast<int>(dsr)));
  }
  const bool linkClean = SequenceRanCleanly(kName, session, before, "the non-volatile write");

  // One verdict: a transfer that failed after the read-back (the final pass
  // that leaves the live registers as programmed) fails the write as much as
  // a wrong word does.
  const bool succeeded = result.ok() && linkClean;
  std::printf("%s\n", succeeded ? "Success!" : "Failed!");
  const std::uint32_t wrong = result.differing & ~result.unread;
  if (wrong != 0)
    std::fprintf(stderr, "q7215ctl %s: the memory read back differs from what was programmed in %s\n", kName,
                 RegisterList(wrong).c_str());
  if (result.unread != 0)
    std::fprintf(stderr, "q7215ctl %s: the read-back of %s did not come back whole and intact, so the memory is unchecked there\n",
                 kName, RegisterList(result.unread).c_str());
  if (result.differing == 0 && !result.ok())
    std::fprintf(stderr, "q7215ctl %s: SAV read back as %d, expected 1\n", kName, result.savReadBack);
  const int status = succeeded && FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  return EndAfterWriting(kName, status,
                         std::string("the memory was programmed and read back: ") + (succeeded ? "Success!" : "Failed!"));
}

}  // namespace

CommandEntry AddNvmWrite(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "nvm-write", "program the chip's configuration into its non-volatile memory",
      "Reads the whole chip, then programs that configuration into the chip's\n"
      "non-volatile memory as the panel's \"Write NVM\" does: three program\n"
      "steps (all 31 registers and command 7, with SAV = 0, 1 and 2 and the\n"
      "chosen DSR), a 600 ms wait, and the read-back (command 8, Reg0..Reg29).\n"
      "Prints \"Success!\" when SAV reads back as 1 and every register read\n"
      "back (SAV aside) equals the word programmed, else \"Failed!\" and names\n"
      "the registers that differ.\n"
      "\n"
      "The reads after command 8 return the memory's contents, not the live\n"
      "registers; a final pass then leaves the live registers as programmed,\n"
      "with the SAV read back: Reg24 and Reg29 are written again where the\n"
      "program steps changed SAV or DSR (1 ms after each), and Reg0..Reg29 are\n"
      "read after command 1, so `get SAV` afterwards reads what was read back.\n"
      "\n"
      "Ctrl-C, SIGTERM or SIGHUP stops at the next safe point, before a program\n"
      "step or before the read-back (the 600 ms wait included; a step in\n"
      "progress runs to its end), and says what was written: after the last\n"
      "step, that the memory was programmed but not verified (exit status 130,\n"
      "143 or 129). One during the read-back lets the command finish, and only\n"
      "turns the exit status of a success into 130, 143 or 129, saying so. A\n"
      "second one stops at once.\n"
      "\n"
      "Exit status: 0 success, 1 failed, no board, or a transfer failed, 2 bad\n"
      "option.\n"
      "\n"
      "example:\n"
      "  q7215ctl nvm-write --dsr 0\n"
      "  Success!\n");
  auto dsr = std::make_shared<std::uint32_t>(0);
  app->add_option("--dsr", *dsr, "Disable Serial Reset (Reg29 bit 7) to program, 0 or 1 (default 0)")
      ->type_name("0|1")
      ->transform(IntegerIn(0, 1));
  return {app, [dsr, &global] { return RunNvmWrite(global, *dsr); }};
}

}  // namespace motavik::cli
