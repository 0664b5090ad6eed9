// q7215ctl completion: writes the bash completion and the commands' section
// of the manual page, both generated from the parser itself and the field
// catalogue, so that they name exactly the commands, options and fields the
// program takes. A hidden command: the build runs it.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_args.h"
#include "commands.h"
#include "model/field_catalogue.h"
#include "program.h"
#include "services/field_values.h"

namespace motavik::cli {
namespace {

constexpr const char* kName = "completion";

/// The commands a person sees (not this one).
std::vector<const CLI::App*> ShownCommands(const CLI::App& root) {
  std::vector<const CLI::App*> shown;
  for (const CLI::App* sub : root.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); }))
    shown.push_back(sub);
  return shown;
}

bool IsPositional(const CLI::Option& o) { return o.get_lnames().empty() && o.get_snames().empty(); }

/// The option's names: "-o --output".
std::string Names(const CLI::Option& o) {
  std::string names;
  for (const std::string& s : o.get_snames()) names += (names.empty() ? "-" : " -") + s;
  for (const std::string& l : o.get_lnames()) names += (names.empty() ? "--" : " --") + l;
  return names;
}

/// Value names of options and arguments that stand for files.
bool NamesAFile(const std::string& typeName) {
  return typeName == "FILE" || typeName == "OTHER" || typeName == "PATH" || typeName == "SETTINGS";
}

/// The value name of an option that takes a field's name.
constexpr std::string_view kFieldValueName = "FIELD";

/// The values an option's value name lists ("c|json": c and json); none
/// when it names no list. What a check of the parser adds after a ':' is
/// not part of it.
std::vector<std::string> ListedValues(std::string typeName) {
  typeName = typeName.substr(0, typeName.find(':'));
  std::vector<std::string> values;
  if (typeName.find('|') == std::string::npos) return values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = typeName.find('|', start);
    values.push_back(typeName.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return values;
    start = bar + 1;
  }
}

/// A word the shell takes as it is, without quotes.
bool ShellSafe(const std::string& word) {
  if (word.empty()) return false;
  for (const char c : word) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("._%+/-").find(c) != std::string_view::npos;
    if (!safe) return false;
  }
  return true;
}

/// Discards what a value check says: completion only asks whether it passes.
struct Unheard final : services::Notices {
  void Tell(const services::Notice&) override {}
};

/// A field with more codes (the demand input's 1024) is offered no words.
constexpr std::uint32_t kMostCodesOffered = 64;

/// The values offered after "FIELD=": for each code, its entry text without
/// its blanks where set takes that word for that code (the same word at two
/// codes, a text that is a number or one the shell would need quotes for
/// gives the code instead); for a field without entries, its codes.
std::vector<std::string> FieldValueWords(const Field& field) {
  std::vector<std::string> words;
  if (field.CodeCount() > kMostCodesOffered) return words;
  Unheard unheard;
  for (std::uint32_t code = 0; code < field.CodeCount(); ++code) {
    std::string word;
    if (const auto text = services::EntryText(field, code)) {
      for (const char c : *text)
        if (c != ' ') word += c;
    }
    if (!ShellSafe(word) || services::ParseFieldValue(unheard, field, word, false) != code) word = std::to_string(code);
    words.push_back(word);
  }
  return words;
}

std::string Join(const std::vector<std::string>& words, const char* between = " ") {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : between) + w;
  return text;
}

/// "-o|--output": the names of options, as one pattern of a case.
std::string Pattern(const std::vector<std::string>& options) {
  std::string words = Join(options);
  for (char& c : words) c = c == ' ' ? '|' : c;
  return words;
}

/// The options of `app` (not its arguments) that take a value, split into
/// those that take a file and the others.
void ValueOptions(const CLI::App& app, std::vector<std::string>& fileOptions, std::vector<std::string>& others) {
  for (const CLI::Option* o : app.get_options()) {
    if (IsPositional(*o) || o->get_expected_max() == 0) continue;  // a flag
    (NamesAFile(o->get_type_name()) ? fileOptions : others).push_back(Names(*o));
  }
}

