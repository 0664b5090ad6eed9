// What every button action of the panel works through: the surface, the
// link and the board's state, the panel's values, the page binding and the
// status display, the clock, the history of edits and the readbacks'
// ages; and the steps several actions share (show and send the image, read
// the words a full write needs, say what an action did).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/control_surface.h"
#include "panel/edit_history.h"
#include "panel/page_binding.h"
#include "panel/panel_clock.h"
#include "panel/panel_notice.h"
#include "panel/panel_texts.h"
#include "panel/panel_values.h"
#include "panel/readback_ages.h"
#include "panel/status_display.h"

namespace motavik {

/// What the engine does once an action has returned.
enum class AfterAction { kNothing, kDataExchange };

namespace action_text {
inline constexpr std::string_view kNoBoard = "no board connected";
/// Caption of the panel's own messages: the main window's title.
using ::motavik::kPanelCaption;
}  // namespace action_text

struct ActionContext {
  using NoticeSink = std::function<void(const PanelNotice&)>;

  ControlSurface& surface;
  BoardLink& link;
  BoardState& state;
  PanelValues& values;
  PageBinding& binding;
  StatusDisplay& display;
  const PanelClock& clock;
  EditHistory& history;
  ReadbackAges& ages;
  NoticeSink notify;  // where the actions' notices go (none by default)

  bool BoardAccepted() const { return link.IsPortHandleOpen(); }
  /// Shows the image on the pages and displays, then sends what changed
  /// (SendChanged).
  WriteCheck ShowAndSend();
  /// Sends what changed and reads it back (WriteChangedRegisters), then
  /// tells what the chip is not known to hold (TellWrite).
  WriteCheck SendChanged();
  /// After a write: a word the chip did not take is shown as the chip's on
  /// the pages and displays at once, and every register the chip is not
  /// known to hold is told (a kWriteNotHeld notice, which the link log
  /// keeps too).
  void TellWrite(const WriteCheck& check);
  /// The registers of `registers` the chip is not known to hold as the
  /// image gives them: still the user's, or sent and not read back.
  std::uint32_t NotOnChip(std::uint32_t registers) const;
  /// Whether a board is accepted and holds every register as the image
  /// gives it (nothing left to send).
  bool ChipHoldsImage() const;
  /// Reads the registers whose words are unknown (board accepted); true when
  /// every word may then be sent.
  bool ReadMissingWordsForFullWrite();
  /// Why a full write sent nothing: the registers the panel holds no word of.
  std::string UnreadRegistersMessage() const;

  void Notify(const PanelNotice& notice) const {
    if (notify) notify(notice);
  }
  /// Confirms an action that succeeded, or says why it did not.
  void Done(std::string what) const { Notify(PanelNotice::Of(NoticeKind::kActionDone).What(std::move(what))); }
  void NotDone(std::string what, std::string reason) const {
    Notify(PanelNotice::Of(NoticeKind::kActionFailed).What(std::move(what)).Reason(std::move(reason)));
  }
};

}  // namespace motavik
