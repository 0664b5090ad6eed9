// The status commands of q7215ctl: one look at the chip's flags and
// readbacks (status), and a stream of the readbacks in physical units
// (monitor).
#ifdef _WIN32
#include "console_stop_wait.h"
#else
#include <pthread.h>
#include <signal.h>
#endif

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

#include <memory>

#include <nlohmann/json.hpp>

#include "cli_args.h"
#include "cli_session.h"
#include "commands.h"
#include "output.h"
#include "board/board_sequences.h"
#include "model/flag_names.h"
#include "model/field_catalogue.h"
#include "services/board_jobs.h"
#include "services/json_vocabulary.h"
#include "readbacks/readback_record.h"
#include "readbacks/readbacks.h"

namespace motavik::cli {
namespace {

using namespace services;

const char* SetOrClear(bool set) { return set ? "set" : "clear"; }

// ---- status -----------------------------------------------------------------

struct StatusOptions {
  // Pole pairs and sense resistor cannot be read from the chip by this command. They are facts
  // about the motor and board that scale the physical values.
  MotorFacts facts = DefaultMotorFacts();
  bool verbose = false;
  bool json = false;
};

/// "      Power-on reset: the chip was reset ..." under a reported flag.
void PrintExplanation(std::string_view fullName, std::string_view meaning) {
  // The texts are string views, which need not end in a null character, so each is printed with an
  // explicit length. The precision argument of printf must be an int, hence the casts.
  std::printf("       %.*s: %.*s\n", static_cast<int>(fullName.size()), fullName.data(),
              static_cast<int>(meaning.size()), meaning.data());
}

void PrintFlag(const FlagReport& f, bool verbose) {
  // The name is padded to four columns so that the states line up: "FF" gets two blanks more,
  // "POR" one. The masked mark is independent of the state, so a clear flag can carry it too.
  std::printf("  %-4.*s %s%s\n", static_cast<int>(f.name.size()), f.name.data(), SetOrClear(f.set),
              f.masked ? " (masked)" : "");
  if (verbose && f.set) PrintExplanation(f.fullName, f.meaning);
}

void PrintStatusFlags(const StatusReport& r, bool verbose) {
  std::printf("status flags (address 40): 0x%.4X\n", r.statusWord);
  for (const FlagReport& f : r.statusFlags) PrintFlag(f, verbose);
  // Current limiting is reported apart from the list of named flags, so it is printed here by its
  // bit number and needs its own verbose explanation.
  std::printf("  current limiting (bit %d): %s\n", r.currentLimiting.bit, SetOrClear(r.currentLimiting.set));
  if (verbose && r.currentLimiting.set) PrintExplanation(r.currentLimiting.fullName, r.currentLimiting.meaning);
}

void PrintDiagnosticFlags(const StatusReport& r, bool verbose) {
  std::printf("diagnostic flags (address 32): 0x%.4X\n", r.diagnosticWord);
  for (const FlagReport& f : r.diagnosticFlags) PrintFlag(f, verbose);
}

void PrintReadbacks(const StatusReport& r) {
  std::printf("readbacks (pole pairs %d, sense resistor %d mohm):\n", r.npp, r.rShunt);
  for (const ReadbackReport& b : r.readbacks) {
    // The report points to the description of the quantity instead of copying it, so `quantity`
    // must not be null.
    const ReadbackQuantity& q = *b.quantity;
    // The label is padded to 20 columns and the hexadecimal count to 7, while the value is
    // right-aligned in 10, so 428.6 and a "---" end in the same column.
    std::printf("  %-20.*s %-7s %10s %.*s\n", static_cast<int>(q.mainLabel.size()), q.mainLabel.data(),
                b.hex.c_str(), b.text.c_str(), static_cast<int>(q.unit.size()), q.unit.data());
  }
}

Json FlagJson(const FlagReport& f) {
  return {{"name", f.name}, {"bit", f.bit}, {"set", f.set}, {"full_name", f.fullName}, {"meaning", f.meaning}};
}

const char* BlockCheckName(BlockCheck check) {
  // The switch has no default, so compilers can warn when an enumerator is added without a name.
  // kLearning, meaning no verdict yet, leaves the switch and gets "unknown".
  switch (check) {
    case BlockCheck::kChecksum: return "checksum";
    case BlockCheck::kUnchecked: return "unchecked";
    case BlockCheck::kLearning: break;
  }
  return "unknown";
}

/// What the link could check of the board's replies, and what it refused.
void PrintReplyChecks(const ReplyChecks& c) {
  if (c.blockValuesUnchecked() && c.blockCheckDropped)
    std::printf("block replies: %.*s (the checksum they seemed to carry refused most of them and was dropped; "
                "only their tags are checked)",
                static_cast<int>(kBlockValuesUnchecked.size()), kBlockValuesUnchecked.data());
  else if (c.blockValuesUnchecked())
    std::printf("block replies: %.*s (they carry no checksum; only their tags are checked)",
                static_cast<int>(kBlockValuesUnchecked.size()), kBlockValuesUnchecked.data());
  else if (c.blockCheck == BlockCheck::kChecksum)
    std::printf("block replies: checked (they carry a checksum)");
  else
    std::printf("block replies: not known whether checked (no intact block reply came back)");
  std::printf(", %zu refused by the check\n", c.blockRepliesRefused);
}

Json ReplyChecksJson(const ReplyChecks& c) {
  // Register replies are always checked; the key stays for scripts.
  return {{"replies_checked", true},
          {"block_check", BlockCheckName(c.blockCheck)},
          {"block_values_unchecked", c.blockValuesUnchecked()},
          {"block_check_dropped", c.blockCheckDropped},
          {"block_replies_refused", c.blockRepliesRefused}};
}

/// The fields the readbacks are converted with.
constexpr const char* kConversionFields[] = {"SR", "MIT", "PAM"};

Json StatusJson(const StatusReport& r, const BoardState& s, const std::string& port) {
  std::vector<const Field*> conversions;
  for (const char* name : kConversionFields) conversions.push_back(&FieldByName(name));
  Json statusFlags = Json::array();
  for (const FlagReport& f : r.statusFlags) {
    Json flag = FlagJson(f);
    flag["masked"] = f.masked;
    statusFlags.push_back(std::move(flag));
  }
  Json diagnosticFlags = Json::array();
  for (const FlagReport& f : r.diagnosticFlags) diagnosticFlags.push_back(FlagJson(f));
  Json readbacks = Json::array();
  for (const ReadbackReport& b : r.readbacks) {
    readbacks.push_back({{"name", b.quantity->csvColumn},
                         {"label", b.quantity->mainLabel},
                         {"count", b.count},
                         {"value", b.value ? Json(*b.value) : Json()},
                         {"unit", b.quantity->unit}});
  }
  return {{"port", port},
          {"status", {{"word", r.statusWord}, {"flags", statusFlags}}},
          {"current_limiting", r.currentLimiting.set},
          {"diagnostic", {{"word", r.diagnosticWord}, {"flags", diagnosticFlags}}},
          {"latched", {{"word41", r.latched41}, {"word43", r.latched43}}},
          {"pole_pairs", r.npp},
          {"rshunt_mohm", r.rShunt},
          {"words", WordsJson(s.config, s.chipKnown)},
          {"fields", FieldCodesJson(conversions, s.config)},
          {"readbacks", readbacks}};
}

int RunStatus(const GlobalOptions& global, const StatusOptions& o) {
  constexpr const char* kName = "status";
  CommandBoard board(kName);
  if (!board.Open(global)) return kExitBoard;
  // The registers the report needs (SR, MIT, PAM and the mask register) and
  // the readback words, then the status poll's 40, 43 and 41.
  BoardState s;
  if (!ReadStatus(board.session, s)) return kExitBoard;
  const StatusReport r = MakeStatusReport(s, static_cast<std::int32_t>(o.facts.polePairs),
                                          static_cast<std::int32_t>(o.facts.rShunt));
  // Whether the board's block values can be checked is learnt from a few
  // block reads, made only when it is asked for.
  const bool learnChecks = o.json || o.verbose;
  const ReplyChecks checks = learnChecks ? LearnReplyChecks(board.session) : ReplyChecks{};
  if (o.json) {
    Json out = StatusJson(r, s, board.session.portPath());
    out["reply_checks"] = ReplyChecksJson(checks);
    PrintJson(out);
    return kExitOk;
  }
  PrintStatusFlags(r, o.verbose);
  PrintDiagnosticFlags(r, o.verbose);
  std::printf("latched status: address 41 0x%.4X, address 43 0x%.4X\n", r.latched41, r.latched43);
  PrintReadbacks(r);
  if (learnChecks) PrintReplyChecks(checks);
  return kExitOk;
}

}  // namespace

CommandEntry AddStatus(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "status", "print the status and diagnostic flags and the readbacks",
      "Reads SR, MIT, PAM, the mask register Reg28 and the readbacks at 32..39\n"
      "(command 1, its 100 ms, those reads) and polls the status (command 6),\n"
      "then prints: the\n"
      "status flags of address 40 by name, set or clear (a maskable flag whose\n"
      "Reg28 bit is set is marked \"(masked)\"), and the current-limiting bit\n"
      "11; the diagnostic flags of address 32; the reported status words of 41\n"
      "and 43 in hexadecimal; the seven readbacks in hexadecimal as the panel\n"
      "shows them and in physical units, converted with SR, MIT and PAM as the\n"
      "chip holds them. \"---\" marks a value that cannot be computed (a sense\n"
      "resistor of 0).\n"
      "--verbose explains each flag that is set: its full name and meaning; it\n"
      "then reads a few blocks (command 3) to learn whether the board's block\n"
      "replies carry a checksum, and says what the link can check of its\n"
      "replies (\"Block values are unchecked\" when they carry none, or when a\n"
      "checksum it learnt refused most of them and was dropped) and how many\n"
      "block replies it refused.\n"
      "--json prints all of it as one object: every flag with its bit, state,\n"
      "full_name and meaning; pole_pairs and rshunt_mohm; the words of the\n"
      "registers read (null for the others) and the fields SR, MIT and PAM; the\n"
      "readbacks with name (the CSV column of monitor: speed_rpm, ...), label,\n"
      "count, value (null when it cannot be computed) and unit; reply_checks\n"
      "{replies_checked, block_check (checksum, unchecked or unknown),\n"
      "block_values_unchecked, block_check_dropped, block_replies_refused}.\n"
      "\n"
      "Exit status: 0 done, 1 no board or a transfer failed, 2 bad option.\n"
      "\n"
      "examples:\n"
      "  q7215ctl status --pole-pairs 7 --verbose\n"
      "  status flags (address 40): 0x4000\n"
      "    FF   clear\n"
      "    POR  set\n"
      "         Power-on reset: the chip was reset (power-up or a supply dip) ...\n"
      "  ...\n"
      "  readbacks (pole pairs 7, sense resistor 10 mohm):\n"
      "    Motor Speed          0x1F4       428.6 rpm\n"
      "  q7215ctl status --json | jq '.readbacks[0].value'\n");
  auto o = std::make_shared<StatusOptions>();
  AddMotorFactOptions(*app, o->facts, "motor pole pairs for the speed");
  CLI::Option* json = AddJsonFlag(*app, o->json, "the flags and readbacks");
  app->add_flag("-v,--verbose", o->verbose, "explain each flag that is set")->excludes(json);
  return {app, [o, &global] { return RunStatus(global, *o); }};
}

