// The field commands of q7215ctl: set several register fields in one pass,
// and print fields, each by its abbreviation.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_args.h"
#include "cli_session.h"
#include "commands.h"
#include "output.h"
#include "stop_signals.h"
#include "services/board_jobs.h"
#include "services/chip_steps.h"
#include "services/field_values.h"
#include "services/json_vocabulary.h"

namespace motavik::cli {
namespace {

using namespace services;

/// The fields as lines "NAME=code (text)".
void PrintFields(const std::vector<const Field*>& fields, const Config& config) {
  for (const Field* f : fields) std::printf("%s\n", Describe(*f, f->Get(config)).c_str());
}

/// The fields as JSON: the words of the registers the chip is known to hold
/// (null for the others, not read), the fields' codes and entry texts.
Json FieldsJson(const std::string& port, const std::vector<const Field*>& fields, const BoardState& s) {
  return {{"port", port},
          {"words", WordsJson(s.config, s.chipKnown)},
          {"fields", FieldCodesJson(fields, s.config)},
          {"texts", FieldTextsJson(fields, s.config)}};
}

// ---- set --------------------------------------------------------------------

struct SetOptions {
  // The words as typed, not yet split into names and values: "SG=5" arrives as one element, "SG 5"
  // as two. ParseFieldEdits turns them into edits.
  std::vector<std::string> edits;
  // Changes what a pure number means: SG=11 stores code 11 without it, and code 5, whose entry
  // text is "11", with it.
  bool asText = false;
  bool json = false;
};

int RunSet(const GlobalOptions& global, const SetOptions& o) {
  constexpr const char* kName = "set";
  // Every name and value is checked before the board is touched.
  CommandBoard board(kName);
  const std::optional<std::vector<FieldEdit>> edits = ParseFieldEdits(board.notices, o.edits, o.asText);
  if (!edits) return kExitUsage;

  // Ctrl-C, SIGTERM or SIGHUP stops before a register is written, or lets
  // the write and its read-back run to their end.
  const StopRequests stops;
  if (!board.Open(global)) return EndedBeforeWriting(kName);
  const WriteOutcome out = SetFields(board.session, *edits);
  if (out.end == WriteEnd::kNotWritten) return EndedBeforeWriting(kName);
  if (out.end == WriteEnd::kFailed) return EndAfterWriting(kName, kExitBoard, kWriteRanToItsEnd);
  std::vector<const Field*> fields;
  for (const FieldEdit& e : *edits) fields.push_back(e.field);
  if (o.json) {
    Json all = FieldsJson(board.session.portPath(), fields, out.state);
    all["written"] = RegisterNumbersJson(out.written);
    PrintJson(all);
  } else {
    PrintFields(fields, out.state.config);
  }
  const int status = FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  return EndAfterWriting(kName, status, WrittenAndChecked(out.written));
}

}  // namespace

CommandEntry AddSet(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "set", "set register fields, several in one pass",
      "Reads the registers of the FIELDs (command 1, its 100 ms, those reads),\n"
      "stores each VALUE in its FIELD with the field update (the other bits of\n"
      "the register keep the chip's word) and writes the registers whose words\n"
      "changed, each once, in one pass. Prints each\n"
      "field's new value as \"get\" does. FIELD VALUE (two words) sets one field.\n"
      "With --json: as get's, and written: the registers sent (each read back).\n"
      "\n"
      "FIELD is a field abbreviation as the panel shows it, in any letter case:\n"
      "PW, SGL, SG, CM, DI, RUN, MASK_WD, SAV, DSR, ... (an unknown name lists\n"
      "the close ones). VALUE is a code, decimal or 0x hexadecimal, 0 to\n"
      "2^width - 1, or an entry text of the field's list, matched with blanks\n"
      "around it ignored: with letter case counting first, then in any letter\n"
      "case, then with the blanks inside ignored too (DT=1000ns is \"1000 ns\").\n"
      "A text that names several entries (the same text at two codes, as\n"
      "\"Speed\" in CM) is refused with their codes. A pure number (blanks around\n"
      "it ignored) is always a code; --text matches it against the entry texts\n"
      "instead. Every field is checked before the board is touched; a field\n"
      "named twice is refused.\n"
      "\n"
      "Every register written is read back afterwards (a write gets no\n"
      "answer): one that does not answer, or answers with another word, is\n"
      "named on standard error and the command fails.\n"
      "\n"
      "Ctrl-C, SIGTERM or SIGHUP during the reading stops before anything is\n"
      "written (exit status 130, 143 or 129); once the register write has begun\n"
      "it runs to its end with its read-back, and the signal only turns the\n"
      "exit status of a success into 130, 143 or 129, saying so. A second one\n"
      "stops at once.\n"
      "\n"
      "Exit status: 0 done, 1 no board, a transfer failed or a register did not\n"
      "read back as written, 2 unknown field or bad value (nothing is written\n"
      "then).\n"
      "\n"
      "examples:\n"
      "  q7215ctl set RUN=1                  # start the motor\n"
      "  q7215ctl set cm=current SG=0xB\n"
      "  CM=2 (Current)\n"
      "  SG=11 (23)\n"
      "  q7215ctl set --text SG=11           # the entry \"11\", code 5\n"
      "  SG=5 (11)\n"
      "  q7215ctl set $(q7215ctl tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0)\n");
  auto o = std::make_shared<SetOptions>();
  app->add_option("FIELD=VALUE", o->edits, "a field and the value it is to hold")->required()->type_name("");
  app->add_flag("--text", o->asText, "match numbers against the entry texts too");
  AddJsonFlag(*app, o->json, "the fields set");
  return {app, [o, &global] { return RunSet(global, *o); }};
}

