// The status commands of q7215ctl: one look at the chip's flags and
// readbacks (status), and a stream of the readbacks in physical units
// (monitor).
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "board_session.h"
#include "cli_args.h"
#include "commands.h"
#include "output.h"
#include "board/board_sequences.h"
#include "model/flag_names.h"
#include "tools/readback_record.h"
#include "tools/readbacks.h"

namespace motavik::cli {
namespace {

const char* SetOrClear(bool set) { return set ? "set" : "clear"; }

unsigned Hex(std::int32_t word) { return static_cast<unsigned>(word); }

// ---- status -----------------------------------------------------------------

void PrintStatusFlags(const BoardState& s) {
  const std::int32_t status = s.boardWords[slot::kStatus40];
  const std::int32_t mask = s.config[kStatusMaskRegister];
  std::printf("status flags (address 40): 0x%.4X\n", Hex(status));
  for (const StatusFlagName& f : kStatusFlagNames) {
    const bool masked = f.maskable && FlagSet(mask, f.bit);
    std::printf("  %-4.*s %s%s\n", static_cast<int>(f.text.size()), f.text.data(),
                SetOrClear(FlagSet(status, f.bit)), masked ? " (masked)" : "");
  }
  std::printf("  current limiting (bit %d): %s\n", kCurrentLimitingBit,
              SetOrClear(FlagSet(status, kCurrentLimitingBit)));
}

void PrintDiagnosticFlags(const BoardState& s) {
  const std::int32_t diagnostic = s.boardWords[slot::kDiagnostic];
  std::printf("diagnostic flags (address 32): 0x%.4X\n", Hex(diagnostic));
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames) {
    std::printf("  %-4.*s %s\n", static_cast<int>(f.text.size()), f.text.data(),
                SetOrClear(FlagSet(diagnostic, f.bit)));
  }
}

void PrintReadbacks(const BoardState& s, const MotorFacts& facts) {
  const std::array<ShownReadback, kReadbackCount> shown = ShownReadbacks(
      s.boardWords, s.config, static_cast<std::int32_t>(facts.polePairs), static_cast<std::int32_t>(facts.rShunt));
  std::printf("readbacks (pole pairs %u, sense resistor %u mohm):\n", facts.polePairs, facts.rShunt);
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    const ShownReadback& r = shown[static_cast<std::size_t>(q.id)];
    std::printf("  %-20.*s %-7s %10s %.*s\n", static_cast<int>(q.mainLabel.size()), q.mainLabel.data(),
                r.hex.c_str(), r.physical.c_str(), static_cast<int>(q.unit.size()), q.unit.data());
  }
}

int RunStatus(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "status";
  MotorFacts facts = DefaultMotorFacts();
  const std::vector<IntegerOption> integers = MotorFactOptions(facts);
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {integers, {}, {}, 0, 0}, positional)) return kExitUsage;

  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  // The full read brings the register image (SR, MIT, PAM and the mask
  // register) and every board word; the status poll then refreshes 40, 43
  // and 41.
  BoardState s;
  const std::size_t before = session.TransferFailures();
  FullReadBoardSteps(session.link(), s);
  PollStatus(session.link(), s);
  if (!SequenceRanCleanly(kName, session, before, "the status read")) return kExitBoard;

  PrintStatusFlags(s);
  PrintDiagnosticFlags(s);
  std::printf("latched status: address 41 0x%.4X, address 43 0x%.4X\n", Hex(s.boardWords[slot::kStatus41]),
              Hex(s.boardWords[slot::kStatus43]));
  PrintReadbacks(s, facts);
  return kExitOk;
}

const Command kStatus{
    "status", "print the status and diagnostic flags and the readbacks",
    "usage: q7215ctl [--port PATH] status [--pole-pairs N] [--rshunt MOHM]\n"
    "\n"
    "Reads the whole chip and polls the status (command 6), then prints: the\n"
    "status flags of address 40 by name, set or clear (a maskable flag whose\n"
    "Reg28 bit is set is marked \"(masked)\"), and the current-limiting bit\n"
    "11; the diagnostic flags of address 32; the reported status words of 41\n"
    "and 43 in hexadecimal; the seven readbacks in hexadecimal as the panel\n"
    "shows them and in physical units, converted with SR, MIT and PAM as the\n"
    "chip holds them. \"---\" marks a value that cannot be computed (a sense\n"
    "resistor of 0).\n"
    "\n"
    "options:\n"
    "  --pole-pairs N     motor pole pairs for the speed, 1..50 (default 4)\n"
    "  --rshunt MOHM      current-sense resistor in milliohm, 0..10000 (default 10)\n"
    "\n"
    "Exit status: 0 done, 1 no board or a transfer failed, 2 bad option.\n"
    "\n"
    "example:\n"
    "  q7215ctl status --pole-pairs 7\n"
    "  status flags (address 40): 0x4000\n"
    "    FF   clear\n"
    "    POR  set\n"
    "  ...\n"
    "  readbacks (pole pairs 7, sense resistor 10 mohm):\n"
    "    Motor Speed          0x1F4       428.6 rpm",
    RunStatus};
const Registration kStatusRegistration{kStatus};

// ---- monitor ----------------------------------------------------------------

