#include "messages.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "commands.h"
#include "output.h"

namespace motavik::cli {
namespace {

bool json = false;
std::vector<Message> kept;

bool IsUsageKind(Said kind) {
  return kind == Said::kUsage || kind == Said::kUnknownField || kind == Said::kBadValue;
}

void PrintLine(const Message& m) {
  const std::string name = m.command.empty() ? "q7215ctl" : "q7215ctl " + m.command;
  if (IsUsageKind(m.kind))
    std::fprintf(stderr, "%s: %s (see '%s --help')\n", name.c_str(), m.text.c_str(), name.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", name.c_str(), m.text.c_str());
  if (!m.hint.empty()) std::fprintf(stderr, "hint: %s\n", m.hint.c_str());
}

Json MessageJson(const Message& m) {
  Json registers = Json::array();
  for (int n = 0; n < 32; ++n)
    if ((m.registers >> n) & 1u) registers.push_back(n);
  Json transfers;
  if (m.transfers) {
    transfers = {{"missing", m.transfers->missing},
                 {"damaged", m.transfers->damaged},
                 {"failed", m.transfers->failed},
                 {"skipped", m.transfers->skipped}};
  }
  return {{"kind", KindName(m.kind)},
          {"message", m.text},
          {"hint", m.hint.empty() ? Json() : Json(m.hint)},
          {"command", m.command.empty() ? Json() : Json(m.command)},
          {"registers", registers},
          {"sequence", m.sequence.empty() ? Json() : Json(m.sequence)},
          {"transfers", transfers}};
}

/// The message that ended a command that failed with `status`: the stop
/// for a stopped command, else the first failure said.
std::optional<std::size_t> ErrorOf(int status) {
  if (status == kExitOk) return std::nullopt;
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].kind == Said::kNote) continue;
    if (status > kExitSignalBase && kept[i].kind == Said::kStopped) return i;
    if (!first) first = i;
  }
  return first;
}

}  // namespace

const char* KindName(Said kind) {
  switch (kind) {
    case Said::kUsage: return "usage";
    case Said::kUnknownField: return "unknown_field";
    case Said::kBadValue: return "bad_value";
    case Said::kNoBoard: return "no_board";
    case Said::kBusy: return "busy";
    case Said::kLink: return "link";
    case Said::kReadBack: return "read_back";
    case Said::kNvmVerify: return "nvm_verify";
    case Said::kFile: return "file";
    case Said::kOutput: return "output";
    case Said::kStopped: return "stopped";
    case Said::kNote: break;
  }
  return "note";
}

void SayAsJson(bool on) { json = on; }
bool SayingAsJson() { return json; }

void Say(const Message& message) {
  // Kept in both modes: the exit status follows the error said.
  kept.push_back(message);
  if (!json) PrintLine(message);
}

int FinishMessages(int status) {
  const std::optional<std::size_t> error = ErrorOf(status);
  if (error && kept[*error].kind == Said::kBusy && status < kExitSignalBase) status = kExitBusy;
  if (!json) return status;
  Json notes = Json::array();
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (i != error) notes.push_back(MessageJson(kept[i]));
  Json document = Json::object();
  if (error) {
    Json e = MessageJson(kept[*error]);
    e["exit_status"] = status;
    document["error"] = std::move(e);
  }
  if (!notes.empty()) document["notes"] = std::move(notes);
  if (!document.empty()) {
    const std::string text = document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  return status;
}

}  // namespace motavik::cli
