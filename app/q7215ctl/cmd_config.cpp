// The configuration commands of q7215ctl: dump the chip's registers in the
// settings-file format, load a settings file into the chip, and show field by
// field what a load would change (diff, load --dry-run).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "binary_streams.h"
#include "cli_args.h"
#include "cli_session.h"
#include "commands.h"
#include "output.h"
#include "platform_texts.h"
#include "stop_signals.h"
#include "model/config_diff.h"
#include "model/field_catalogue.h"
#include "services/board_jobs.h"
#include "services/chip_steps.h"
#include "services/config_export.h"
#include "services/field_values.h"
#include "services/json_vocabulary.h"
#include "files/settings_file.h"
#include "readbacks/number_text.h"

namespace motavik::cli {
namespace {

using namespace services;

/// The file name that stands for standard input or output.
constexpr std::string_view kStandardStream = "-";

/// The configuration as JSON: the words, every field, the motor facts.
Json ConfigurationJson(const std::string& port, const SettingsValues& values) {
  return {{"port", port},
          {"words", WordsJson(values.config)},
          {"fields", FieldCodesJson(values.config)},
          {"texts", FieldTextsJson(values.config)},
          {"rshunt_mohm", values.rShunt},
          {"pole_pairs", values.npp}};
}

// ---- dump -------------------------------------------------------------------

struct DumpOptions {
  // Empty when -o was not given, which RunDump treats like "-".
  std::string output;
  MotorFacts facts = DefaultMotorFacts();
  bool json = false;
};

int RunDump(const GlobalOptions& global, const DumpOptions& o) {
  constexpr const char* kName = "dump";
  CommandBoard board(kName);
  BoardSession& session = board.session;
  if (!board.Open(global)) return kExitBoard;
  BoardState s;
  if (!ReadChip(session, s)) return kExitBoard;

  SettingsValues values;
  values.config = s.config;
  values.rShunt = static_cast<std::int32_t>(o.facts.rShunt);
  values.npp = static_cast<std::int32_t>(o.facts.polePairs);
  if (o.json) {
    PrintJson(ConfigurationJson(session.portPath(), values));
    return FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  }
  if (o.output.empty() || o.output == kStandardStream) {
    const std::string text = FormatSettingsFile(values);
    UseBinaryMode(stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  }
  const FileResult saved = SaveSettingsFile(o.output, values);
  if (!saved.ok) return UsageError(kName, "cannot save " + o.output + ": " + saved.error, Said::kFile);
  return kExitOk;
}

}  // namespace

CommandEntry AddDump(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "dump", "read the whole chip and print or save it as a settings file",
      "Reads the whole chip (command 1, then Reg0..Reg30 and the board words;\n"
      "Reg30 is write-only and is taken from the demand readback, address 37)\n"
      "and writes the 34-line settings file the panel's Save writes, byte for\n"
      "byte (CR LF line ends): to standard output, or to FILE. FILE is replaced\n"
      "atomically: a failed or interrupted save leaves an existing file as it\n"
      "was and no temporary file beside it. A symbolic link is followed and the\n"
      "file it ends at replaced; a FILE that is not a regular file (a folder, a\n"
      "device, a pipe) is refused, and so is a file this user may not write\n"
      "(as the shell's > refuses it): -o - writes to standard output. The RShunt\n"
      "and Npp lines, which the chip does not hold, take --rshunt and\n"
      "--pole-pairs.\n"
      "With --json: {port, words: the 31 register words, fields: {NAME: code},\n"
      "texts: {NAME: entry text, null for a field without a list},\n"
      "rshunt_mohm, pole_pairs}.\n"
      "\n"
      "Exit status: 0 done, 1 no board, a transfer failed (nothing is saved) or\n"
      "standard output cannot be written, 2 bad option or FILE cannot be written.\n"
      "\n"
      "examples:\n"
      "  q7215ctl dump -o motor-a.rst --pole-pairs 7 --rshunt 5\n"
      "  q7215ctl dump | head -3\n"
      "  The part number is: Q7215 \n"
      "  Config[0]  is: 04C \n"
      "  Config[1]  is: 000 \n"
      "  q7215ctl dump --json | jq .fields.SG\n");
  auto o = std::make_shared<DumpOptions>();
  CLI::Option* output =
      app->add_option("-o,--output", o->output, "save to FILE instead of printing (-: standard output)")
          ->type_name("FILE")
          ->check(CLI::Validator(
              [](const std::string& path) {
                return path.empty() ? std::string("needs the name of a file, not an empty one (-: standard output)")
                                    : std::string();
              },
              ""));
  AddMotorFactOptions(*app, o->facts, "the Npp line: motor pole pairs");
  AddJsonFlag(*app, o->json, "the configuration by field")->excludes(output);
  return {app, [o, &global] { return RunDump(global, *o); }};
}

// ---- comparing configurations (diff, load --dry-run) ----------------------

namespace {

/// Lines of a settings file that matched: the values taken plus the
/// part-number line.
int LinesMatched(const SettingsParseResult& parse) {
  // A complete file gives 33 values (31 registers, RShunt and Npp) plus the part-number line, so
  // 34.
  return parse.valuesTaken + (parse.partNumberMatched ? 1 : 0);
}

/// A settings file read once ("-": standard input, which may be a pipe).
struct SettingsText {
  std::string name;  // the path, or "standard input"
  std::string text;
};

/// The whole settings text of `path`; nothing, with a usage message, when it
/// cannot be read or holds no settings at all.
std::optional<SettingsText> ReadSettings(const char* command, const std::string& path) {
  const bool standardInput = path == kStandardStream;
  SettingsText s{standardInput ? "standard input" : path, {}};
  if (standardInput) UseBinaryMode(stdin);
  const FileResult r = standardInput ? ReadSettingsText(stdin, s.name, s.text) : ReadSettingsFileText(path, s.text);
  if (!r.ok) {
    UsageError(command, r.error, Said::kFile);
    return std::nullopt;
  }
  SettingsValues probe;
  if (ParseSettingsText(s.text, probe).valuesTaken == 0) {
    UsageError(command, s.name + " holds no settings-file values", Said::kFile);
    return std::nullopt;
  }
  return s;
}

/// One side of a comparison: the chip or a settings file.
struct Side {
  std::string name;  // "chip on PORT" or the file's name
  bool chip = false;
  SettingsValues values;
  int linesMatched = kSettingsValueCount;
  /// The registers a file gave (bit n: Reg n); every one for the chip.
  std::uint32_t registersGiven = kEveryRegister;
};

/// `file` applied over `under`, as a load applies it: values the file does
/// not hold keep those of `under` (`underName`, for the message on stderr
/// when lines did not match).
Side FileOver(const char* command, const SettingsText& file, const SettingsValues& under,
              const std::string& underName) {
  Side side{file.name, false, under, 0};
  const SettingsParseResult parse = ParseSettingsText(file.text, side.values);
  side.linesMatched = LinesMatched(parse);
  side.registersGiven = parse.registersTaken;
  if (side.linesMatched < kSettingsValueCount) {
    Say({Said::kNote, command,
         CountOf(static_cast<std::uint64_t>(kSettingsValueCount - side.linesMatched), "line", "lines") + " of " +
             file.name + " did not match; registers they hold kept " + underName,
         {}, 0});
  }
  return side;
}

/// What a load of a file onto the chip changes: every register of the
/// file, but the run bit stays the chip's (a load never starts or stops the
/// motor).
struct Comparison {
  // The direction matters to readers of the output: each difference is shown as from -> to. When a
  // load is being described, from is the chip and to is the image that would be written.
  Side from;
  Side to;
  ConfigDifferences differences;
  /// The run bit a file to be loaded holds, when it differs from the chip's
  /// (which the load keeps).
  std::optional<std::uint32_t> runKeptFromFile;
  // True only for two files. With the chip on either side, its rShunt and npp are mere initial
  // values and comparing them would report differences that mean nothing.
  bool factsCompared() const { return !from.chip && !to.chip; }
};

/// Keeps the chip's run bit in a file's image about to be loaded onto it.
void KeepRunBit(const Config& chip, Side& file, std::optional<std::uint32_t>& kept) {
  // The file's configuration is changed in place, so this has to run after FileOver and before the
  // image is compared or written. The qualified name calls the two-argument function in services
  // rather than this wrapper.
  kept = services::KeepRunBit(chip, file.values.config);
}

// Takes both sides by value and moves them into the result. The differences are then computed from
// c.from and c.to, because the parameters have been moved from by that time.
Comparison Compare(Side from, Side to, std::optional<std::uint32_t> runKept = std::nullopt) {
  Comparison c{std::move(from), std::move(to), {}, runKept};
  c.differences = DiffConfigs(c.from.values.config, c.to.values.config);
  return c;
}

// Gives the code alone, or the code with its list entry where the field has one: code 5 with the
// entry 11 becomes "5 (11)".
std::string CodeText(const Field& field, std::uint32_t code) {
  std::string text = std::to_string(code);
  if (const auto entry = EntryText(field, code)) text += " (" + *entry + ")";
  return text;
}

// Pads to three digits, so 76 becomes 0x04C. A wider word is printed in full: the longest, eight
// digits with prefix and terminator, takes 11 of the 16 characters.
std::string Hex3(std::uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%.3X", word);
  return text;
}

// Prints in three groups: named fields, bits without a field, then RShunt and Npp for two files.
// The running count serves only to tell whether the "no differences" line is due.
void PrintComparison(const Comparison& c) {
  std::printf("from %s to %s:\n", c.from.name.c_str(), c.to.name.c_str());
  std::size_t count = 0;
  for (const FieldDifference& d : c.differences.fields) {
    // Name and label are passed as length and pointer, since they need not end in a null
    // character. The precision given through * has to be an int, hence the casts; the name is also
    // padded to 8 columns.
    std::printf("  %-8.*s %s -> %s   (Reg%d, %.*s)\n", static_cast<int>(d.field->name.size()), d.field->name.data(),
                CodeText(*d.field, d.from).c_str(), CodeText(*d.field, d.to).c_str(), d.field->reg,
                static_cast<int>(d.field->label.size()), d.field->label.data());
    ++count;
  }
  for (const UnnamedBitsDifference& d : c.differences.unnamedBits) {
    std::printf("  Reg%-5d %s -> %s   (bits %s, which no field names)\n", d.reg, Hex3(d.from).c_str(),
                Hex3(d.to).c_str(), Hex3(d.bits).c_str());
    ++count;
  }
  if (c.factsCompared()) {
    if (c.from.values.rShunt != c.to.values.rShunt) {
      std::printf("  %-8s %d mohm -> %d mohm   (sense resistor)\n", "RShunt", c.from.values.rShunt,
                  c.to.values.rShunt);
      ++count;
    }
    if (c.from.values.npp != c.to.values.npp) {
      std::printf("  %-8s %d -> %d   (pole pairs)\n", "Npp", c.from.values.npp, c.to.values.npp);
      ++count;
    }
  }
  // The kept run bit is not counted. A file that differs from the chip only in RUN prints "no
  // differences" followed by the note below, in line with DiffStatus.
  if (count == 0) std::printf("  no differences\n");
  // Set only by the callers that compare from the chip to a file, so the from side read here holds
  // the chip's own RUN.
  if (c.runKeptFromFile) {
    std::printf("  (the file holds RUN=%u; a load keeps the chip's run bit, RUN=%u)\n", *c.runKeptFromFile,
                FieldByName("RUN").Get(c.from.values.config));
  }
}

Json SideJson(const Side& side) {
  return {{"kind", side.chip ? "chip" : "file"},
          {"name", side.name},
          {"lines_matched", side.chip ? Json() : Json(side.linesMatched)},
          {"words", WordsJson(side.values.config)}};
}

Json ComparisonJson(const Comparison& c) {
  Json changes = Json::object();
  for (const FieldDifference& d : c.differences.fields) {
    changes[std::string(d.field->name)] = {{"register", d.field->reg},
                                           {"label", d.field->label},
                                           {"from", FieldValueJson(*d.field, d.from)},
                                           {"to", FieldValueJson(*d.field, d.to)}};
  }
  Json unnamed = Json::array();
  for (const UnnamedBitsDifference& d : c.differences.unnamedBits)
    unnamed.push_back({{"register", d.reg}, {"bits", d.bits}, {"from", d.from}, {"to", d.to}});
  Json j = {{"from", SideJson(c.from)}, {"to", SideJson(c.to)}, {"changes", changes}, {"unnamed_bits", unnamed}};
  // The motor facts, which only files hold.
  const auto fact = [&](std::int32_t from, std::int32_t to) {
    return c.factsCompared() ? Json{{"from", from}, {"to", to}} : Json();
  };
  j["rshunt_mohm"] = fact(c.from.values.rShunt, c.to.values.rShunt);
  j["pole_pairs"] = fact(c.from.values.npp, c.to.values.npp);
  j["run_kept_from_file"] = c.runKeptFromFile ? Json(*c.runKeptFromFile) : Json();
  return j;
}

void Show(const Comparison& c, bool json) {
  if (json)
    PrintJson(ComparisonJson(c));
  else
    PrintComparison(c);
}

/// The chip as a side: read whole, over the command's board, opened here.
std::optional<Side> ChipSide(CommandBoard& board, const GlobalOptions& global) {
  BoardSession& session = board.session;
  BoardState s;
  // The order of the two calls counts: the chip is read only over a board that was opened. Either
  // failure gives an empty result, and the caller picks the exit status.
  if (!board.Open(global) || !ReadChip(session, s)) return std::nullopt;
  // The port is asked for after Open, once the session is connected. The values stay at their
  // initial state except for the configuration set below.
  Side side{"chip on " + session.portPath(), true, {}, kSettingsValueCount};
  side.values.config = s.config;
  return side;
}

/// The settings values of the register defaults, under a file compared with
/// another file.
SettingsValues DefaultValues() {
  SettingsValues v;
  LoadDefaults(v.config, v.npp);
  return v;
}

// ---- load -------------------------------------------------------------------

struct LoadOptions {
  std::string file;
  bool dryRun = false;
  // Has an effect only together with dryRun; the parser refuses --json alone.
  bool json = false;
};

int RunLoad(const GlobalOptions& global, const LoadOptions& o) {
  constexpr const char* kName = "load";
  // The file is read once and checked before the board is touched: a file
  // that cannot be read, or that holds no settings at all, changes nothing.
  const std::optional<SettingsText> file = ReadSettings(kName, o.file);
  if (!file) return kExitUsage;

  // Ctrl-C, SIGTERM or SIGHUP stops before the full write begins, or lets
  // it end.
  const StopRequests stops;
  CommandBoard board(kName);
  BoardSession& session = board.session;
  BoardState s;
  if (!board.Open(global) || !ReadChip(session, s) || StopRequested()) return EndedBeforeWriting(kName);

  // Values the file does not hold keep the chip's words. The run bit stays
  // the chip's: a file saved while the motor ran must not start it.
  Side chip{"chip on " + session.portPath(), true, {}, kSettingsValueCount};
  chip.values.config = s.config;
  Side loaded = FileOver(kName, *file, chip.values, "the chip's words");
  std::optional<std::uint32_t> runKept;
  KeepRunBit(s.config, loaded, runKept);
  if (o.dryRun) {
    Show(Compare(std::move(chip), loaded, runKept), o.json);
    return kExitOk;
  }

  // A file that gave only some registers writes only those (said on stderr).
  const bool whole = (loaded.registersGiven & kEveryRegister) == kEveryRegister;
  const WriteOutcome out = WriteLoad(session, s, loaded.values.config, loaded.registersGiven, file->name);
  if (out.end != WriteEnd::kDone) return EndAfterWriting(kName, kExitBoard, kWriteRanToItsEnd);
  if (o.json) {
    PrintJson({{"port", session.portPath()},
               {"file", file->name},
               {"lines_matched", loaded.linesMatched},
               {"line_count", kSettingsValueCount},
               {"given", RegisterNumbersJson(loaded.registersGiven)},
               {"written", RegisterNumbersJson(out.written)},
               {"run_kept_from_file", runKept ? Json(*runKept) : Json()},
               {"words", WordsJson(out.state.config, out.state.chipKnown)}});
  } else {
    std::printf("loaded %d of %d values\n", loaded.linesMatched, kSettingsValueCount);
  }
  const int status = FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  return EndAfterWriting(kName, status,
                         whole ? "the full write ran to its end and every register read back as written"
                               : "the write of the registers the file gave ran to its end and read back as written");
}

}  // namespace

CommandEntry AddLoad(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "load", "write a settings file to the chip",
      "Reads the settings file FILE once (-: standard input, a pipe as well),\n"
      "then the whole chip, applies the file as the panel's Load does (each of\n"
      "the 34 expected lines is matched in order; blanks and line ends may\n"
      "differ, hexadecimal digits may be in either case; a line that does not\n"
      "match leaves its value, and a line that goes wrong half-way ends the\n"
      "reading; a last line without its line end is not taken), then writes\n"
      "all 31 registers and command 2, as \"Update GUI >> IC\" does, and reads\n"
      "every register back. A file that gave only some registers writes only\n"
      "those (each whose word differs, read back after) and says so on stderr;\n"
      "the others keep the chip's words, and so does the run bit (RUN, Reg27\n"
      "bit 1): loading never starts or stops the motor.\n"
      "Prints how many of the 34 lines were taken (the part-number line counts\n"
      "as one). The RShunt and Npp lines are read but concern no register.\n"
      "\n"
      "--dry-run reads the file and the chip, prints field by field what the\n"
      "load would change (as 'q7215ctl diff FILE' does) and writes nothing: it\n"
      "sends the frames of the chip's full read and no other; with --json, as\n"
      "diff's. A load with --json prints {port, file, lines_matched,\n"
      "line_count, given: the registers the file gave, written: those sent,\n"
      "run_kept_from_file, words: the chip's words as read back}.\n"
      "\n"
      "Ctrl-C, SIGTERM or SIGHUP during the reading stops before anything is\n"
      "written (exit status 130, 143 or 129); once the full write has begun it\n"
      "runs to its end, and the signal only turns the exit status of a success\n"
      "into 130, 143 or 129, saying so. A second one stops at once.\n"
      "\n"
      "Exit status: 0 done, 1 no board, a transfer failed (the two status\n"
      "reads after command 2 among them), or a register did not read back as\n"
      "written (each named: the writes get no answer, so only the read-back\n"
      "shows the chip took them), 2 FILE cannot be read or holds no settings\n"
      "(nothing is written then).\n"
      "\n"
      "examples:\n"
      "  q7215ctl load motor-a.rst\n"
      "  loaded 34 of 34 values\n"
      "  ssh bench cat motor-a.rst | q7215ctl load -\n"
      "  q7215ctl load --dry-run motor-a.rst\n"
      "  from chip on " Q7215CTL_EXAMPLE_PORT " to motor-a.rst:\n"
      "    SG       5 (11) -> 6 (13)   (Reg21, Gain)\n");
  auto o = std::make_shared<LoadOptions>();
  app->add_option("FILE", o->file, "the settings file (-: standard input)")->required()->type_name("");
  CLI::Option* dryRun = app->add_flag("--dry-run", o->dryRun, "print what the load would change; write nothing");
  (void)dryRun;
  AddJsonFlag(*app, o->json, "what was loaded, or the changes of --dry-run");
  return {app, [o, &global] { return RunLoad(global, *o); }};
}