namespace {

// ---- monitor ----------------------------------------------------------------

constexpr std::uint32_t kDefaultIntervalMs = 333;
// One hour: 60 * 60 * 1000 ms.
constexpr std::uint32_t kMaxIntervalMs = 3600000;

#ifdef _WIN32
using StopSignals = ConsoleStopWait;
#else
/// SIGINT, SIGTERM and SIGHUP (a closed terminal), blocked while monitoring
/// so that they end the stream between samples instead of in the middle of
/// a transfer or a line. SIGHUP stays ignored when the program was started
/// to ignore it (nohup): a blocked signal would be taken even so.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    struct sigaction hangUp {};
    // With a null new action, sigaction just reports the present one and changes nothing.
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaddset(&set_, SIGHUP);
    // SIG_BLOCK adds to the signals already blocked, and the mask from before is kept for the
    // destructor. The mask belongs to the calling thread and is inherited by threads started
    // later, not by those already running.
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  // Must run on the thread that constructed the object, as it restores that thread's mask. A stop
  // signal still pending at this moment is then delivered and takes its usual effect.
  ~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  // A copy would restore the old mask when it is destroyed, ending the blocking while the first
  // object still relies on it.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// Waits until `deadline`; true as soon as a stop signal arrives (one that
  /// came earlier counts at once).
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
      // The remaining time is worked out anew on each pass from the fixed deadline, so
      // interruptions do not lengthen the wait.
      const auto left = deadline - std::chrono::steady_clock::now();
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      // The timeout stays zero when the deadline has passed. sigtimedwait then returns at once but
      // still takes a pending signal, so a stream that is running late can be stopped too.
      timespec timeout{};
      if (ns > 0) {
        // timespec wants whole seconds and a rest below one second: 1500 ms is 1500000000 ns,
        // giving tv_sec 1 and tv_nsec 500000000.
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
      }
      // A result of zero or more is the number of the signal, which is thereby consumed and will
      // not be delivered again when the mask is restored.
      if (sigtimedwait(&set_, nullptr, &timeout) >= 0) return true;
      if (errno == EAGAIN) return false;  // the deadline came
      // EINTR: another signal interrupted the wait; wait on.
    }
  }

 private:
  sigset_t set_{};
  sigset_t previous_{};
};
#endif  // _WIN32

