// The panel engine: the main window's behaviour without any window system.
// It owns the register image and its companions and the board link, runs
// start-up, the 333 ms polling cycle, the data exchange dispatch, the
// change-driven refresh, the status panel, the page binding and the buttons,
// and reaches every control through a ControlSurface.
//
// Entry points the windows call: Initialise once, PollingCycle from the
// timer, OnClick / OnSelectionChange / OnCheckBoxClick from user actions,
// OnAccept for Enter, ControlColour whenever a coloured text is drawn.
//
// Everything runs on one thread; every entry point runs to its end, pauses
// included (they go through the link's Pauser), so nothing overlaps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/control_surface.h"
#include "panel/link_texts.h"

namespace motavik {

class PanelEngine : public LinkTexts {
 public:
  /// Registers itself as the link's observer.
  PanelEngine(ControlSurface& surface, BoardLink& link);
  ~PanelEngine() override;
  PanelEngine(const PanelEngine&) = delete;
  PanelEngine& operator=(const PanelEngine&) = delete;

  /// Window initialisation after the windows exist: link closed, edit 1040,
  /// every option list filled, Npp 4 and RShunt 10, OpenLink and CheckLink,
  /// board words zeroed, and the full read of the chip. The caller starts the
  /// 333 ms timer, and runs DataExchange() once as the window framework's own
  /// first exchange (which does nothing).
  void Initialise();

  /// One tick of the 333 ms timer.
  void PollingCycle();

  /// The main window's data exchange dispatch. The very first call does
  /// nothing; later calls run the normal pass (pages into the image,
  /// refresh, send changes), then tuning when it was requested.
  void DataExchange();

  /// A button was clicked (any window).
  void OnClick(ControlId button);
  /// The user changed the selection of a list (any window).
  void OnSelectionChange(ControlId list);
  /// The user clicked a check box.
  void OnCheckBoxClick(ControlId box);
  /// Enter on the main window: one more data exchange before it closes.
  void OnAccept();

  /// Whether the run bit of Reg27 is set in the image (the motor is running
  /// as far as the panel knows).
  bool RunBitSet() const;
  /// Clears the run bit and sends Reg27 at once. True when the frame reached
  /// the board's port; false when no board is accepted or the send failed (the
  /// cleared bit then stays pending like any other edit).
  bool StopMotor();

  /// Text colour of a coloured control at this moment; nothing for controls
  /// that keep the default colours.
  std::optional<Rgb> ControlColour(ControlId id) const;

  /// Copies every bound control into its field (nothing while any bound list
  /// is dropped down) and rewrites the derived labels.
  void PagesToRegisters();
  /// Sets every bound control from its field.
  void RegistersToPages();
  /// Redraws the displays whose inputs changed since the last refresh.
  void RefreshDisplays();

  /// Called with the board words after each acquisition block read of the
  /// polling cycle (the live plot listens here).
  void setAcquisitionListener(std::function<void(const BoardWords&)> listener) {
    acquisitionListener_ = std::move(listener);
  }

  BoardState& board() { return state_; }
  const BoardState& board() const { return state_; }
  BoardLink& link() { return link_; }
  std::int32_t npp() const { return npp_; }
  std::int32_t rShunt() const { return rShunt_; }
  std::int32_t maxSpeed() const { return maxSpeed_; }
  bool tuningRequested() const { return tuningRequested_ != 0; }
  /// Whether a board is accepted now (the last link check found it).
  bool BoardAccepted() const;
  /// What was sent (or held back) when the board was last accepted again
  /// after an absence; empty when there was nothing to say or the board is
  /// gone again.
  const std::string& reconnectionNote() const { return reconnectionNote_; }
  /// The folder the next Save or Load dialog opens in.
  const std::string& fileFolder() const { return fileFolder_; }

 private:
  // LinkTexts: the link fields of the main window and the register
  // display's echo lines.
  void SetComIndicator(std::string_view text) override;
  void SetTxEcho(std::string_view text) override;
  void SetRxEcho(std::string_view text) override;
  void SetLinkState(std::string_view text) override;

  // Sequences that end with display steps.
  void ClearStatus();
  void UpdateIcToGui(UserEdits edits);
  void ReconnectAndResync();
  void ResyncWithChip();
  /// Reads the registers whose words are unknown (board accepted); true when
  /// every word may then be sent.
  bool ReadMissingWordsForFullWrite();
  static std::string ReconnectionNote(std::uint32_t sent, bool runDropped);
  std::string UnreadRegistersMessage() const;
  void SingleCapture();
  void LatchResetReport();
  void RunAutomaticTuning();

  // Buttons.
  void ToggleWindow(int dialog);
  void LoadDefaultButton();
  void ClearButton();
  void UpdateIcToGuiButton();
  void SaveButton();
  void LoadButton();
  void UpdateGuiToIcButton();
  void RunButton();
  void SingleCaptureButton();
  void ReadIdButton();
  void TestButton();
  void WriteNvmButton();
  void SetShuntButton();
  void SetMaxSpeedButton();
  void StartTuningButton();

  // Pieces of the passes and the refresh.
  bool AnyBoundListDroppedDown() const;
  void TakeSenseAmpGain(std::uint32_t mitBeforePass);
  void ShowSenseAmpGainFromMit();
  void ShowDerivedLabels();
  void ShowRegisterLabels();
  void ShowFlagsAndMotorState();
  void ShowReadbacks();
  void ShowShunt();
  void CopyShadows();
  /// Sets a text only when it differs from what the control shows, so a pass
  /// that changes nothing redraws nothing.
  void SetTextIfChanged(ControlId id, std::string_view text);
  /// Takes an edit box as a decimal integer in [low, high]: "Enter an
  /// integer." when it is none; the range message when outside, `value` then
  /// holding the typed integer whenever it fits.
  void TakeIntegerEdit(ControlId edit, std::int32_t low, std::int32_t high, std::int32_t& value);

  ControlSurface& surface_;
  BoardLink& link_;
  BoardState state_;
  Config configShadow_{};
  std::array<std::int32_t, kBoardWordsCompared> boardWordsShadow_{};
  bool shadowsValid_ = false;  // the first refresh treats everything as changed
  /// What is known about the board, as of the last refresh.
  struct KnownState {
    bool accepted = false;
    std::uint32_t boardWordsRead = 0;
    std::uint32_t chipKnown = 0;
    bool operator==(const KnownState&) const = default;
  };
  KnownState knownShadow_;
  /// The chip has been read since the board was last accepted.
  bool boardInStep_ = false;
  std::string reconnectionNote_;
  std::int32_t npp_ = kDefaultPolePairs;
  std::int32_t rShunt_ = kDefaultRShunt;
  std::int32_t rShuntShadow_ = 0;
  bool firstExchangeSkipped_ = false;
  std::int32_t maxSpeed_ = 0;
  int tuningRequested_ = 0;
  /// The index the engine last selected in the Sense Amp Gain list; a
  /// different selection there is the user's.
  int senseAmpShown_ = -1;
  std::string fileFolder_;
  std::function<void(const BoardWords&)> acquisitionListener_;
};

}  // namespace motavik
