// The link's events as the panel shows them: the transfer indicator
// ("Sending", "Receiving", "Idle"), the echo of every frame sent and received
// ("%.2X " per byte, "** " for a byte that did not arrive), and the link-state
// text ("No Cable!", "Board Error!", "OKAY!").
//
// A failed transfer leaves the indicator at "Sending" or "Receiving", the step
// that failed, until the next transfer, or until the link check finds no
// cable ("Idle": nothing moves on a link that is not there); a receive that
// came back short still ends "Idle", its echo showing the missing bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "board/board_link.h"

namespace motavik {

namespace link_text {
inline constexpr std::string_view kSending = "Sending";
inline constexpr std::string_view kReceiving = "Receiving";
inline constexpr std::string_view kIdle = "Idle";
inline constexpr std::string_view kNoCable = "No Cable!";
inline constexpr std::string_view kBoardError = "Board Error!";
inline constexpr std::string_view kOkay = "OKAY!";
}  // namespace link_text

/// "%.2X " per byte; bytes at or past `received` show as "** ".
std::string EchoText(std::span<const std::uint8_t> bytes, std::size_t received);

/// The text a verdict of the link check shows.
std::string_view LinkVerdictText(LinkVerdict verdict);

/// Turns the link's events into the four texts; a subclass puts them where
/// they are shown.
class LinkTexts : public LinkObserver {
 public:
  void TransferStarted(TransferKind kind) override;
  void Sent(std::span<const std::uint8_t> bytes) override;
  void Received(std::span<const std::uint8_t> bytes, std::size_t received) override;
  void TransferEnded(TransferKind kind, TransferResult result) override;
  void LinkChecked(LinkVerdict verdict) override;

 protected:
  virtual void SetComIndicator(std::string_view text) = 0;
  virtual void SetTxEcho(std::string_view text) = 0;
  virtual void SetRxEcho(std::string_view text) = 0;
  virtual void SetLinkState(std::string_view text) = 0;
};

}  // namespace motavik