// ---- get --------------------------------------------------------------------

namespace {

struct GetOptions {
  std::vector<std::string> names;
  bool json = false;
};

int RunGet(const GlobalOptions& global, const GetOptions& o) {
  constexpr const char* kName = "get";
  CommandBoard board(kName);
  std::vector<const Field*> fields;
  for (const std::string& name : o.names) {
    const Field* f = FindFieldOrExplain(board.notices, name);
    if (!f) return kExitUsage;
    fields.push_back(f);
  }
  if (!board.Open(global)) return kExitBoard;
  BoardState s;
  if (!ReadChipPart(board.session, s, RegistersOf(fields), kFieldsRead)) return kExitBoard;
  if (o.json)
    PrintJson(FieldsJson(board.session.portPath(), fields, s));
  else
    PrintFields(fields, s.config);
  return kExitOk;
}

}  // namespace

CommandEntry AddGet(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "get", "print register fields",
      "Reads the registers of the FIELDs (command 1, its 100 ms, those reads)\n"
      "and prints each FIELD as NAME=code (entry text); fields without a list\n"
      "(RUN, MASK_*, DSR) print NAME=code. FIELD as\n"
      "for \"set\", in any letter case. DI lives in the write-only Reg30 and is\n"
      "read from the demand readback. With --json: {port, words: the 31\n"
      "register words (null for a register not read), fields: {NAME: code},\n"
      "texts: {NAME: entry text, null for a field without a list}}.\n"
      "\n"
      "Exit status: 0 done, 1 no board or a transfer failed, 2 unknown field.\n"
      "\n"
      "examples:\n"
      "  q7215ctl get SG\n"
      "  SG=5 (11)\n"
      "  q7215ctl get sg cm --json\n");
  auto o = std::make_shared<GetOptions>();
  app->add_option("FIELD", o->names, "a field abbreviation")->required()->type_name("");
  AddJsonFlag(*app, o->json, "the fields");
  return {app, [o, &global] { return RunGet(global, *o); }};
}

}  // namespace motavik::cli