std::string BashCompletion(const CLI::App& root) {
  std::vector<std::string> commands, fields, fieldsWithEquals;
  for (const CLI::App* sub : ShownCommands(root)) commands.push_back(sub->get_name());
  for (const Field& f : FieldCatalogue()) {
    fields.emplace_back(f.name);
    fieldsWithEquals.push_back(std::string(f.name) + "=");
  }
  std::vector<std::string> globalOptions, globalFiles, globalOthers;
  for (const CLI::Option* o : root.get_options()) globalOptions.push_back(Names(*o));
  ValueOptions(root, globalFiles, globalOthers);
  std::vector<std::string> globalValueOptions = globalFiles;
  globalValueOptions.insert(globalValueOptions.end(), globalOthers.begin(), globalOthers.end());

  std::ostringstream s;
  s << "# bash completion of q7215ctl, generated by 'q7215ctl completion bash'.\n"
       "# The values set takes after FIELD=: entry texts without their blanks,\n"
       "# or codes.\n"
       "_q7215ctl_field_values() {\n"
       "  case $1 in\n";
  for (const Field& f : FieldCatalogue()) {
    const std::vector<std::string> words = FieldValueWords(f);
    if (!words.empty()) s << "    " << f.name << ") echo '" << Join(words) << "' ;;\n";
  }
  s << "  esac\n"
       "}\n"
       "_q7215ctl() {\n"
       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
       "  local commands='"
    << Join(commands) << "'\n  local global_options='" << Join(globalOptions) << "'\n  local fields='"
    << Join(fields) << "'\n  local field_settings='" << Join(fieldsWithEquals)
    << "'\n"
       "  local command='' i\n"
       "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
       "    case ${COMP_WORDS[i]} in\n"
       "      " << Pattern(globalValueOptions) << ") ((i++)) ;;\n"
       "      -*) ;;\n"
       "      *) command=${COMP_WORDS[i]}; break ;;\n"
       "    esac\n"
       "  done\n"
       "  local options='' file_options='' value_options='' arguments=''\n"
       "  case $command in\n";
  for (const CLI::App* sub : ShownCommands(root)) {
    std::vector<std::string> options, files, others;
    std::string arguments;
    for (const CLI::Option* o : sub->get_options()) {
      if (IsPositional(*o)) {
        const std::string& name = o->get_name();
        arguments = name == "FIELD" ? "fields" : name == "FIELD=VALUE" ? "field_settings"
                                               : NamesAFile(name) ? "files" : "";
        continue;
      }
      options.push_back(Names(*o));
    }
    ValueOptions(*sub, files, others);
    s << "    " << sub->get_name() << ") options='" << Join(options) << "' file_options='" << Join(files)
      << "' value_options='" << Join(others) << "' arguments='" << arguments << "' ;;\n";
  }
  s << "  esac\n";
  // Options whose values are known: listed in their value name, or a field.
  s << "  case \"$command $prev\" in\n";
  for (const CLI::App* sub : ShownCommands(root)) {
    for (const CLI::Option* o : sub->get_options()) {
      if (IsPositional(*o) || o->get_expected_max() == 0) continue;
      const std::vector<std::string> listed = ListedValues(o->get_type_name());
      const bool field = o->get_type_name() == kFieldValueName;
      if (listed.empty() && !field) continue;
      for (const std::string& l : o->get_lnames()) {
        s << "    \"" << sub->get_name() << " --" << l << "\") COMPREPLY=($(compgen -W "
          << (field ? std::string("\"$fields\"") : "'" + Join(listed) + "'") << " -- \""
          << (field ? "${cur^^}" : "$cur") << "\")); return ;;\n";
      }
    }
  }
  s << "  esac\n"
       "  local word\n"
       "  for word in " << Join(globalFiles) << " $file_options; do\n"
       "    [[ $prev == \"$word\" ]] && { COMPREPLY=($(compgen -f -- \"$cur\")); return; }\n"
       "  done\n"
       "  for word in $value_options; do\n"
       "    [[ $prev == \"$word\" ]] && { COMPREPLY=(); return; }\n"
       "  done\n"
       "  if [[ $cur == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$options $global_options\" -- \"$cur\"))\n"
       "  elif [[ -z $command ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
       "  else\n"
       "    case $arguments in\n"
       "      fields) COMPREPLY=($(compgen -W \"$fields\" -- \"${cur^^}\")) ;;\n"
       "      field_settings)\n"
       "        # The word typed so far, whole: the shell splits it at '=' where\n"
       "        # COMP_WORDBREAKS has one.\n"
       "        local line=${COMP_LINE:0:COMP_POINT}\n"
       "        local typed=${line##*[[:space:]]}\n"
       "        if [[ $typed == *=* ]]; then\n"
       "          local name=${typed%%=*} keep=''\n"
       "          [[ $COMP_WORDBREAKS == *=* ]] || keep=\"$name=\"\n"
       "          local value=${typed#*=} w\n"
       "          COMPREPLY=()\n"
       "          for w in $(_q7215ctl_field_values \"${name^^}\"); do\n"
       "            [[ ${w,,} == \"${value,,}\"* ]] && COMPREPLY+=(\"$keep$w\")\n"
       "          done\n"
       "        else\n"
       "          compopt -o nospace; COMPREPLY=($(compgen -W \"$field_settings\" -- \"${cur^^}\"))\n"
       "        fi ;;\n"
       "      files) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
       "    esac\n"
       "  fi\n"
       "}\n"
       "complete -o filenames -F _q7215ctl q7215ctl\n";
  return s.str();
}

