#include "panel/panel_engine.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "board/link_diagnosis.h"
#include "board/nvm_write.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "panel/option_tables.h"

namespace motavik {
namespace {

/// The baud rate the hidden edit of the main window shows.
constexpr std::string_view kBaudText = "9600";

/// Registers left unknown by a faulty reply that a tick reads again, at most.
constexpr int kUnknownReadsPerTick = 4;

/// The pause after a STOP that cut into a sequence, as after any register
/// sent live.
constexpr int kAfterStopMs = 1;

}  // namespace

PanelEngine::PanelEngine(ControlSurface& surface, BoardLink& link)
    : surface_(surface),
      link_(link),
      binding_(surface, state_, values_),
      display_(surface, link, state_, values_),
      actions_(surface, link, state_, values_, binding_, display_, clock_, history_, readbackAges_),
      presenter_(link, state_, values_, readbackAges_, history_, linkLog_, actions_.files) {
  link_.setObserver(&display_);
  // A silent board must not freeze the window: a read waits for it only as
  // long as a reply takes.
  link_.setPromptSilence(true);
  actions_.setNoticeSink([this](const PanelNotice& notice) {
    // A write the chip does not hold goes into the link's history too.
    if (notice.kind == NoticeKind::kWriteNotHeld)
      linkLog_.NoteWriteNotHeld(notice.notTaken, notice.unconfirmed, link_, clock_.wall());
    Notify(notice);
  });
}

PanelEngine::~PanelEngine() { link_.setObserver(nullptr); }

// ==== Start-up ===========================================================================

namespace {
// Start-up zeroes the board words twice: before the link check the words
// read and the copy of 41 latched with a reset report (slots 0..14); after
// it every slot but the last, the latched copy of 43 among them (0..18).
constexpr int kWordsClearedBeforeCheck = slot::kLatched41 + 1;
constexpr int kWordsClearedAfterCheck = kBoardWordSlots - 1;
}  // namespace

void PanelEngine::Initialise() {
  link_.setPortHandle(kClosedHandle);
  surface_.SetText(control::kBaudEdit, kBaudText);
  FillOptionLists(surface_);

  std::fill_n(state_.boardWords.begin(), kWordsClearedBeforeCheck, 0);
  values_.npp = kDefaultPolePairs;
  values_.rShunt = kDefaultRShunt;
  display_.ShowShunt();

  link_.Reconnect();
  linkLog_.NoteCheck(link_, display_.lastVerdict(), clock_.wall());

  std::fill_n(state_.boardWords.begin(), kWordsClearedAfterCheck, 0);
  state_.boardWordsRead = 0;
  state_.statusLatched = 0;
  actions_.board.UpdateIcToGui(UserEdits::kKeep);
  boardInStep_ = link_.IsPortHandleOpen();
  TellLinkChange();
  Present();
}

// ==== Polling cycle and data exchange ========================================================

void PanelEngine::PollingCycle() {
  // Only a status word that was read may start the latch: a failed read is
  // no report.
  if (state_.BoardWordRead(slot::kStatus43) && (state_.boardWords[slot::kStatus43] & kResetReportBit))
    LatchResetReport();

  // A board silent to the poll is not asked again before the link check at
  // the end of the tick: a silent tick waits for two replies (the poll's
  // first read and the identification), a tick after it for one. The poll
  // changes nothing on the board, so cutting it short leaves it as it was.
  link_.setSilenceEndsSequence(true);
  if (surface_.IsWindowVisible(kDataAcquisition)) {
    const TransferResult block = ReadAcquisitionBlock(link_, state_);
    readbackAges_.NoteRead(state_, link_.IsPortHandleOpen(), clock_.steady());
    // A sample that failed its check is not recorded; the link counts it.
    if (block == TransferResult::kOk && acquisitionListener_)
      acquisitionListener_(MakeReadbackRecord(clock_.wall(), state_.boardWords, state_.config, values_.npp,
                                              values_.rShunt));
  } else {
    PollStatus(link_, state_);
  }
  link_.setSilenceEndsSequence(false);
  NormalPass();
  ReconnectAndResync();
  linkLog_.NoteCheck(link_, display_.lastVerdict(), clock_.wall());
  display_.RefreshDisplays();  // the link's state colours the flags
  TellLinkChange();
  Present();
}

void PanelEngine::TellLinkChange() {
  const std::optional<LinkVerdict> verdict = display_.lastVerdict();
  if (!verdict || verdict == toldVerdict_) return;
  // A board accepted, then lost by a transfer before this tick ended, is told
  // once the next check says what it is.
  if (*verdict == LinkVerdict::kOkay && !link_.IsPortHandleOpen()) return;
  toldVerdict_ = verdict;
  Notify(PanelNotice::Of(NoticeKind::kLinkChanged)
             .What(std::string(LinkVerdictText(*verdict)))
             .Reason(LinkChangeReason(link_)));
}

void PanelEngine::NormalPass() {
  // What the user chose on the pages since the last pass is one edit.
  const ImageSide before = ImageSide::OfImage(state_, values_);
  binding_.PagesToRegisters();
  history_.RecordEdit(before, state_, values_);
  display_.RefreshDisplays();
  actions_.SendChanged();
}

void PanelEngine::DataExchange() {
  if (!firstExchangeSkipped_) {
    firstExchangeSkipped_ = true;  // the framework's exchange during window creation
    return;
  }
  NormalPass();
  if (actions_.tuning.requested()) actions_.tuning.RunAutomaticTuning();
}

void PanelEngine::OnAccept() {
  DataExchange();
  Present();
}

bool PanelEngine::RunBitSet() const { return kRunField.Get(state_.config) != 0; }

bool PanelEngine::RunBitLastSent() const { return kRunField.Get(state_.configWritten) != 0; }

bool PanelEngine::StopMotor() {
  const bool sent = actions_.edits.StopMotor();
  Present();
  return sent;
}

bool PanelEngine::CutInStop() {
  const Field& run = kRunField;
  const Config before = state_.config;
  run.Set(state_.config, 0);
  state_.MarkUserChange(before);
  display_.RefreshDisplays();
  const std::optional<std::uint32_t> word = state_.WordToSend(run.reg);
  if (!word || !link_.IsPortHandleOpen()) {
    ++stopsCutIn_;
    return false;
  }
  const bool sent = link_.WriteRegisterLive(static_cast<unsigned>(run.reg), *word) == TransferResult::kOk;
  link_.Pause(kAfterStopMs);
  if (sent) state_.TakeSent(run.reg, *word);
  // Counted once the stop is out: what the sequence asks after it sees it.
  ++stopsCutIn_;
  return sent;
}

void PanelEngine::AfterRunHeld(bool reg27Sent) {
  const Field& run = kRunField;
  if (reg27Sent) run.Set(state_.configWritten, 0);
  const Config before = state_.config;
  run.Set(state_.config, 0);
  state_.MarkUserChange(before);
  display_.RefreshDisplays();
  Present();
}

StepRun PanelEngine::RunStepResponse(const StepSettings& settings) {
  StepRun run = actions_.steps.Run(settings, [this] { return stopsCutIn_; });
  TellLinkChange();
  Present();
  return run;
}

void PanelEngine::LoadSettingsFrom(const std::string& path) {
  Follow(actions_.files.LoadFrom(path));
  Present();
}

void PanelEngine::Undo() {
  Follow(actions_.edits.Undo());
  Present();
}

void PanelEngine::Redo() {
  Follow(actions_.edits.Redo());
  Present();
}

void PanelEngine::Present() {
  PanelView view = presenter_.View(clock_.steady(), reconnectionNote_);
  view.focus = std::exchange(focus_, std::nullopt);
  view.comparison = actions_.compare.View();
  surface_.Present(view);
}

void PanelEngine::SaveSettingsTo(const std::string& path) {
  Follow(actions_.files.SaveTo(path));
  Present();
}

void PanelEngine::ExportForFirmware() {
  Follow(actions_.files.ExportForFirmware());
  Present();
}

void PanelEngine::CompareWithFile() {
  actions_.compare.CompareWithFile();
  Present();
}

void PanelEngine::CompareWithDefaults() {
  actions_.compare.CompareWithDefaults();
  Present();
}

void PanelEngine::TakeCompared(std::size_t row) {
  actions_.compare.Take(row);
  Present();
}

void PanelEngine::TakeAllCompared() {
  actions_.compare.TakeAll();
  Present();
}

void PanelEngine::CloseComparison() {
  actions_.compare.Close();
  Present();
}

void PanelEngine::ShowField(ControlId control) {
  if (control.dialog != kMainWindow) surface_.ShowWindow(control.dialog);
  focus_ = control;
  Present();
}

// The board reported a chip reset: keep the status it reported with it, then
// reread the chip, whose registers may have been reloaded.
void PanelEngine::LatchResetReport() {
  BoardWords& bw = state_.boardWords;
  link_.Pause(500);
  bw[slot::kLatched43] = bw[slot::kStatus43];
  bw[slot::kLatched41] = state_.BoardWordRead(slot::kStatus41) ? bw[slot::kStatus41] : 0;
  state_.statusLatched = 1;
  state_.TakeRegisterRead(29, link_.TryReadRegisterLive(29), UserEdits::kKeep);
  actions_.board.ClearStatus();
  actions_.board.UpdateIcToGui(UserEdits::kKeep);
  actions_.SendChanged();
}

// ==== Events ==================================================================================

void PanelEngine::OnClick(ControlId button) {
  const Control* c = FindControl(button);
  if (!c) return;
  if (c->action == Action::kToggleWindow) {
    actions_.ToggleWindow(c->toggles);
    return;
  }
  if (const std::optional<AfterAction> after = actions_.Dispatch(c->action)) {
    Follow(*after);
    TellLinkChange();
    Present();
  }
}

void PanelEngine::Follow(AfterAction after) {
  if (after != AfterAction::kDataExchange) return;
  DataExchange();
  actions_.nvm.ReportAfterExchange();
}

// A list whose change asks for an exchange (the parameter pages, the pole
// pairs, the tuning period, SAV) runs it at once; every other list (DI, RBS,
// Sense Amp Gain, the tuning pole pairs and acceleration) waits for the next
// pass.
void PanelEngine::OnSelectionChange(ControlId list) {
  const Control* c = FindControl(list);
  if (c && c->role == Role::kList && c->exchanges) {
    DataExchange();
    Present();
  }
}

void PanelEngine::OnCheckBoxClick(ControlId box) {
  const Control* c = FindControl(box);
  if (c && c->role == Role::kCheckBox && c->exchanges) {
    NormalPass();
    Present();
  }
}

// ==== Reconnection ==============================================================================

void PanelEngine::ReconnectAndResync() {
  link_.Reconnect();
  if (!link_.IsPortHandleOpen()) {
    boardInStep_ = false;
    reconnectionNote_.clear();
    return;
  }
  // A board accepted after the panel had none (a late board, a cable plugged
  // back, a silent board answering again, a port opened afresh) may hold
  // anything: read it before sending a single register.
  const bool newPort = link_.lastOpenOutcome() == OpenOutcome::kOpened;
  if (!boardInStep_ || newPort) {
    ResyncWithChip();
    return;
  }
  // Words a faulty reply left unknown are read again, a few per tick, so the
  // pages show the chip and an edit of such a register can go out.
  if (FillUnknownRegisters(link_, state_, kUnknownReadsPerTick) > 0) {
    binding_.RegistersToPages();
    actions_.SendChanged();
  }
}

// Reads the chip, shows it, then sends what the user changed while no board
// was accepted. The run bit is never sent because of a reconnection: a motor
// must not start (or stop) on its own when a cable comes back; the run bit
// shown is the chip's.
void PanelEngine::ResyncWithChip() {
  if (resyncListener_) resyncListener_();
  const Field& run = kRunField;
  const bool runDropped = (state_.userBits[run.reg] & run.mask) != 0;
  state_.userBits[run.reg] &= ~run.mask;

  actions_.board.UpdateIcToGui(UserEdits::kKeep);
  KeepChipRunBit(BulkSource::kReconnection, state_);
  const std::uint32_t sent = actions_.SendChanged().sent;
  boardInStep_ = link_.IsPortHandleOpen();
  linkLog_.NoteCheck(link_, display_.lastVerdict(), clock_.wall());
  linkLog_.NoteEditsSent(sent, link_, clock_.wall());
  reconnectionNote_ = ReconnectionNote(sent, runDropped);
  if (boardInStep_) {
    // "Board connected and read" tells the link's return: no second notice.
    toldVerdict_ = display_.lastVerdict();
    Notify(PanelNotice::Of(NoticeKind::kReconnected).Registers(sent));
  }
}

std::string PanelEngine::ReconnectionNote(std::uint32_t sent, bool runDropped) {
  std::string note;
  if (sent != 0) note = "Sent on reconnection, as edited while the board was away: " + RegisterList(sent) + ".";
  if (runDropped) {
    if (!note.empty()) note += "\n";
    note += "RUN/STOP pressed while the board was away was not sent; the motor state shown is the chip's.";
  }
  return note;
}

}  // namespace motavik
