// What the panel's buttons do: Load Default, Clear, Update IC >> GUI,
// Update GUI >> IC, Save and Load of the settings file, RUN, Single Capture,
// Read ID, TEST, Write NVM, the sense-resistor and maximum-speed edits, the
// window buttons, and automatic tuning. Each action works on the image, the
// board and the displays through the parts it is given; an action that ends
// with the main window's data exchange says so, and the engine runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/control_surface.h"
#include "panel/bulk_undo.h"
#include "panel/page_binding.h"
#include "panel/panel_clock.h"
#include "panel/panel_notice.h"
#include "panel/panel_values.h"
#include "panel/readback_ages.h"
#include "panel/status_display.h"
#include "tools/tuning.h"

namespace motavik {

/// What the engine does once an action has returned.
enum class AfterAction { kNothing, kDataExchange };

/// Whether automatic tuning waits for the next data exchange.
enum class TuningRequest { kNone, kRequested };

class PanelActions {
 public:
  using NoticeSink = std::function<void(const PanelNotice&)>;

  PanelActions(ControlSurface& surface, BoardLink& link, BoardState& state, PanelValues& values,
               PageBinding& binding, StatusDisplay& display, const PanelClock& clock,
               BulkUndo& undo, ReadbackAges& ages);

  /// Where the actions' notices go (none by default).
  void setNoticeSink(NoticeSink sink) { notify_ = std::move(sink); }

  // ---- The buttons ----
  void ToggleWindow(int dialog);
  AfterAction LoadDefault();
  AfterAction Clear();
  AfterAction UpdateIcToGuiButton();
  AfterAction UpdateGuiToIc();
  AfterAction SaveSettings();
  AfterAction LoadSettings();
  /// Loads the settings file at `path` without a dialog (a recent file).
  AfterAction LoadSettingsFrom(const std::string& path);
  /// Toggles the run bit only; the next pass repaints and sends Reg27.
  AfterAction Run();
  AfterAction SingleCapture();
  AfterAction ReadId();
  AfterAction Test();
  /// Programs the chip's non-volatile memory; the data exchange that follows
  /// sends what the sequence changed, then ReportAfterExchange says why it
  /// failed, if it did.
  AfterAction WriteNvm();
  AfterAction SetShunt();
  AfterAction SetMaxSpeed();
  /// Asks, then requests tuning for the data exchange that follows.
  AfterAction StartTuning();
  /// One step back from the last bulk change, sent like an edit.
  AfterAction Undo();

  /// What an action left to say once its data exchange ran.
  void ReportAfterExchange();

  // ---- Sequences the engine runs too ----
  /// Clears the chip's status flags and shows and sends the outcome.
  void ClearStatus();
  /// Reads the whole chip into the image and shows it; true when every read
  /// was complete.
  bool UpdateIcToGui(UserEdits edits);
  /// Clears the run bit and sends Reg27 at once; true when the frame reached
  /// the board's port.
  bool StopMotor();
  bool tuningRequested() const { return tuning_ == TuningRequest::kRequested; }
  /// Computes and applies the tuned fields; ends the request.
  void RunAutomaticTuning();

  /// The folder the next Save or Load dialog opens in.
  const std::string& fileFolder() const { return fileFolder_; }
  /// Sets that folder (the one remembered from the last run).
  void setFileFolder(std::string folder) { fileFolder_ = std::move(folder); }
  /// The name the save dialog proposes: the prefix, the date and the time.
  std::string ProposedSaveName() const;

 private:
  bool BoardAccepted() const { return link_.IsPortHandleOpen(); }
  /// Shows the image on the pages and displays, then sends what changed.
  void ShowAndSend();
  /// Whether a board is accepted and holds every register as the image
  /// gives it (nothing left to send).
  bool ChipHoldsImage() const;
  /// Confirms an action that succeeded, or says why it did not.
  void Done(std::string what) const { Notify(PanelNotice::Of(NoticeKind::kActionDone).What(std::move(what))); }
  void NotDone(std::string what, std::string reason) const {
    Notify(PanelNotice::Of(NoticeKind::kActionFailed).What(std::move(what)).Reason(std::move(reason)));
  }
  /// Reads the registers whose words are unknown (board accepted); true when
  /// every word may then be sent.
  bool ReadMissingWordsForFullWrite();
  std::string UnreadRegistersMessage() const;
  /// Takes an edit box as a decimal integer in [low, high]: "Enter an
  /// integer." when it is none; the range message when outside, `value` then
  /// holding the typed integer whenever it fits.
  /// True when the value was taken within its range.
  bool TakeIntegerEdit(ControlId edit, std::int32_t low, std::int32_t high, std::int32_t& value);
  /// A maximum speed typed but not taken with SET: taken as SET takes it
  /// (`preface` then says so), or the reason it cannot be.
  std::optional<std::string> TakeTypedMaxSpeed(std::string& preface);
  TuningInput CurrentTuningInput() const;
  void Notify(const PanelNotice& notice) const {
    if (notify_) notify_(notice);
  }

  ControlSurface& surface_;
  BoardLink& link_;
  BoardState& state_;
  PanelValues& values_;
  PageBinding& binding_;
  StatusDisplay& display_;
  const PanelClock& clock_;
  BulkUndo& undo_;
  ReadbackAges& ages_;
  NoticeSink notify_;
  TuningRequest tuning_ = TuningRequest::kNone;
  std::string fileFolder_;
  std::string reportAfterExchange_;  // what Write NVM has to say once its exchange ran
};

}  // namespace motavik