// ---- diff -------------------------------------------------------------------

namespace {

struct DiffOptions {
  // Empty means not given. The combination of file and against selects one of the three forms in
  // RunDiff.
  std::string file;
  std::string against;
  bool json = false;
  bool exitCode = false;
};

/// diff --exit-code: 1 when something differs (a run bit the load would
/// keep does not count: the load changes nothing there).
int DiffStatus(const DiffOptions& o, const Comparison& c) {
  // Without the option, differences do not affect the status: a finished comparison is a success.
  if (!o.exitCode) return kExitOk;
  // RShunt and Npp are not part of c.differences, which covers the configuration only, so they are
  // checked here, and for two files only.
  const bool facts = c.factsCompared() &&
                     (c.from.values.rShunt != c.to.values.rShunt || c.from.values.npp != c.to.values.npp);
  return c.differences.empty() && !facts ? kExitOk : kExitDiffers;
}

// Picks one of three comparisons: OTHER to FILE without a board, OTHER to the chip, or the chip to
// FILE. In each, lines missing from a file are filled from the other side, or from the defaults
// when OTHER itself lacks them in the two-file form.
int RunDiff(const GlobalOptions& global, const DiffOptions& o) {
  constexpr const char* kName = "diff";
  // With --exit-code a failure is 2, as diff tools give it, apart from 1 for
  // "differs".
  const int failed = o.exitCode ? kExitUsage : kExitBoard;
  // Rules out the case with no file at all, which the last branch relies on when it dereferences
  // file.
  if (o.file.empty() && o.against.empty()) return UsageError(kName, "expects a FILE, --against FILE, or both");
  if (o.file == kStandardStream && o.against == kStandardStream)
    return UsageError(kName, "standard input can be read only once");
  // Both files are read before the board is touched.
  std::optional<SettingsText> file, against;
  // The assignment inside the condition stores the text and tests it at once. ReadSettings has
  // already printed the reason when it gives nothing.
  if (!o.file.empty() && !(file = ReadSettings(kName, o.file))) return kExitUsage;
  if (!o.against.empty() && !(against = ReadSettings(kName, o.against))) return kExitUsage;

  // Returns before a CommandBoard is created, so two files can be compared with no board attached.
  if (file && against) {
    Side from = FileOver(kName, *against, DefaultValues(), "their default words");
    // Builds on the finished from side, so it must run before from is moved into Compare. A
    // register held by neither file has its default on both sides and shows no difference.
    Side to = FileOver(kName, *file, from.values, "the words of " + against->name);
    const Comparison c = Compare(std::move(from), std::move(to));
    Show(c, o.json);
    return DiffStatus(o, c);
  }
  CommandBoard board(kName);
  std::optional<Side> chip = ChipSide(board, global);
  // The status is 2 with --exit-code, since 1 would read as "differs" there, and kExitBoard
  // otherwise.
  if (!chip) return failed;
  // No run bit is kept in this direction: it does not describe a load, so a differing RUN is
  // listed and counted like any other field.
  if (against) {
    // Copies the chip's values as the base before the chip is moved into the comparison on the
    // next line.
    Side from = FileOver(kName, *against, chip->values, "the chip's words");
    const Comparison c = Compare(std::move(from), std::move(*chip));
    Show(c, o.json);
    return DiffStatus(o, c);
  }
  // Only FILE was given if control gets here, so file holds a value. These steps repeat those of
  // load --dry-run and give the same comparison.
  Side to = FileOver(kName, *file, chip->values, "the chip's words");
  std::optional<std::uint32_t> runKept;
  // Uses the chip's words, so it has to come before chip is moved into Compare.
  KeepRunBit(chip->values.config, to, runKept);
  const Comparison c = Compare(std::move(*chip), std::move(to), runKept);
  Show(c, o.json);
  return DiffStatus(o, c);
}

}  // namespace