std::string MonitorLine(const ReadbackRecord& record) {
  const ReadbackTexts texts = FormatReadbacks(record.values);
  std::string line = FormatIsoTimestampUtc(record.time);
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    // The texts are looked up by the quantity's id, so the order of the columns is free to follow
    // ReadbackQuantities. No blank is added between name and text here; what separates them comes
    // from those two strings.
    line += "  " + std::string(q.monitorName) + texts[q.id] + " " + std::string(q.unit);
  }
  return line;
}

/// A JSON line of a sample: the CSV row's cells under the CSV header's
/// names, so that both carry the same fields with the same digits. Words are
/// numbers, empty cells null, the time a text.
Json MonitorJson(const std::vector<std::string>& names, const ReadbackRecord& record) {
  // The row is split at plain commas with no handling of quotes, so no cell may contain one. It
  // needs at least as many cells as there are names: substr throws once `start` lies beyond the
  // end of the row.
  const std::string row = ReadbackCsvRow(record);
  Json line = Json::object();
  std::size_t start = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last cell has no comma after it; find then gives npos, which min cuts down to the end of
    // the row.
    const std::size_t end = std::min(row.find(',', start), row.size());
    const std::string cell = row.substr(start, end - start);
    start = end + 1;
    // The kind of cell is chosen by position first, then by its text. The time must stay a text,
    // as it is not valid JSON by itself. After it, an empty cell gives null, "0x1F4" gives 500 and
    // "428.6" gives 428.6; other text that is not JSON would make parse throw.
    if (i == 0)
      line[names[i]] = cell;
    else if (cell.empty())
      line[names[i]] = nullptr;
    else if (cell.starts_with("0x"))
      line[names[i]] = std::stoul(cell, nullptr, 16);
    else
      line[names[i]] = Json::parse(cell);
  }
  return line;
}

