#include "panel/edit_actions.h"

#include <optional>
#include <string>

#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "panel/integer_edit.h"
#include "tuning/motor_facts.h"

namespace motavik {
namespace {

/// The full write's registers get no answer: the status reads after command
/// 2 are all that shows the board took them.
constexpr std::string_view kFullWriteUnanswered =
    "The board fell silent during \"Update GUI >> IC\": it did not answer the status reads after "
    "command 2, so whether the chip took the registers sent is not known. Once it answers again, press "
    "\"Update IC >> GUI\" to see what the chip holds.";

}  // namespace

using action_text::kNoBoard;
using action_text::kPanelCaption;

AfterAction EditActions::UpdateGuiToIc() {
  if (!c_.ReadMissingWordsForFullWrite()) {
    c_.surface.ShowMessage(kMainWindow, c_.UnreadRegistersMessage(), kPanelCaption);
    return AfterAction::kNothing;
  }
  // The full write overwrites the chip: its step goes from the chip's words
  // as the panel knew them to the image.
  const ImageSide chipBefore = ImageSide::OfChip(c_.state, c_.values);
  c_.history.Record(std::string(step_name::kUpdateGuiToIc), chipBefore, ImageSide::OfImage(c_.state, c_.values));
  const bool boardThere = c_.BoardAccepted();
  const FullWrite write = motavik::UpdateGuiToIc(c_.link, c_.state);
  if (!write.ran) {
    c_.surface.ShowMessage(kMainWindow, c_.UnreadRegistersMessage(), kPanelCaption);
    return AfterAction::kNothing;
  }
  if (!boardThere) {
    c_.NotDone("Update GUI >> IC", std::string(kNoBoard) + ": nothing was sent");
    return AfterAction::kNothing;
  }
  c_.TellWrite(write.check);
  if (!write.answered) {
    c_.surface.ShowMessage(kMainWindow, kFullWriteUnanswered, kPanelCaption);
    c_.NotDone("Update GUI >> IC", "the board did not answer after the write");
  } else if (!write.check.ok() || write.check.sent != BoardState::kAllRegisters) {
    // Only what the chip gave back counts: the rest is named.
    c_.Notify(PanelNotice::Of(NoticeKind::kActionFailed)
                  .What("Update GUI >> IC")
                  .Reason("not every register is on the chip")
                  .Check(write.check)
                  .NotSent(BoardState::kAllRegisters & ~write.check.sent));
  } else {
    c_.Done("Every register sent to the chip and read back (Update GUI >> IC)");
  }
  return AfterAction::kNothing;
}

AfterAction EditActions::Undo() {
  ShowAndSendStep(c_.history.Undo(c_.state, c_.values), NoticeKind::kUndone, NoticeKind::kNothingToUndo);
  return AfterAction::kNothing;
}

AfterAction EditActions::Redo() {
  ShowAndSendStep(c_.history.Redo(c_.state, c_.values), NoticeKind::kRedone, NoticeKind::kNothingToRedo);
  return AfterAction::kNothing;
}

void EditActions::ShowAndSendStep(const std::optional<EditHistory::Applied>& applied, NoticeKind done,
                                  NoticeKind nothing) {
  if (!applied) {
    c_.Notify(PanelNotice::Of(nothing));
    return;
  }
  c_.display.ShowShunt();
  const WriteCheck check = c_.ShowAndSend();
  c_.Notify(PanelNotice::Of(done).What(applied->name).Registers(check.sent).Changes(applied->fields).Check(check));
}

AfterAction EditActions::Run() {
  const Field& run = kRunField;
  // The button and the motor state show the chip's run bit: with no board
  // there is nothing to start or stop, so nothing changes.
  if (!c_.BoardAccepted()) {
    c_.Notify(PanelNotice::Of(NoticeKind::kRunNotSent));
    return AfterAction::kNothing;
  }
  const Config before = c_.state.config;
  run.Set(c_.state.config, run.Get(c_.state.config) ^ 1u);
  c_.state.MarkUserChange(before);
  return AfterAction::kNothing;
}

bool EditActions::StopMotor() {
  const Field& run = kRunField;
  const Config before = c_.state.config;
  run.Set(c_.state.config, 0);
  c_.state.MarkUserChange(before);
  c_.display.RefreshDisplays();
  c_.SendChanged();
  // Stopped only when the chip's word read back with the run bit clear.
  return c_.BoardAccepted() && c_.state.ChipKnown(run.reg) && !c_.state.NeedsSend(run.reg) &&
         run.Get(c_.state.configWritten) == 0;
}

AfterAction EditActions::SetShunt() {
  const ImageSide before = ImageSide::OfImage(c_.state, c_.values);
  const bool taken = TakeIntegerEdit(c_.surface, control::kShuntEdit, motor::kSenseResistorMilliohm.min,
                                     motor::kSenseResistorMilliohm.max, c_.values.rShunt);
  c_.surface.SetText(control::kShuntShown, ShuntText(c_.values.rShunt));
  c_.history.RecordEdit(before, c_.state, c_.values);
  if (taken) c_.Done("Sense resistor set to " + std::to_string(c_.values.rShunt) + " milliohm");
  return AfterAction::kNothing;
}

}  // namespace motavik