CommandEntry AddDiff(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "diff", "show field by field how the chip and a settings file differ",
      "Compares two configurations field by field and prints each field that\n"
      "differs: its name, its code and entry text (with the unit) on each side,\n"
      "its register and label. Data bits that no field names are compared too,\n"
      "by register.\n"
      "\n"
      "  diff FILE                 from the chip to FILE: what 'load FILE' would\n"
      "                            change (the run bit stays the chip's, as the\n"
      "                            load keeps it)\n"
      "  diff --against OTHER      from OTHER to the chip\n"
      "  diff FILE --against OTHER from OTHER to FILE; no board is needed, and\n"
      "                            RShunt and Npp are compared too\n"
      "\n"
      "A value a file does not hold (a line that did not match) is taken from\n"
      "the other side, as a load takes it, and said so on standard error. The\n"
      "chip is only read. With --json: {from and to: {kind (chip or file),\n"
      "name, lines_matched, words}, changes: {NAME: {register, label, from:\n"
      "{code, text}, to: {code, text}}}, unnamed_bits: [{register, bits, from,\n"
      "to}], rshunt_mohm and pole_pairs ({from, to} for two files, else null),\n"
      "run_kept_from_file}.\n"
      "\n"
      "Exit status: 0 compared (whether or not anything differs), 1 no board\n"
      "or a transfer failed, 2 a file cannot be read or holds no settings.\n"
      "With --exit-code, as scripts expect of diff tools: 0 nothing differs, 1\n"
      "something does, 2 anything failed (no board or a transfer included).\n"
      "\n"
      "examples:\n"
      "  q7215ctl diff motor-a.rst\n"
      "  from chip on " Q7215CTL_EXAMPLE_PORT " to motor-a.rst:\n"
      "    SG       5 (11) -> 6 (13)   (Reg21, Gain)\n"
      "    CM       0 (Speed) -> 2 (Current)   (Reg25, Motor Control Mode)\n"
      "  q7215ctl diff motor-b.rst --against motor-a.rst --json\n");
  auto o = std::make_shared<DiffOptions>();
  app->add_option("FILE", o->file, "the settings file compared (-: standard input)")->type_name("");
  app->add_option("--against", o->against, "the settings file compared with (instead of the chip)")
      ->type_name("OTHER");
  AddJsonFlag(*app, o->json, "the differences");
  app->add_flag("--exit-code", o->exitCode, "exit status 0 when nothing differs, 1 when something does, 2 on a failure");
  return {app, [o, &global] { return RunDiff(global, *o); }};
}

