// The configuration commands of q7215ctl: dump the chip's registers in the
// settings-file format, load a settings file into the chip, and set or get
// one register field by its abbreviation.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_session.h"
#include "cli_args.h"
#include "commands.h"
#include "output.h"
#include "stop_signals.h"
#include "board/board_sequences.h"
#include "model/field_catalogue.h"
#include "model/field_entries.h"
#include "tools/settings_file.h"

namespace motavik::cli {
namespace {

/// The file name that stands for standard input or output.
constexpr std::string_view kStandardStream = "-";

/// Reads the whole chip (registers, with Reg30 from the demand readback, and
/// the board words) into `s`. False when a transfer failed, with a message,
/// or when a stop was asked for (the caller says so).
bool ReadChip(const char* command, BoardSession& session, BoardState& s) {
  const std::size_t before = session.BeginSequence();
  FullReadBoardSteps(session.link(), s);
  return !StopRequested() && SequenceRanCleanly(command, session, before, "the full read");
}

/// The exit status of a writing command that ended before it wrote: stopped
/// on request (saying so), or kExitBoard (the failure was told already).
int EndedBeforeWriting(const char* command) {
  return StopHere(command, "nothing was written") ? StoppedExitStatus() : kExitBoard;
}

// ---- dump -------------------------------------------------------------------

int RunDump(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "dump";
  std::string output;
  MotorFacts facts = DefaultMotorFacts();
  const std::vector<IntegerOption> integers = MotorFactOptions(facts);
  const TextOption texts[] = {{"-o", &output}, {"--output", &output}};
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {integers, texts, {}, 0, 0}, positional)) return kExitUsage;

  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  BoardState s;
  if (!ReadChip(kName, session, s)) return kExitBoard;

  SettingsValues values;
  values.config = s.config;
  values.rShunt = static_cast<std::int32_t>(facts.rShunt);
  values.npp = static_cast<std::int32_t>(facts.polePairs);
  if (output.empty() || output == kStandardStream) {
    const std::string text = FormatSettingsFile(values);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  }
  const FileResult saved = SaveSettingsFile(output, values);
  if (!saved.ok) return UsageError(kName, "cannot save " + output + ": " + saved.error);
  return kExitOk;
}

const Command kDump{
    "dump", "read the whole chip and print or save it as a settings file",
    "usage: q7215ctl [--port PATH] dump [-o FILE] [--pole-pairs N] [--rshunt MOHM]\n"
    "\n"
    "Reads the whole chip (command 1, then Reg0..Reg30 and the board words;\n"
    "Reg30 is write-only and is taken from the demand readback, address 37)\n"
    "and writes the 34-line settings file the panel's Save writes, byte for\n"
    "byte (CR LF line ends): to standard output, or to FILE. FILE is replaced\n"
    "atomically: a failed or interrupted save leaves an existing file as it\n"
    "was and no temporary file beside it. A symbolic link is followed and the\n"
    "file it ends at replaced; a FILE that is not a regular file (a folder, a\n"
    "device, a pipe) is refused: -o - writes to standard output. The two\n"
    "lines the chip does not hold take the options:\n"
    "\n"
    "  -o, --output FILE  save to FILE instead of printing (-: standard output)\n"
    "  --pole-pairs N     the Npp line, 1..50 (default 4)\n"
    "  --rshunt MOHM      the RShunt line in milliohm, 0..10000 (default 10)\n"
    "\n"
    "Exit status: 0 done, 1 no board, a transfer failed (nothing is saved) or\n"
    "standard output cannot be written, 2 bad option or FILE cannot be written.\n"
    "\n"
    "example:\n"
    "  q7215ctl dump -o motor-a.rst --pole-pairs 7 --rshunt 5\n"
    "  q7215ctl dump | head -3\n"
    "  The part number is: Q7215 \n"
    "  Config[0]  is: 04C \n"
    "  Config[1]  is: 000 ",
    RunDump};
const Registration kDumpRegistration{kDump};

// ---- load -------------------------------------------------------------------

/// Lines of a settings file that matched: the values taken plus the
/// part-number line.
int LinesMatched(const SettingsParseResult& parse) {
  return parse.valuesTaken + (parse.partNumberMatched ? 1 : 0);
}