constexpr std::uint32_t kDefaultIntervalMs = 333;
constexpr std::uint32_t kMaxIntervalMs = 3600000;

/// SIGINT and SIGTERM, blocked while monitoring so that they end the stream
/// between samples instead of in the middle of a transfer.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// Waits until `deadline`; true as soon as a stop signal arrives (one that
  /// came earlier counts at once).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
      const auto left = deadline - std::chrono::steady_clock::now();
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec timeout{};
      if (ns > 0) {
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
      }
      if (sigtimedwait(&set_, nullptr, &timeout) >= 0) return true;
      if (errno == EAGAIN) return false;  // the deadline came
      // EINTR: another signal interrupted the wait; wait on.
    }
  }

 private:
  sigset_t set_{};
  sigset_t previous_{};
};

std::string MonitorLine(const ReadbackRecord& record) {
  const ReadbackTexts texts = FormatReadbacks(record.values);
  std::string line = FormatIsoTimestampUtc(record.time);
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    line += "  " + std::string(q.monitorName) + texts[q.id] + " " + std::string(q.unit);
  }
  return line;
}

int RunMonitor(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "monitor";
  MotorFacts facts = DefaultMotorFacts();
  std::uint32_t intervalMs = kDefaultIntervalMs;
  std::uint32_t count = 0;
  bool csv = false;
  std::vector<IntegerOption> integers = MotorFactOptions(facts);
  integers.push_back({"--interval", 0, kMaxIntervalMs, &intervalMs});
  integers.push_back({"--count", 0, UINT32_MAX, &count});
  const SwitchOption switches[] = {{"--csv", &csv}};
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {integers, {}, switches, 0, 0}, positional)) return kExitUsage;

  // Blocked before the board session may start any thread, so that every
  // thread inherits the mask.
  const StopSignals stop;
  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  // The register image (SR, MIT, PAM) the conversions need, read once.
  BoardState s;
  std::size_t before = session.TransferFailures();
  FullReadBoardSteps(session.link(), s);
  if (!SequenceRanCleanly(kName, session, before, "the full read")) return kExitBoard;

  const auto npp = static_cast<std::int32_t>(facts.polePairs);
  const auto rShunt = static_cast<std::int32_t>(facts.rShunt);
  if (csv) {
    std::printf("%s\n", ReadbackCsvHeader().c_str());
    if (!FlushStandardOutput(kName)) return kExitBoard;
  }
  const auto interval = std::chrono::milliseconds(intervalMs);
  auto deadline = std::chrono::steady_clock::now();
  for (std::uint32_t taken = 0; count == 0 || taken < count; ++taken) {
    if (taken > 0 && stop.WaitUntil(deadline)) break;
    // Samples start one interval apart; after an overrun the next starts at
    // once and the missed ones are not made up.
    deadline = std::max(deadline + interval, std::chrono::steady_clock::now());
    const auto time = std::chrono::system_clock::now();
    before = session.TransferFailures();
    ReadAcquisitionBlock(session.link(), s);
    if (!SequenceRanCleanly(kName, session, before, "the block read")) return kExitBoard;
    const ReadbackRecord record = MakeReadbackRecord(time, s.boardWords, s.config, npp, rShunt);
    std::printf("%s\n", (csv ? ReadbackCsvRow(record) : MonitorLine(record)).c_str());
    if (!FlushStandardOutput(kName)) return kExitBoard;
  }
  return kExitOk;
}

const Command kMonitor{
    "monitor", "print the readbacks in physical units, repeatedly",
    "usage: q7215ctl [--port PATH] monitor [--interval MS] [--count N] [--csv]\n"
    "                                      [--pole-pairs N] [--rshunt MOHM]\n"
    "\n"
    "Reads the whole chip once for SR, MIT and PAM, then reads all eleven\n"
    "board words in one block (command 3) every interval and prints one line\n"
    "per sample: the time (UTC) and the seven readbacks in physical units\n"
    "(\"---\" for a value that cannot be computed). Each line is flushed at\n"
    "once. Ctrl-C (SIGINT) or SIGTERM ends the stream cleanly, exit status 0.\n"
    "\n"
    "options:\n"
    "  --interval MS      time between samples, 0..3600000 ms (default 333)\n"
    "  --count N          stop after N samples (default 0: until interrupted)\n"
    "  --csv              a CSV header line, then one CSV row per sample: time,\n"
    "                     the eleven raw words (addresses 32..41, 43), the seven\n"
    "                     values, pole pairs and sense resistor; a value that\n"
    "                     cannot be computed is an empty cell\n"
    "  --pole-pairs N     motor pole pairs for the speed, 1..50 (default 4)\n"
    "  --rshunt MOHM      current-sense resistor in milliohm, 0..10000 (default 10)\n"
    "\n"
    "Exit status: 0 done or interrupted, 1 no board, a transfer failed or the\n"
    "output cannot be written (the stream ends there), 2 bad option.\n"
    "\n"
    "example:\n"
    "  q7215ctl monitor --count 2 --csv > run.csv\n"
    "  q7215ctl monitor --interval 1000\n"
    "  2026-12-16T13:05:07.123Z  speed 3000.0 rpm  current 1.20 A  voltage 12.0 V ...",
    RunMonitor};
const Registration kMonitorRegistration{kMonitor};

}  // namespace
}  // namespace motavik::cli