// ---- export -----------------------------------------------------------------

namespace {

struct ExportOptions {
  std::string format;
  bool json = false;  // --json: --format json, and the messages as JSON
  std::string output;
  // Empty selects the chip as the source.
  std::string from;
  MotorFacts facts = DefaultMotorFacts();
};

int RunExport(const GlobalOptions& global, const ExportOptions& o) {
  constexpr const char* kName = "export";
  if (o.format.empty() && !o.json) return UsageError(kName, "expects --format c|json (or --json)");
  if (o.json && o.format == "c") return UsageError(kName, "--json writes JSON: it cannot go with --format c");
  const bool cHeader = o.format == "c";
  SettingsValues values;
  if (!o.from.empty()) {
    // A settings file over the register defaults; its RShunt and Npp.
    const std::optional<SettingsText> file = ReadSettings(kName, o.from);
    if (!file) return kExitUsage;
    values = FileOver(kName, *file, DefaultValues(), "their default words").values;
  } else {
    CommandBoard board(kName);
    BoardState s;
    if (!board.Open(global) || !ReadChip(board.session, s)) return kExitBoard;
    values.config = s.config;
    values.rShunt = static_cast<std::int32_t>(o.facts.rShunt);
    values.npp = static_cast<std::int32_t>(o.facts.polePairs);
  }
  const std::string text = cHeader ? ConfigCHeader(values.config, values.rShunt, values.npp)
                                   : ConfigJsonText(values.config, values.rShunt, values.npp);
  if (o.output.empty() || o.output == kStandardStream) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FlushStandardOutput(kName) ? kExitOk : kExitBoard;
  }
  const FileResult saved = SaveTextFile(o.output, text);
  if (!saved.ok) return UsageError(kName, "cannot save " + o.output + ": " + saved.error, Said::kFile);
  return kExitOk;
}

}  // namespace