/// The whole settings text of `path`, read once ("-": standard input, which
/// may be a pipe). False, with a usage message, when it cannot be read.
bool ReadLoadText(const char* command, const std::string& path, std::string& text, std::string& name) {
  const bool standardInput = path == kStandardStream;
  name = standardInput ? "standard input" : path;
  const FileResult r = standardInput ? ReadSettingsText(stdin, name, text) : ReadSettingsFileText(path, text);
  if (!r.ok) UsageError(command, r.error);
  return r.ok;
}

int RunLoad(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "load";
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {{}, {}, {}, 1, 1, "one settings FILE"}, positional)) return kExitUsage;

  // The file is read once and checked before the board is touched: a file
  // that cannot be read, or that holds no settings at all, changes nothing.
  std::string text, name;
  if (!ReadLoadText(kName, positional[0], text, name)) return kExitUsage;
  SettingsValues probe;
  if (ParseSettingsText(text, probe).valuesTaken == 0)
    return UsageError(kName, name + " holds no settings-file values");

  // Ctrl-C or SIGTERM stops before the full write begins, or lets it end.
  const StopRequests stops;
  BoardSession session;
  BoardState s;
  if (!session.Open(global) || !ReadChip(kName, session, s) || StopRequested()) return EndedBeforeWriting(kName);

  // Values the file does not hold keep the chip's words. The run bit stays
  // the chip's: a file saved while the motor ran must not start it.
  SettingsValues values;
  values.config = s.config;
  const SettingsParseResult parse = ParseSettingsText(text, values);
  const Field& run = FieldByName("RUN");
  const std::uint32_t running = run.Get(s.config);
  s.config = values.config;
  run.Set(s.config, running);

  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  UpdateGuiToIc(session.link(), s);
  if (!SequenceRanCleanly(kName, session, before, "the full write")) return kExitBoard;

  const int matched = LinesMatched(parse);
  std::printf("loaded %d of %d values\n", matched, kSettingsValueCount);
  if (matched < kSettingsValueCount) {
    std::fprintf(stderr, "q7215ctl %s: %d line(s) of %s did not match; registers they hold kept the chip's words\n",
                 kName, kSettingsValueCount - matched, name.c_str());
  }
  return kExitOk;
}

const Command kLoad{
    "load", "write a settings file to the chip",
    "usage: q7215ctl [--port PATH] load FILE\n"
    "\n"
    "Reads the settings file FILE once (-: standard input, a pipe as well),\n"
    "then the whole chip, applies the file as the panel's Load does (each of\n"
    "the 34 expected lines is matched in order; blanks and line ends may\n"
    "differ, hexadecimal digits may be in either case; a line that does not\n"
    "match leaves its value, and a line that goes wrong half-way ends the\n"
    "reading), then writes all 31 registers and command 2, as \"Update\n"
    "GUI >> IC\" does. Registers the file does not hold keep the chip's words,\n"
    "and so does the run bit (RUN, Reg27 bit 1): loading never starts or\n"
    "stops the motor.\n"
    "Prints how many of the 34 lines were taken (the part-number line counts\n"
    "as one). The RShunt and Npp lines are read but concern no register.\n"
    "\n"
    "Ctrl-C or SIGTERM during the reading stops before anything is written\n"
    "(exit status 130 or 143); once the full write has begun it runs to its\n"
    "end. A second one stops at once.\n"
    "\n"
    "Exit status: 0 done, 1 no board or a transfer failed, 2 FILE cannot be\n"
    "read or holds no settings (nothing is written then).\n"
    "\n"
    "example:\n"
    "  q7215ctl load motor-a.rst\n"
    "  loaded 34 of 34 values\n"
    "  ssh bench cat motor-a.rst | q7215ctl load -",
    RunLoad};
const Registration kLoadRegistration{kLoad};

// ---- set and get ----------------------------------------------------------

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

/// Edit distance of two names, letter case ignored.
std::size_t NameDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t substitute = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return Lower(a) == Lower(b); });
}

