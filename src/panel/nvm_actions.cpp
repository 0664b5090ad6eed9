#include "panel/nvm_actions.h"

#include <optional>
#include <string>
#include <string_view>

#include "board/nvm_write.h"
#include "panel/controls.h"

namespace motavik {
namespace {

constexpr std::string_view kProgramming = "Programming!";
constexpr std::string_view kSuccess = "Success!";
constexpr std::string_view kFailed = "Failed!";
/// The question, then what the answer decides: Yes and No both program the
/// memory, Cancel programs nothing.
constexpr std::string_view kDsrQuestion =
    "Would you like to set DSR=1?\n\n"
    "DSR (Disable Serial Reset, Reg29 bit 7) is stored in the non-volatile memory with the "
    "configuration. Yes (DSR=1): the chip will no longer take a reset through its serial "
    "interface. No (DSR=0, the chip's default): the serial reset stays enabled.\n"
    "Yes and No program the memory; Cancel programs nothing.";
constexpr std::string_view kDsrCaption = "Register 29: Disable Serial Reset (DSR)";
constexpr std::string_view kCancelled = "Write NVM cancelled: nothing was programmed";

/// A clause as a sentence of its own: a capital first, a full stop after.
std::string Sentence(std::string clause) {
  if (!clause.empty() && clause[0] >= 'a' && clause[0] <= 'z') clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
  return clause + ".";
}

/// DSR as the answer gives it; nothing for Cancel.
std::optional<int> DsrOf(YesNoCancel answer) {
  switch (answer) {
    case YesNoCancel::kYes: return 1;
    case YesNoCancel::kNo: return 0;
    case YesNoCancel::kCancel: break;
  }
  return std::nullopt;
}

}  // namespace

using action_text::kPanelCaption;

// Programs the image into the chip's non-volatile memory with SAV 0, 1 and 2,
// reads it back and reports whether the chip confirmed the store (SAV 1).
// The normal pass of the data exchange that follows sends what the sequence
// changed.
AfterAction NvmActions::WriteNvm() {
  // Programming writes every register into the memory the chip starts from:
  // never without a board, nor with a word the chip did not give.
  if (!c_.BoardAccepted() || !c_.ReadMissingWordsForFullWrite()) {
    c_.surface.SetText(control::kNvmStatus, kFailed);
    c_.surface.ShowMessage(kRegisterDisplay,
                           c_.BoardAccepted() ? c_.UnreadRegistersMessage()
                                              : std::string("No board is connected: nothing was programmed."),
                           kPanelCaption);
    c_.Notify(PanelNotice::Of(NoticeKind::kNvmFailed).Reason(c_.BoardAccepted() ? "unread registers" : "no board"));
    return AfterAction::kNothing;
  }
  const std::string statusBefore = c_.surface.Text(control::kNvmStatus);
  c_.surface.SetText(control::kNvmStatus, kProgramming);
  const std::optional<int> dsr = DsrOf(c_.surface.AskYesNoCancel(kRegisterDisplay, kDsrQuestion, kDsrCaption));
  if (!dsr) {
    c_.surface.SetText(control::kNvmStatus, statusBefore);
    c_.Notify(PanelNotice::Of(NoticeKind::kActionDone).What(std::string(kCancelled)));
    return AfterAction::kNothing;
  }
  const NvmVerdict verdict = VerdictOf(WriteNvmAndVerify(c_.link, c_.state, *dsr));
  // The registers that did not come back are told as differing, with those
  // read back wrong: either way the memory does not hold what the panel shows.
  const std::uint32_t differing = verdict.wrong | verdict.unread;
  c_.surface.SetText(control::kNvmStatus, verdict.ok ? kSuccess : kFailed);
  c_.Notify(PanelNotice::Of(verdict.ok ? NoticeKind::kNvmSucceeded : NoticeKind::kNvmFailed).Registers(differing));
  if (!verdict.ok)
    reportAfterExchange_ = differing != 0 ? Sentence(NvmDiffersText(differing))
                                          : "The chip did not confirm the store (" +
                                                SavReadBackText(verdict.savReadBack) + ").";
  return AfterAction::kDataExchange;
}

void NvmActions::ReportAfterExchange() {
  if (reportAfterExchange_.empty()) return;
  c_.surface.ShowMessage(kRegisterDisplay, reportAfterExchange_, kPanelCaption);
  reportAfterExchange_.clear();
}

}  // namespace motavik