CommandEntry AddExport(CLI::App& parent, const GlobalOptions& global) {
  CLI::App* app = AddCommandApp(
      parent, "export", "write the chip's configuration as a C header or JSON, for firmware",
      "Reads the whole chip (or, with --from, a settings file over the register\n"
      "defaults) and writes its configuration for a controller's own firmware,\n"
      "to standard output or to FILE (replaced atomically):\n"
      "\n"
      "  --format c     a C header: one constant per register word (Q7215_REG0 ..\n"
      "                 Q7215_REG30), each under a comment naming every field of\n"
      "                 its register with its code and entry text, and the words\n"
      "                 as a const uint16_t array q7215_registers[31] in write\n"
      "                 order (Reg0 first); Q7215_RSHUNT_MOHM and Q7215_POLE_PAIRS\n"
      "  --format json  {part, words: [31 numbers], fields: {NAME: code}, texts:\n"
      "                 {NAME: entry text or null}, layout: {NAME: {register,\n"
      "                 low, high, mask}}, rshunt_mohm, pole_pairs}\n"
      "\n"
      "--json is --format json, and says what goes wrong as JSON too.\n"
      "\n"
      "The same configuration gives the same bytes: no time stamp, no port. The\n"
      "sense resistor and pole pairs, which the chip does not hold, take --rshunt\n"
      "and --pole-pairs (with --from: the file's RShunt and Npp lines).\n"
      "\n"
      "Exit status: 0 done, 1 no board, a transfer failed or standard output\n"
      "cannot be written, 2 bad option, or a FILE that cannot be read or\n"
      "written.\n"
      "\n"
      "examples:\n"
      "  q7215ctl export --format c motor-a.h --pole-pairs 7\n"
      "  q7215ctl export --format json --from motor-a.rst | jq '.words'\n");
  auto o = std::make_shared<ExportOptions>();
  app->add_option("--format", o->format, "c or json (required unless --json)")->type_name("c|json")->check(
      CLI::IsMember({"c", "json"}));
  AddJsonFlag(*app, o->json, "the configuration");
  app->add_option("FILE", o->output, "write to FILE instead of standard output (-: standard output)")
      ->type_name("");
  app->add_option("--from", o->from, "export this settings file (-: standard input) instead of the chip")
      ->type_name("SETTINGS");
  AddMotorFactOptions(*app, o->facts, "pole pairs for Q7215_POLE_PAIRS / pole_pairs");
  return {app, [o, &global] { return RunExport(global, *o); }};
}

}  // namespace motavik::cli