/// Field names within one edit of `name` (two for names longer than three
/// letters), or starting with it (two letters or more), closest first.
std::string CloseFieldNames(std::string_view name) {
  constexpr std::size_t kShortName = 3;
  constexpr std::size_t kMinPrefix = 2;
  const std::size_t maxDistance = name.size() > kShortName ? 2 : 1;
  std::vector<std::pair<std::size_t, std::string_view>> close;
  for (const Field& f : FieldCatalogue()) {
    const std::size_t d = NameDistance(name, f.name);
    const bool prefix = name.size() >= kMinPrefix && StartsWithIgnoringCase(f.name, name);
    if (d <= maxDistance || prefix) close.emplace_back(prefix ? 0 : d, f.name);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::string names;
  for (const auto& c : close) names += (names.empty() ? "" : " ") + std::string(c.second);
  return names;
}

std::string AllFieldNames() {
  std::string names;
  for (const Field& f : FieldCatalogue()) names += (names.empty() ? "" : " ") + std::string(f.name);
  return names;
}

/// The field `name` names; nothing, with a message naming close names, when
/// there is none.
const Field* FindFieldOrExplain(const char* command, const std::string& name) {
  if (const Field* f = FindField(name)) return f;
  const std::string close = CloseFieldNames(name);
  UsageError(command, "unknown field '" + name + "'; " +
                          (close.empty() ? "fields: " + AllFieldNames() : "close names: " + close));
  return nullptr;
}

/// The entry texts of the field's list; nullptr when no list shows it.
const std::vector<std::string>* EntryTexts(const Field& field) {
  return EntriesOfField(field.name);
}

/// "NAME=code (entry text)", or "NAME=code" for a field without a list.
std::string Describe(const Field& field, std::uint32_t code) {
  std::string line = std::string(field.name) + "=" + std::to_string(code);
  if (const auto* entries = EntryTexts(field); entries && code < entries->size())
    line += " (" + std::string(TrimBlanks((*entries)[code])) + ")";
  return line;
}

/// The code of the first entry whose text, blanks trimmed, equals `text`
/// trimmed; letter case counts.
std::optional<std::uint32_t> CodeOfEntry(const Field& field, std::string_view text) {
  const auto* entries = EntryTexts(field);
  if (!entries) return std::nullopt;
  const std::string_view wanted = TrimBlanks(text);
  for (std::size_t i = 0; i < entries->size() && i < field.CodeCount(); ++i)
    if (TrimBlanks((*entries)[i]) == wanted) return static_cast<std::uint32_t>(i);
  return std::nullopt;
}

/// A few entry texts of the field, for a message.
std::string SomeEntries(const Field& field) {
  constexpr std::size_t kShown = 12;
  const auto* entries = EntryTexts(field);
  std::string text;
  for (std::size_t i = 0; entries && i < entries->size() && i < kShown; ++i)
    text += (i ? ", \"" : "\"") + std::string(TrimBlanks((*entries)[i])) + "\"";
  if (entries && entries->size() > kShown) text += ", ...";
  return text;
}

/// VALUE of set: a pure number (decimal or 0x hexadecimal, blanks around it
/// ignored) is a code unless `asText`; anything else is matched against the
/// entry texts.
std::optional<std::uint32_t> ParseFieldValue(const char* command, const Field& field,
                                             const std::string& value, bool asText) {
  const std::string name(field.name);
  const std::uint32_t last = field.CodeCount() - 1;
  std::uint32_t code = 0;
  if (!asText && ParseValue(std::string(TrimBlanks(value)), code)) {
    if (code <= last) return code;
    UsageError(command, "code " + value + " is outside 0.." + std::to_string(last) + " for " + name + " (" +
                            std::to_string(field.Width()) + " bits)");
    return std::nullopt;
  }
  if (!EntryTexts(field)) {
    UsageError(command, name + " has no entry texts; give a code 0.." + std::to_string(last));
    return std::nullopt;
  }
  if (const auto entry = CodeOfEntry(field, value)) return entry;
  UsageError(command, "'" + value + "' is not an entry of " + name + " (entries: " + SomeEntries(field) +
                          "; or give a code 0.." + std::to_string(last) + ")");
  return std::nullopt;
}

int RunSet(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "set";
  bool asText = false;
  const SwitchOption switches[] = {{"--text", &asText}};
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {{}, {}, switches, 2, 2, "FIELD VALUE"}, positional)) return kExitUsage;
  const Field* field = FindFieldOrExplain(kName, positional[0]);
  if (!field) return kExitUsage;
  const std::optional<std::uint32_t> code = ParseFieldValue(kName, *field, positional[1], asText);
  if (!code) return kExitUsage;

  // Ctrl-C or SIGTERM stops before the register is written, or lets it be.
  const StopRequests stops;
  BoardSession session;
  BoardState s;
  if (!session.Open(global) || !ReadChip(kName, session, s) || StopRequested()) return EndedBeforeWriting(kName);

  // The chip holds the words just read: only the register whose word the
  // field update changes is sent.
  field->Set(s.config, *code);
  const std::size_t before = session.BeginSequence(BoardSession::OnStop::kRunToEnd);
  WriteChangedRegisters(session.link(), s);
  if (!SequenceRanCleanly(kName, session, before, "the register write")) return kExitBoard;
  std::printf("%s\n", Describe(*field, field->Get(s.config)).c_str());
  return kExitOk;
}