// Splits the header the way MonitorJson splits a row, so that name i belongs to cell i. "a,b"
// gives "a" and "b".
std::vector<std::string> CsvNames() {
  std::vector<std::string> names;
  const std::string header = ReadbackCsvHeader();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = header.find(',', start);
    // Without a further comma the rest of the header is the last name, and the loop ends right
    // after storing it.
    names.push_back(header.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

struct MonitorOptions {
  MotorFacts facts = DefaultMotorFacts();
  std::uint32_t intervalMs = kDefaultIntervalMs;
  std::uint32_t count = 0;
  bool csv = false;
  bool json = false;
  bool stopOnLoss = false;
};

int RunMonitor(const GlobalOptions& global, const MonitorOptions& o) {
  constexpr const char* kName = "monitor";
  // Blocked before the board session may start any thread, so that every
  // thread inherits the mask.
  const StopSignals stop;
  CommandBoard board(kName);
  if (!board.Open(global)) return kExitBoard;
  ReadbackSampler sampler(board.session, static_cast<std::int32_t>(o.facts.polePairs),
                          static_cast<std::int32_t>(o.facts.rShunt), std::chrono::milliseconds(o.intervalMs),
                          o.stopOnLoss ? ReadbackSampler::OnLoss::kStop : ReadbackSampler::OnLoss::kGoOn);
  if (!sampler.Begin()) return kExitBoard;
  if (o.csv) {
    std::printf("%s\n", ReadbackCsvHeader().c_str());
    if (!FlushStandardOutput(kName)) return kExitBoard;
  }
  const std::vector<std::string> names = CsvNames();
  // Samples lost on the line are not printed; the stream goes on, and says
  // at its end, however it ends, how many there were and how they were lost.
  const auto noteLosses = [&sampler] {
    if (sampler.losses().total() == 0) return;
    Say({Said::kNote, kName, LostSamplesText(sampler.losses(), sampler.taken()), {}, 0});
  };
  while (o.count == 0 || sampler.taken() < o.count) {
    if (stop.WaitUntil(sampler.NextAt())) break;
    ReadbackRecord record;
    const ReadbackSampler::Next next = sampler.Take(record);
    if (next == ReadbackSampler::Next::kStopped) break;
    if (next == ReadbackSampler::Next::kLost) continue;
    if (next == ReadbackSampler::Next::kFailed) {
      noteLosses();
      return kExitBoard;
    }
    if (o.json) {
      Json line = MonitorJson(names, record);
      line["dropped"] = sampler.losses().total();
      PrintJson(line, true);
    } else {
      std::printf("%s\n", (o.csv ? ReadbackCsvRow(record) : MonitorLine(record)).c_str());
    }
    if (!FlushStandardOutput(kName)) return kExitBoard;
  }
  noteLosses();
  return kExitOk;
}

}  // namespace

CommandEntry AddMonitor(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "monitor", "print the readbacks in physical units, repeatedly",
      "Reads the whole chip once for SR, MIT and PAM, then reads all eleven\n"
      "board words in one block (command 3) every interval and prints one line\n"
      "per sample: the time (UTC) and the seven readbacks in physical units\n"
      "(\"---\" for a value that cannot be computed). Each line is flushed at\n"
      "once. Ctrl-C (SIGINT), SIGTERM or SIGHUP ends the stream cleanly after\n"
      "the last whole line, exit status 0.\n"
      "\n"
      "A sample lost on the line (its block reply missing, cut short, or\n"
      "failing its check) is not printed, and it counts towards --count; the\n"
      "stream goes on, and its end says on standard error how many of how many\n"
      "samples were lost, and how. A block reply that got no byte at all is\n"
      "followed by a read of the board's identification: a board that answers\n"
      "that no more ends the stream (exit status 1). --stop-on-loss ends it at\n"
      "the first lost sample instead (exit status 1, saying how it was lost).\n"
      "\n"
      "--csv writes a CSV header line, then one CSV row per sample: time, the\n"
      "eleven raw words (addresses 32..41, 43), the seven values, pole pairs\n"
      "and sense resistor; a value that cannot be computed is an empty cell.\n"
      "--json writes one JSON object per line and sample with the CSV's\n"
      "columns as its fields (the words as numbers, an empty cell as null), and\n"
      "\"dropped\": the samples lost before this one.\n"
      "\n"
      "Exit status: 0 done or interrupted (samples lost or not), 1 no board, the\n"
      "full read failed, the port failed, the board answers no more, a loss\n"
      "under --stop-on-loss, or the output cannot be written (the stream ends\n"
      "there), 2 bad option.\n"
      "\n"
      "examples:\n"
      "  q7215ctl monitor --count 2 --csv > run.csv\n"
      "  q7215ctl monitor --interval 1000\n"
      "  2026-12-16T13:05:07.123Z  speed 3000.0 rpm  current 1.20 A  voltage 12.0 V ...\n"
      "  q7215ctl monitor --json | jq --unbuffered .speed_rpm\n");
  auto o = std::make_shared<MonitorOptions>();
  app->add_option("--interval", o->intervalMs, "time between samples, 0..3600000 ms (default 333)")
      ->type_name("MS")
      ->transform(IntegerIn(0, kMaxIntervalMs));
  app->add_option("--count", o->count, "stop after N samples (default 0: until interrupted)")
      ->type_name("N")
      ->transform(IntegerIn(0, UINT32_MAX));
  CLI::Option* csv = app->add_flag("--csv", o->csv, "CSV rows, after a header line");
  app->add_flag("--json", o->json, "print each sample as a JSON line")->excludes(csv);
  app->add_flag("--stop-on-loss", o->stopOnLoss, "end the stream at the first sample lost on the line");
  AddMotorFactOptions(*app, o->facts, "motor pole pairs for the speed");
  return {app, [o, &global] { return RunMonitor(global, *o); }};
}

}  // namespace motavik::cli
