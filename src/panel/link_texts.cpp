#include "panel/link_texts.h"

#include <cstdio>

namespace motavik {

std::string EchoText(std::span<const std::uint8_t> bytes, std::size_t received) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes AB 05 00 with `received` 2 give "AB 05 ** ".
    if (i >= received) {
      text += "** ";
      continue;
    }
    // Two hex digits, a space and the terminator fill it exactly.
    char group[4];
    std::snprintf(group, sizeof group, "%.2X ", static_cast<unsigned>(bytes[i]));
    text += group;
  }
  return text;
}

std::string_view LinkVerdictText(LinkVerdict verdict) {
  switch (verdict) {
    case LinkVerdict::kNoCable:
      return link_text::kNoCable;
    case LinkVerdict::kBoardError:
      return link_text::kBoardError;
    case LinkVerdict::kOkay:
      // Leaves the switch for the shared return, which also covers a value outside the
      // enumerators.
      break;
  }
  return link_text::kOkay;
}

void LinkTexts::TransferStarted(TransferKind kind) {
  SetComIndicator(kind == TransferKind::kSend ? link_text::kSending : link_text::kReceiving);
}

void LinkTexts::Sent(std::span<const std::uint8_t> bytes) { SetTxEcho(EchoText(bytes, bytes.size())); }

void LinkTexts::Received(std::span<const std::uint8_t> bytes, std::size_t received) {
  SetRxEcho(EchoText(bytes, received));
}

void LinkTexts::TransferEnded(TransferKind, TransferResult result) {
  // A damaged reply is a failed read: the indicator keeps "Receiving".
  const bool completed = result == TransferResult::kOk || result == TransferResult::kShortReply;
  // Other results set nothing, so the text from TransferStarted remains.
  if (completed) SetComIndicator(link_text::kIdle);
}

void LinkTexts::LinkChecked(LinkVerdict verdict) {
  SetLinkState(LinkVerdictText(verdict));
  // No cable, no transfer: the indicator shows no activity, not the step
  // that failed when the cable went.
  if (verdict == LinkVerdict::kNoCable) SetComIndicator(link_text::kIdle);
}

}  // namespace motavik
