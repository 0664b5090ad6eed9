// What the panel's buttons do: Load Default, Clear, Update IC >> GUI,
// Update GUI >> IC, Save and Load of the settings file, RUN, Single Capture,
// Read ID, TEST, Write NVM, the sense-resistor and maximum-speed edits, the
// window buttons, and automatic tuning. Each action works on the image, the
// board and the displays through the parts it is given; an action that ends
// with the main window's data exchange says so, and the engine runs it.
#pragma once

#include <cstdint>
#include <string>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/control_surface.h"
#include "panel/page_binding.h"
#include "panel/panel_values.h"
#include "panel/status_display.h"

namespace motavik {

/// What the engine does once an action has returned.
enum class AfterAction { kNothing, kDataExchange };

/// Whether automatic tuning waits for the next data exchange.
enum class TuningRequest { kNone, kRequested };

class PanelActions {
 public:
  PanelActions(ControlSurface& surface, BoardLink& link, BoardState& state, PanelValues& values,
               PageBinding& binding, StatusDisplay& display);

  // ---- The buttons ----
  void ToggleWindow(int dialog);
  AfterAction LoadDefault();
  AfterAction Clear();
  AfterAction UpdateIcToGuiButton();
  AfterAction UpdateGuiToIc();
  AfterAction SaveSettings();
  AfterAction LoadSettings();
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

  /// What an action left to say once its data exchange ran.
  void ReportAfterExchange();

  // ---- Sequences the engine runs too ----
  /// Clears the chip's status flags and shows and sends the outcome.
  void ClearStatus();
  /// Reads the whole chip into the image and shows it.
  void UpdateIcToGui(UserEdits edits);
  /// Clears the run bit and sends Reg27 at once; true when the frame reached
  /// the board's port.
  bool StopMotor();
  bool tuningRequested() const { return tuning_ == TuningRequest::kRequested; }
  /// Computes and applies the tuned fields; ends the request.
  void RunAutomaticTuning();

  /// The folder the next Save or Load dialog opens in.
  const std::string& fileFolder() const { return fileFolder_; }

 private:
  bool BoardAccepted() const { return link_.IsPortHandleOpen(); }
  /// Shows the image on the pages and displays, then sends what changed.
  void ShowAndSend();
  /// Reads the registers whose words are unknown (board accepted); true when
  /// every word may then be sent.
  bool ReadMissingWordsForFullWrite();
  std::string UnreadRegistersMessage() const;
  /// Takes an edit box as a decimal integer in [low, high]: "Enter an
  /// integer." when it is none; the range message when outside, `value` then
  /// holding the typed integer whenever it fits.
  void TakeIntegerEdit(ControlId edit, std::int32_t low, std::int32_t high, std::int32_t& value);

  ControlSurface& surface_;
  BoardLink& link_;
  BoardState& state_;
  PanelValues& values_;
  PageBinding& binding_;
  StatusDisplay& display_;
  TuningRequest tuning_ = TuningRequest::kNone;
  std::string fileFolder_;
  std::string reportAfterExchange_;  // what Write NVM has to say once its exchange ran
};

}  // namespace motavik
