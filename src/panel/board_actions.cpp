#include "panel/board_actions.h"

#include "panel/controls.h"
#include "readbacks/number_text.h"

namespace motavik {

using action_text::kNoBoard;

bool BoardActions::UpdateIcToGui(UserEdits edits) {
  const bool complete = FullReadBoardSteps(c_.link, c_.state, edits);
  c_.ages.NoteRead(c_.state, c_.BoardAccepted(), c_.clock.steady());
  c_.binding.RegistersToPages();
  c_.display.RefreshDisplays();
  return complete;
}

void BoardActions::ClearStatus() {
  ClearStatusBoardSteps(c_.link, c_.state);
  c_.ShowAndSend();
}

AfterAction BoardActions::UpdateIcToGuiButton() {
  // The button always passes kDiscard, while other callers of UpdateIcToGui choose what becomes of
  // the user's edits.
  const bool complete = UpdateIcToGui(UserEdits::kDiscard);
  // An absent board is tested first, so it is reported as such and not as failed replies.
  if (!c_.BoardAccepted())
    c_.NotDone("Update IC >> GUI", std::string(kNoBoard) + ": nothing was read");
  else if (!complete)
    c_.NotDone("Update IC >> GUI", "some replies failed; the registers they left unknown are read again");
  else
    c_.Done("Chip read: the pages show what it holds");
  return AfterAction::kNothing;
}

AfterAction BoardActions::Clear() {
  ClearStatus();
  // ClearStatus returns no result, so the outcome is judged from the link afterwards.
  if (c_.BoardAccepted())
    c_.Done("Status flags cleared");
  else
    c_.NotDone("Clear", std::string(kNoBoard) + ": the chip's flags were not cleared");
  return AfterAction::kNothing;
}

AfterAction BoardActions::SingleCapture() {
  const bool complete = SingleCaptureBoardSteps(c_.link, c_.state);
  c_.ages.NoteRead(c_.state, c_.BoardAccepted(), c_.clock.steady());
  c_.binding.RegistersToPages();
  c_.display.RefreshDisplays();
  if (!c_.BoardAccepted())
    c_.NotDone("Single Capture", std::string(kNoBoard) + ": nothing was read");
  else if (!complete)
    c_.NotDone("Single Capture", "some replies failed");
  else
    c_.Done("Single capture read");
  return AfterAction::kNothing;
}

AfterAction BoardActions::ReadId() {
  const RegisterRead id = ReadBoardId(c_.link);
  // A failed read is no identification: nothing is shown for it.
  const std::string shown = id.ok() ? UpperHex(id.value, 8) : std::string();
  c_.surface.SetText(control::kBoardIdText, shown);
  if (id.ok())
    c_.Done("Board identification read: " + shown);
  else
    c_.NotDone("Read ID", c_.BoardAccepted() ? "the board did not answer" : std::string(kNoBoard));
  return AfterAction::kNothing;
}

AfterAction BoardActions::Test() {
  SendTestCommand(c_.link);
  if (c_.BoardAccepted())
    c_.Done("TEST command sent");
  else
    c_.NotDone("TEST", std::string(kNoBoard) + ": nothing was sent");
  return AfterAction::kNothing;
}

}  // namespace motavik
