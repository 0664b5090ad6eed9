#include "panel/panel_texts.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "board/link_diagnosis.h"
#include "model/register_model.h"
#include "readbacks/conversions.h"

namespace motavik {
namespace {

// Blank or empty input must return early: both searches would give npos, and substr throws when it
// starts past the end.
std::string Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\n");
  return std::string(s.substr(first, last - first + 1));
}

// The pieces may be views of temporaries, such as std::to_string results, which live only until
// the calling expression ends; the returned string owns a copy of them all.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (const std::string_view p : parts) s += p;
  return s;
}

}  // namespace

const LinkRemedies& PanelRemedies() {
  static const LinkRemedies remedies = [] {
    LinkRemedies r = SystemRemedies();
    r.notFound = "Check that the board is plugged in, or choose its port in Board > Other port...; the Board "
                 "menu lists the USB serial ports.";
    r.noBridge = "Plug the board in (the panel finds it by itself), or choose its port in Board > Other port...";
    return r;
  }();
  return remedies;
}

std::string LinkChangeReason(const BoardLink& link) {
  const LinkDiagnosis d = DiagnoseLink(link, PanelRemedies());
  if (d.connected || d.hint.empty()) return d.summary;
  return Cat({d.summary, " ", d.hint});
}

std::string LinkTooltip(const BoardLink& link) {
  const LinkDiagnosis d = DiagnoseLink(link, PanelRemedies());
  std::string tip = d.summary;
  if (!d.hint.empty()) tip += "\n" + d.hint;
  if (!d.checks.empty()) tip += "\n" + d.checks;
  if (!d.connected) tip += "\nThe panel keeps looking for the board.";
  return tip;
}

std::string BoardName(const BoardLink& link) {
  if (!link.IsPortHandleOpen()) return {};
  char id[16];
  // Pads to at least four digits, so 0x4C1 reads "04C1"; 16 bytes also hold the eight digits of a
  // full 32-bit value.
  std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(link.lastIdRead()));
  return Cat({"board ", id, " on ", link.portPath()});
}

std::string WindowTitle(std::string_view boardName) {
  if (boardName.empty()) return std::string(kPanelCaption);
  return Cat({kPanelCaption, " \u2014 ", boardName});
}

std::string ValueInUnit(const ReadbackQuantity& q, std::string_view physical) {
  std::string value = Trimmed(physical);
  // Compared after trimming, so that padding cannot hide the unavailable text and earn it a unit.
  if (value != kUnavailable) value += Cat({" ", q.unit});
  return value;
}

std::string ReadbackTooltip(const ReadbackQuantity& q, std::string_view hex, std::string_view value,
                            std::optional<std::chrono::milliseconds> age, bool stale) {
  std::string tip = Cat({q.mainLabel, ": ", value, " (count ", hex, ")"});
  if (!age) {
    tip += "\nNot read from the board yet.";
  } else {
    char ago[64];
    // Milliseconds become seconds with one decimal: 1234 is shown as 1.2.
    std::snprintf(ago, sizeof ago, "\nRead %.1f s ago.", static_cast<double>(age->count()) / 1000.0);
    tip += ago;
  }
  // Independent of the age above: a word never read gets both lines when the caller passes it as
  // stale.
  if (stale)
    tip += "\nStale (grey, italic): only a full read, Single Capture or an open Data Acquisition window "
           "reads it.";
  return tip;
}

namespace {

/// A menu's label: an ampersand of `name` shows as itself.
std::string StepLabel(std::string_view command, const std::optional<std::string>& name) {
  std::string label(command);
  if (!name) return label;
  label += ' ';
  for (const char c : *name) {
    if (c == '&') label += '&';
    label += c;
  }
  return label;
}

}  // namespace

std::string UndoLabel(const std::optional<std::string>& step) { return StepLabel("&Undo", step); }

std::string RedoLabel(const std::optional<std::string>& step) { return StepLabel("&Redo", step); }

std::string LinkLogLine(const LinkLogEntry& e) {
  const std::tm local = LocalTime(e.at);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = Cat({stamp, "  ", LinkEventName(e.event)});
  if (!e.port.empty()) line += "  " + e.port;
  // With no port, the reason follows the event name directly.
  if (!e.reason.empty()) line += ": " + e.reason;
  return line;
}