const Command kSet{
    "set", "set one register field",
    "usage: q7215ctl [--port PATH] set [--text] FIELD VALUE\n"
    "\n"
    "Reads the whole chip, stores VALUE in FIELD with the field update (the\n"
    "other bits of its register keep the chip's word) and writes that one\n"
    "register, if its word changed. Prints the field's new value as \"get\"\n"
    "does.\n"
    "\n"
    "FIELD is a field abbreviation as the panel shows it: PW, SGL, SG, CM, DI,\n"
    "RUN, MASK_WD, SAV, DSR, ... (an unknown name lists the close ones).\n"
    "VALUE is a code, decimal or 0x hexadecimal, 0 to 2^width - 1, or an entry\n"
    "text of the field's list, matched after trimming blanks, letter case\n"
    "counting, the first matching entry winning. A pure number (blanks around\n"
    "it ignored) is always a code; --text matches it against the entry texts\n"
    "instead.\n"
    "\n"
    "Ctrl-C or SIGTERM during the reading stops before anything is written\n"
    "(exit status 130 or 143); once the register write has begun it runs to\n"
    "its end. A second one stops at once.\n"
    "\n"
    "Exit status: 0 done, 1 no board or a transfer failed, 2 unknown field or\n"
    "bad value (nothing is written then).\n"
    "\n"
    "examples:\n"
    "  q7215ctl set RUN 1            # start the motor\n"
    "  q7215ctl set CM Current\n"
    "  CM=2 (Current)\n"
    "  q7215ctl set SG 11            # code 11\n"
    "  SG=11 (23)\n"
    "  q7215ctl set --text SG 11     # the entry \"11\", code 5\n"
    "  SG=5 (11)",
    RunSet};
const Registration kSetRegistration{kSet};

int RunGet(const GlobalOptions& global, const std::vector<std::string>& args) {
  constexpr const char* kName = "get";
  std::vector<std::string> positional;
  if (!ParseArguments(kName, args, {{}, {}, {}, 1, 1, "one FIELD"}, positional)) return kExitUsage;
  const Field* field = FindFieldOrExplain(kName, positional[0]);
  if (!field) return kExitUsage;

  BoardSession session;
  if (!session.Open(global)) return kExitBoard;
  BoardState s;
  if (!ReadChip(kName, session, s)) return kExitBoard;
  std::printf("%s\n", Describe(*field, field->Get(s.config)).c_str());
  return kExitOk;
}

const Command kGet{
    "get", "print one register field",
    "usage: q7215ctl [--port PATH] get FIELD\n"
    "\n"
    "Reads the whole chip and prints FIELD as NAME=code (entry text); fields\n"
    "without a list (RUN, MASK_*, DSR) print NAME=code. FIELD as for \"set\".\n"
    "DI lives in the write-only Reg30 and is read from the demand readback.\n"
    "\n"
    "Exit status: 0 done, 1 no board or a transfer failed, 2 unknown field.\n"
    "\n"
    "example:\n"
    "  q7215ctl get SG\n"
    "  SG=5 (11)",
    RunGet};
const Registration kGetRegistration{kGet};

}  // namespace
}  // namespace motavik::cli
