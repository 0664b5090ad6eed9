#include "panel/action_context.h"

#include "model/register_model.h"

namespace motavik {

WriteCheck ActionContext::ShowAndSend() {
  binding.RegistersToPages();
  display.RefreshDisplays();
  return SendChanged();
}

WriteCheck ActionContext::SendChanged() {
  const WriteCheck check = WriteChangedRegisters(link, state);
  TellWrite(check);
  return check;
}

void ActionContext::TellWrite(const WriteCheck& check) {
  if (check.ok()) return;
  if (check.notTaken != 0) {
    binding.RegistersToPages();
    display.RefreshDisplays();
  }
  Notify(PanelNotice::Of(NoticeKind::kWriteNotHeld).Check(check));
}

std::uint32_t ActionContext::NotOnChip(std::uint32_t registers) const {
  std::uint32_t out = 0;
  for (int n = 0; n < kRegisterCount; ++n)
    if (((registers >> n) & 1u) && (!state.ChipKnown(n) || state.NeedsSend(n))) out |= 1u << n;
  return out;
}

bool ActionContext::ChipHoldsImage() const {
  if (!BoardAccepted()) return false;
  for (int n = 0; n < kRegisterCount; ++n)
    if (state.NeedsSend(n)) return false;
  return true;
}

bool ActionContext::ReadMissingWordsForFullWrite() {
  if (BoardAccepted()) FillUnknownRegisters(link, state, kRegisterCount);
  // Without a board nothing is read, yet this is still true when every word is already sendable.
  return AllSendable(state);
}

std::string ActionContext::UnreadRegistersMessage() const {
  std::uint32_t unread = 0;
  for (int n = 0; n < kRegisterCount; ++n)
    if (!state.Sendable(n)) unread |= 1u << n;
  return "Nothing was sent: the panel holds no word read from the chip for " + RegisterList(unread) +
         ". Connect the board and press \"Update IC >> GUI\", or load a settings file.";
}

}  // namespace motavik
