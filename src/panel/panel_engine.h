// The panel engine: the main window's behaviour without any window system.
// It owns the register image and the panel's own values, the parts that do
// the work (the page binding, the status display, the button actions), and
// runs start-up, the 333 ms polling cycle, the data exchange dispatch, and
// the reconnection to a board found again. It reaches every control through
// a ControlSurface.
//
// Entry points the windows call: Initialise once, PollingCycle from the
// timer, OnClick / OnSelectionChange / OnCheckBoxClick from user actions,
// OnAccept for Enter, ControlColour whenever a coloured text is drawn. Each
// entry point ends by handing the surface the view of everything else the
// windows show (ControlSurface::Present, panel_view.h); the windows read
// nothing of the engine's state to build a text.
//
// Everything runs on one thread; every entry point runs to its end, pauses
// included (they go through the link's Pauser), so nothing overlaps.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "panel/control_surface.h"
#include "panel/edit_history.h"
#include "panel/link_log.h"
#include "panel/page_binding.h"
#include "panel/panel_actions.h"
#include "panel/panel_clock.h"
#include "panel/panel_notice.h"
#include "panel/panel_values.h"
#include "panel/panel_view.h"
#include "panel/readback_ages.h"
#include "panel/status_display.h"
#include "panel/step_response.h"
#include "readbacks/readback_record.h"

namespace motavik {

namespace testing {
struct EngineInternals;
}  // namespace testing

class PanelEngine {
 public:
  /// Makes its status display the link's observer, and makes the link's
  /// silence prompt (BoardLink::setPromptSilence).
  PanelEngine(ControlSurface& surface, BoardLink& link);
  ~PanelEngine();
  PanelEngine(const PanelEngine&) = delete;
  PanelEngine& operator=(const PanelEngine&) = delete;

  /// Window initialisation after the windows exist: link closed, baud edit,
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
  /// Clears the run bit and sends Reg27 at once. True when Reg27 read back
  /// from the chip with the run bit clear; false when no board is accepted,
  /// the send failed (the cleared bit then stays pending like any other
  /// edit), the chip did not take it or its read-back failed.
  bool StopMotor();
  /// Whether the Reg27 word last sent has the run bit set: a stop that has
  /// not reached the board yet leaves the motor running as far as it knows.
  bool RunBitLastSent() const;

  /// STOP in the middle of a sequence, at a frame boundary (between two
  /// frames, never between a request and its reply): clears the run bit in
  /// the image and sends Reg27 at once, the word as WordToSend gives it. True
  /// when the frame reached the board's port; false when no board is
  /// accepted, the send failed, or the chip's Reg27 is not known (the cleared
  /// bit then stays pending). The caller holds the run bit for the rest of
  /// the sequence (RunHoldPort).
  bool CutInStop();
  /// The sequence a STOP cut into has ended, every write of Reg27 since
  /// having gone out with the run bit clear; `reg27Sent` when one reached
  /// the port. The image keeps the run bit clear, whatever the sequence put
  /// there since (a stop that did not go out stays pending), and the chip is
  /// known to hold it clear when a write went out.
  void AfterRunHeld(bool reg27Sent);

  /// Text colour of a coloured control at this moment; nothing for controls
  /// that keep the default colours.
  std::optional<Rgb> ControlColour(ControlId id) const { return display_.ControlColour(id); }

  /// Copies every bound control into its field (nothing while any bound list
  /// is dropped down) and rewrites the derived labels.
  void PagesToRegisters() { binding_.PagesToRegisters(); }
  /// Sets every bound control from its field.
  void RegistersToPages() { binding_.RegistersToPages(); }
  /// Redraws the displays whose inputs changed since the last refresh.
  void RefreshDisplays() { display_.RefreshDisplays(); }

  /// Called with the record of each acquisition block the polling cycle read
  /// whole: its words converted with the image, pole pairs and sense
  /// resistor of that moment, stamped by the panel's wall clock (the live
  /// chart and the recording listen here).
  void setAcquisitionListener(std::function<void(const ReadbackRecord&)> listener) {
    acquisitionListener_ = std::move(listener);
  }