/// Text for a roff page, shown as it is: backslashes doubled, no line
/// starting a request.
std::string RoffLiteral(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string escaped;
    for (char c : line) escaped += c == '\\' ? std::string("\\e") : std::string(1, c);
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped = "\\&" + escaped;
    out += escaped + "\n";
  }
  return out;
}

/// The include file of help2man: each command's whole help, the environment
/// and the exit status.
std::string ManSections(const CLI::App& root) {
  std::string s = "[COMMANDS]\n";
  for (const CLI::App* sub : ShownCommands(root)) {
    s += ".SS \"" + sub->get_name() + "\"\n.nf\n" + RoffLiteral(sub->help()) + ".fi\n";
  }
  s += std::string("[ENVIRONMENT]\n.TP\n.B ") + kPortEnvironment +
       "\nThe board's serial device when --port is not given. Set but empty, it is bad input (exit status 2, "
       "nothing is sent): unset it to find the board by its USB bridge.\n"
       "[EXIT STATUS]\n"
       "0 done; 1 board, link or file failure; 2 usage or bad input (nothing was sent to the board); "
       "3 the port is busy: another program holds it; "
       "130, 143 or 129 stopped by Ctrl-C, SIGTERM or SIGHUP.\n"
       "With --json, what a command says on standard error is one JSON object at its end: "
       "{\"error\": {kind, message, hint, command, registers, exit_status}, \"notes\": [...]}.\n";
  return s;
}

struct CompletionOptions {
  std::string kind;
  std::string output;
};

int RunCompletion(const CLI::App& root, const CompletionOptions& o) {
  const std::string text = o.kind == "bash" ? BashCompletion(root) : ManSections(root);
  if (o.output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
  }
  std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return BoardError(kName, "cannot write " + o.output, Said::kFile);
  return kExitOk;
}

}  // namespace

CommandEntry AddCompletion(CLI::App& parent, const GlobalOptions&) {
  CLI::App* app = AddCommandApp(parent, kName, "write the bash completion or the manual page's command section",
                                "example:\n  q7215ctl completion bash > /etc/bash_completion.d/q7215ctl\n");
  app->group("");  // hidden: the build runs it
  auto o = std::make_shared<CompletionOptions>();
  app->add_option("KIND", o->kind, "bash, or man (help2man's include file)")
      ->required()
      ->type_name("")
      ->check(CLI::IsMember({"bash", "man"}));
  app->add_option("--output", o->output, "write to FILE instead of standard output")->type_name("FILE");
  return {app, [o, &parent] { return RunCompletion(parent, *o); }};
}

}  // namespace motavik::cli
