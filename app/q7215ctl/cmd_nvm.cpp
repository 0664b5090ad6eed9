// q7215ctl nvm-write: programs the chip's own configuration into its
// non-volatile memory and verifies it, as the register display's "Write NVM"
// does.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli_session.h"
#include "services/board_jobs.h"
#include "services/json_vocabulary.h"
#include "cli_args.h"
#include "commands.h"
#include "output.h"
#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "board/nvm_write.h"
#include "stop_signals.h"

namespace motavik::cli {
namespace {

using namespace services;

int RunNvmWrite(const GlobalOptions& global, std::uint32_t dsr, bool json) {
  constexpr const char* kName = "nvm-write";

  // Ctrl-C, SIGTERM or SIGHUP stops at the next safe point: before a
  // program step, or before the read-back (during the wait before it too);
  // a program step in progress runs to its end, and so does the read-back.
  const StopRequests stops;
  const auto stopped = [&](const std::string& state) {
    return StopHere(kName, state) ? StoppedExitStatus() : kExitBoard;
  };
  CommandBoard board(kName);
  if (!board.Open(global)) return stopped("nothing was written");
  const NvmOutcome out = ProgramNvm(board.session, static_cast<int>(dsr));
  if (out.end == NvmOutcome::End::kNotWritten) return stopped("nothing was written");
  if (out.end == NvmOutcome::End::kStopped) return stopped(StoppedNvmWriteState(out.result, static_cast<int>(dsr)));

  const char* verdict = out.succeeded ? "Success!" : "Failed!";
  if (json) {
    PrintJson({{"port", board.session.portPath()},
               {"dsr", dsr},
               {"succeeded", out.succeeded},
               {"verdict", verdict},
               {"sav_read_back", out.result.savReadBack},
               {"differing", RegisterNumbersJson(out.result.differing)},
               {"unread", RegisterNumbersJson(out.result.unread)}});
  } else {
    std::printf("%s\n", verdict);
  }
  TellNvmVerdict(board.notices, out.result);
  const int status = out.succeeded && FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  return EndAfterWriting(kName, status,
                         std::string("the memory was programmed and read back: ") +
                             (out.succeeded ? "Success!" : "Failed!"));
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
      "--dsr 0|1 is required: whether the memory is to hold DSR = 1 (Disable\n"
      "Serial Reset) is the user's answer, as the panel asks it, never a default.\n"
      "\n"
      "With --json: {port, dsr, succeeded, verdict (\"Success!\" or \"Failed!\"),\n"
      "sav_read_back, differing: the registers that read back otherwise, unread:\n"
      "those that did not come back}.\n"
      "\n"
      "Exit status: 0 success, 1 failed, no board, or a transfer failed, 2 bad\n"
      "option (--dsr missing among them; nothing was sent).\n"
      "\n"
      "example:\n"
      "  q7215ctl nvm-write --dsr 0\n"
      "  Success!\n");
  // Asked, as the panel asks it: no default programs a DSR the user did not
  // choose over the one the chip holds.
  auto dsr = std::make_shared<std::uint32_t>(0);
  auto json = std::make_shared<bool>(false);
  app->add_option("--dsr", *dsr, "Disable Serial Reset (Reg29 bit 7) to program, 0 or 1")
      ->type_name("0|1")
      ->required()
      ->transform(IntegerIn(0, 1));
  AddJsonFlag(*app, *json, "the verdict");
  return {app, [dsr, json, &global] { return RunNvmWrite(global, *dsr, *json); }};
}

}  // namespace motavik::cli