  std::int32_t maxSpeed() const { return values_.maxSpeed; }
  bool tuningRequested() const { return actions_.tuning.requested(); }
  /// Whether a board is accepted now (the last link check found it).
  bool BoardAccepted() const { return link_.IsPortHandleOpen(); }
  /// The folder the next Save or Load dialog opens in.
  const std::string& fileFolder() const { return actions_.files.folder(); }
  /// Sets that folder (remembered from the last run).
  void setFileFolder(std::string folder) { actions_.files.setFolder(std::move(folder)); }
  /// Loads a settings file without a dialog (a recent file), as Load does.
  void LoadSettingsFrom(const std::string& path);

  /// One step back in the history of edits (a page's choice, the demand,
  /// the pole pairs or sense resistor, Load, Load Default, Update GUI >> IC,
  /// automatic tuning, what a comparison took): the image before it, sent as
  /// an edit. The run bit stays as it is.
  void Undo();
  /// The step last undone, again.
  void Redo();
  /// Saves the settings file at `path` without a dialog (a preset).
  void SaveSettingsTo(const std::string& path);
  /// Asks where, then writes the configuration as a C header or JSON.
  void ExportForFirmware();
  /// Opens a comparison of the panel's configuration with a settings file
  /// (asked for) or with the defaults; the views show it until it is closed.
  void CompareWithFile();
  void CompareWithDefaults();
  /// Takes row `row` of the comparison shown, or every row, as an edit.
  void TakeCompared(std::size_t row);
  void TakeAllCompared();
  void CloseComparison();
  /// Shows the window that holds `control` (a field found by FindFields);
  /// the view that follows asks for it to be focused and highlighted.
  void ShowField(ControlId control);

  /// One step response (StepActions::Run): asks before starting a stopped
  /// motor, captures, and presents the image as the capture left it. Its
  /// result for the step response window.
  StepRun RunStepResponse(const StepSettings& settings);

  /// Whether a flag (or "Current Limiting!") is reported now.
  bool Reported(ControlId id) const { return display_.Reported(id); }

  /// Called with every notice (a file saved or loaded, the NVM written, a
  /// board found again, ...), after the action that gave it.
  void setNoticeListener(std::function<void(const PanelNotice&)> listener) {
    noticeListener_ = std::move(listener);
  }
  /// Called as a tick starts to read a board found again (a late board, a
  /// cable back, a silent board answering again), before anything is sent.
  void setResyncListener(std::function<void()> listener) { resyncListener_ = std::move(listener); }
  /// The clocks the panel reads; tests set fakes.
  void setClock(PanelClock clock) { clock_ = std::move(clock); }

 private:
  friend struct testing::EngineInternals;  // the test kit's look at the state

  /// Hands the surface the view of what the windows show beyond the texts.
  void Present();
  /// Pages into the image, displays, and the changes to the board.
  void NormalPass();
  /// Runs what a button's action asked for once it returned.
  void Follow(AfterAction after);
  void LatchResetReport();
  /// Tells the link's state once it changed since it was last told, so the
  /// status bar never contradicts it.
  void TellLinkChange();
  void ReconnectAndResync();
  void ResyncWithChip();
  static std::string ReconnectionNote(std::uint32_t sent, bool runDropped);

  void Notify(const PanelNotice& notice) const {
    if (noticeListener_) noticeListener_(notice);
  }

  ControlSurface& surface_;
  BoardLink& link_;
  PanelClock clock_;
  std::function<void(const PanelNotice&)> noticeListener_;
  BoardState state_;
  PanelValues values_;
  EditHistory history_;
  ReadbackAges readbackAges_;
  LinkLog linkLog_;
  PageBinding binding_;
  StatusDisplay display_;
  PanelActions actions_;
  /// The chip has been read since the board was last accepted.
  bool boardInStep_ = false;
  /// What was sent (or held back) when the board was last accepted again
  /// after an absence; empty when there was nothing to say or the board is
  /// gone again.
  std::string reconnectionNote_;
  /// The link state the notices told last.
  std::optional<LinkVerdict> toldVerdict_;
  bool firstExchangeSkipped_ = false;
  /// STOPs that cut into a sequence so far (a capture ends at the next).
  std::uint64_t stopsCutIn_ = 0;
  /// The control the next view asks to be focused.
  std::optional<ControlId> focus_;
  std::function<void(const ReadbackRecord&)> acquisitionListener_;
  std::function<void()> resyncListener_;
  PanelPresenter presenter_;
};

}  // namespace motavik