namespace {

/// What a write left that the chip is not known to hold, as clauses:
/// "the chip did not take Reg21 (shown as it holds it); Reg30 unconfirmed
/// (no whole read-back)".
std::string WriteClauses(const PanelNotice& n) {
  std::string text;
  const auto add = [&text](const std::string& clause) { text += (text.empty() ? "" : "; ") + clause; };
  if (n.notTaken != 0) add("the chip did not take " + RegisterList(n.notTaken) + " (shown as it holds it)");
  if (n.unconfirmed != 0) add(RegisterList(n.unconfirmed) + " unconfirmed (no whole read-back)");
  if (n.notSent != 0) add(RegisterList(n.notSent) + " not on the chip yet");
  return text;
}

/// The notice's own words, without what its write left.
std::string NoticeTextOf(const PanelNotice& n) {
  const std::string count = std::to_string(n.changes.size());
  switch (n.kind) {
    case NoticeKind::kSaved: return "Saved to " + n.path;
    case NoticeKind::kSaveFailed: return Cat({"Not saved to ", n.path, ": ", n.reason});
    case NoticeKind::kLoaded:
      if (n.valuesTaken < n.valuesExpected) {
        std::string text = Cat({"Loaded ", n.path, " only partly: ", std::to_string(n.valuesTaken), " of ",
                                std::to_string(n.valuesExpected), " values"});
        if (n.registers != 0) text += Cat({", written: ", RegisterList(n.registers)});
        return text;
      }
      return "Loaded " + n.path;
    case NoticeKind::kLoadFailed: return Cat({"Not loaded, ", n.path, ": ", n.reason});
    case NoticeKind::kNvmSucceeded: return "NVM written and verified: Success!";
    case NoticeKind::kNvmFailed:
      if (n.registers != 0) return Cat({"NVM write failed: ", RegisterList(n.registers), " read back different"});
      if (!n.reason.empty()) return "NVM write not done: " + n.reason;
      return "NVM write failed: the chip did not confirm the store";
    case NoticeKind::kReconnected:
      if (n.registers != 0) return "Board connected; sent as edited meanwhile: " + RegisterList(n.registers);
      return "Board connected and read";
    case NoticeKind::kUndone: {
      std::string text = Cat({"Undid ", n.what, ": ", count, " field(s) back"});
      if (n.registers != 0) text += ", sent " + RegisterList(n.registers);
      return text;
    }
    case NoticeKind::kNothingToUndo: return "Nothing to undo";
    case NoticeKind::kRedone: {
      std::string text = Cat({"Redid ", n.what, ": ", count, " field(s) changed"});
      if (n.registers != 0) text += ", sent " + RegisterList(n.registers);
      return text;
    }
    case NoticeKind::kNothingToRedo: return "Nothing to redo";
    case NoticeKind::kTuned: return Cat({"Automatic tuning changed ", count, " field(s); sent with the next tick"});
    case NoticeKind::kTuningRefused: return "Tuning not started: " + n.reason;
    case NoticeKind::kRunNotSent:
      return "No board connected: RUN/STOP changed nothing, the motor state shown is the chip's";
    case NoticeKind::kActionDone: return n.what;
    case NoticeKind::kActionFailed: return Cat({n.what, ": ", n.reason});
    case NoticeKind::kExported: return Cat({"Chart exported as ", n.what, " to ", n.path});
    case NoticeKind::kExportFailed: return Cat({"Chart not exported to ", n.path, ": ", n.reason});
    case NoticeKind::kLinkChanged:
      if (n.reason.empty()) return "Board link: " + n.what;
      return Cat({"Board link: ", n.what, " ", n.reason});
    case NoticeKind::kWriteNotHeld: {
      std::string text = WriteClauses(n);
      if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
  return {};
}

}  // namespace

std::string NoticeText(const PanelNotice& n) {
  std::string text = NoticeTextOf(n);
  if (n.kind != NoticeKind::kWriteNotHeld && n.writeFailed()) text += "; " + WriteClauses(n);
  return text;
}

std::string NoticeDetail(const PanelNotice& n) {
  if ((n.kind != NoticeKind::kUndone && n.kind != NoticeKind::kRedone) || n.changes.empty()) return {};
  return FieldChangesText(n.changes, 40);
}

}  // namespace motavik
