#include "panel/panel_engine.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

#include "tools/conversions.h"
#include "tools/readbacks.h"
#include "model/flag_names.h"
#include "board/nvm_write.h"
#include "model/field_catalogue.h"
#include "panel/option_tables.h"
#include "tools/settings_file.h"
#include "tools/tuning.h"
#include "tools/motor_facts.h"

namespace motavik {
namespace {

// ---- Controls ---------------------------------------------------------------

constexpr ControlId Main(int control) { return {kMainWindow, control}; }
constexpr ControlId RegDisplay(int control) { return {kRegisterDisplay, control}; }
constexpr ControlId Acquisition(int control) { return {kDataAcquisition, control}; }
constexpr ControlId Tuning(int control) { return {kAutomaticTuning, control}; }

namespace ctl {
// Main window.
constexpr ControlId kBaudEdit = Main(1040);
constexpr ControlId kBoardIdText = Main(1068);
constexpr ControlId kLinkState = Main(1072);
constexpr ControlId kComIndicator = Main(1077);
constexpr ControlId kMotorState = Main(1078);
constexpr ControlId kCurrentLimiting = Main(1079);
constexpr ControlId kRunButton = Main(1160);
constexpr ControlId kDemandList = Main(1161);
constexpr ControlId kReadbackSelectList = Main(1133);
constexpr std::array<ControlId, 7> kMainReadbacks = {Main(1110), Main(1146), Main(1147), Main(1148),
                                                      Main(1149), Main(1150), Main(1151)};
// Register display.
constexpr int kFirstRegisterLabel = 1080;  // 1080 + n shows Reg n
constexpr ControlId kTxEcho = RegDisplay(1111);
constexpr ControlId kNvmStatus = RegDisplay(1112);
constexpr ControlId kRxEcho = RegDisplay(1113);
constexpr ControlId kSavList = RegDisplay(1157);
// Data acquisition.
constexpr ControlId kShuntShown = Acquisition(1111);
constexpr ControlId kCurrentLimit = Acquisition(1112);
constexpr ControlId kShuntEdit = Acquisition(1159);
// speed, current, voltage, temperature, demand, duty, phase advance
constexpr std::array<ControlId, 7> kPhysicalReadbacks = {Acquisition(1110), Acquisition(1146),
                                                          Acquisition(1147), Acquisition(1148),
                                                          Acquisition(1149), Acquisition(1160),
                                                          Acquisition(1161)};
// Automatic tuning.
constexpr ControlId kMaxSpeedEdit = Tuning(1170);
constexpr ControlId kMaxSpeedShown = Tuning(1172);
constexpr ControlId kTuningPolePairs = Tuning(1166);
constexpr ControlId kTuningAcceleration = Tuning(1167);
// Derived labels: underspeed Hz, overspeed Hz, underspeed rpm, overspeed rpm, PWM period.
constexpr ControlId kUnderspeedHz{kSpeedControl, 1163};
constexpr ControlId kOverspeedHz{kSpeedControl, 1164};
constexpr ControlId kUnderspeedRpm{kSpeedControl, 1165};
constexpr ControlId kOverspeedRpm{kSpeedControl, 1166};
constexpr ControlId kPwmPeriod{kBridgePwm, 1084};
}  // namespace ctl

// ---- Texts ------------------------------------------------------------------

namespace text {
constexpr std::string_view kBaud = "9600";
constexpr std::string_view kStop = "STOP";
constexpr std::string_view kRun = "RUN";
constexpr std::string_view kMotorRunning = "Motor Running!";
constexpr std::string_view kMotorStopped = "Motor Stopped!";
constexpr std::string_view kCurrentLimiting = "Current Limiting!";
constexpr std::string_view kProgramming = "Programming!";
constexpr std::string_view kSuccess = "Success!";
constexpr std::string_view kFailed = "Failed!";
constexpr std::string_view kDsrQuestion = "Would you like to set DSR=1?";
constexpr std::string_view kDsrCaption = "Register 29: Disable Serial Reset (DSR)";
constexpr std::string_view kTuningQuestion =
    "Are the parameters configured correctly? note that during the tuning the parameters "
    "related to control operation may change";
constexpr std::string_view kTuningCaption = "Automatic Tuning";
constexpr std::string_view kNotAnInteger = "Enter an integer.";
/// Caption of the panel's own messages: the main window's title.
constexpr std::string_view kPanelCaption = "Q7215 Demo Board Serial Interface V3.2";
constexpr std::string_view kFileFilter = "RST Files(*.rst)|*.rst|All Files(*.*)|*.*||";
constexpr std::string_view kSaveExtension = "rst";
constexpr std::string_view kSaveInitialName = "Q7215Demo_***";
constexpr std::string_view kOpenExtension = "EC";
constexpr std::string_view kOpenInitialName = "*.rst";
}  // namespace text

// ---- Status panel -------------------------------------------------------------

/// Registers left unknown by a faulty reply that a tick reads again, at most.
constexpr int kUnknownReadsPerTick = 4;

/// CM code of the "Current" motor control mode.
constexpr std::uint32_t kCurrentMode = 2;

// ---- Buttons that show or hide a child window -------------------------------

struct WindowToggle {
  int button;  // main window control
  int window;  // dialog shown or hidden
};
constexpr std::array<WindowToggle, 9> kWindowToggles = {{
    {1069, kBridgePwm},
    {1070, kSpeedControl},
    {1071, kMotorCommutation},
    {1074, kMotorControl},
    {1075, kSystem},
    {1076, kDiagnostic},
    {1073, kRegisterDisplay},
    {1162, kDataAcquisition},
    {1166, kAutomaticTuning},
}};

/// Windows whose list changes ask for a data exchange at once.
constexpr std::array<int, 6> kParameterPages = {kBridgePwm,   kSpeedControl, kMotorCommutation,
                                                kMotorControl, kSystem,      kDiagnostic};
/// Other lists whose changes ask for a data exchange at once.
constexpr std::array<ControlId, 3> kExchangeLists = {PolePairField::control,
                                                     bound::kTuningPwmPeriod, ctl::kSavList};

// ---- Bound fields, from the catalogue --------------------------------------------

std::vector<const Field*> FieldsWhere(bool (*keep)(const Field&)) {
  std::vector<const Field*> out;
  for (const Field& f : FieldCatalogue())
    if (keep(f)) out.push_back(&f);
  return out;
}

/// Every list bound to a field: the six pages and the main window's two.
const std::vector<const Field*>& PageListFields() {
  static const std::vector<const Field*> fields = FieldsWhere([](const Field& f) {
    return f.kind == ControlKind::kList && (f.writers & kWrittenByPage) != 0;
  });
  return fields;
}

/// The nine mask check boxes of Reg28.
const std::vector<const Field*>& MaskBoxFields() {
  static const std::vector<const Field*> fields =
      FieldsWhere([](const Field& f) { return (f.writers & kWrittenByMaskBox) != 0; });
  return fields;
}

// ---- Formatting -----------------------------------------------------------------

std::string RegisterText(std::int32_t masked) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x %.3X", static_cast<unsigned>(masked));
  return buf;
}

std::string ThreeDigits(std::int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3d", v);
  return buf;
}

std::string EightHexDigits(std::uint32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.8X", v);
  return buf;
}

std::string Decimal(std::int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1d", v);
  return buf;
}

std::string RangeMessage(std::int32_t low, std::int32_t high) {
  return "Enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

/// What an integer edit box holds.
struct TypedInteger {
  bool isInteger = false;            // blanks, an optional sign, digits, blanks
  std::optional<std::int32_t> value;  // nothing when it does not fit 32 bits
};

TypedInteger ParseTypedInteger(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t v = 0;
  for (const char c : s) {
    v = v * 10 + (c - '0');
    if (v > kLimit) return {true, std::nullopt};
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return {true, std::nullopt};
  return {true, static_cast<std::int32_t>(v)};
}

/// The folder that holds `path`; the process's current folder for a bare name.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) return folder.string();
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : current.string();
}

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : current.string();
}

}  // namespace

// ==== Construction ================================================================

PanelEngine::PanelEngine(ControlSurface& surface, BoardLink& link)
    : surface_(surface), link_(link), fileFolder_(CurrentFolder()) {
  link_.setObserver(this);
}

PanelEngine::~PanelEngine() { link_.setObserver(nullptr); }

// ==== Start-up ======================================================================

void PanelEngine::Initialise() {
  link_.setPortHandle(kClosedHandle);
  surface_.SetText(ctl::kBaudEdit, text::kBaud);
  FillOptionLists(surface_);

  std::fill_n(state_.boardWords.begin(), 15, 0);
  npp_ = kDefaultPolePairs;
  rShunt_ = kDefaultRShunt;
  surface_.SetText(ctl::kShuntEdit, ThreeDigits(rShunt_));
  surface_.SetText(ctl::kShuntShown, ThreeDigits(rShunt_));

  link_.Reconnect();

  std::fill_n(state_.boardWords.begin(), 19, 0);
  state_.boardWordsRead = 0;
  state_.statusLatched = 0;
  UpdateIcToGui(UserEdits::kKeep);
  boardInStep_ = link_.IsPortHandleOpen();
}

// ==== Polling cycle and data exchange =======================================================

void PanelEngine::PollingCycle() {
  if (state_.boardWords[slot::kStatus43] & kResetReportBit) LatchResetReport();

  if (surface_.IsWindowVisible(kDataAcquisition)) {
    ReadAcquisitionBlock(link_, state_);
    if (acquisitionListener_) acquisitionListener_(state_.boardWords);
  } else {
    PollStatus(link_, state_);
  }
  PagesToRegisters();
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);
  ReconnectAndResync();
  RefreshDisplays();  // the link's state colours the flags
}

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
    RegistersToPages();
    WriteChangedRegisters(link_, state_);
  }
}

bool PanelEngine::ReadMissingWordsForFullWrite() {
  if (BoardAccepted()) FillUnknownRegisters(link_, state_, kRegisterCount);
  return AllSendable(state_);
}

// Reads the chip, shows it, then sends what the user changed while no board
// was accepted. The run bit is never sent because of a reconnection: a motor
// must not start (or stop) on its own when a cable comes back; the run bit
// shown is the chip's.
void PanelEngine::ResyncWithChip() {
  const Field& run = FieldByName("RUN");
  const bool runDropped = (state_.userBits[run.reg] & run.mask) != 0;
  state_.userBits[run.reg] &= ~run.mask;

  UpdateIcToGui(UserEdits::kKeep);
  const std::uint32_t sent = WriteChangedRegisters(link_, state_);
  boardInStep_ = link_.IsPortHandleOpen();
  reconnectionNote_ = ReconnectionNote(sent, runDropped);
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

// The board reported a chip reset: keep the status it reported with it, then
// reread the chip, whose registers may have been reloaded.
void PanelEngine::LatchResetReport() {
  BoardWords& bw = state_.boardWords;
  link_.Pause(500);
  bw[slot::kLatched43] = bw[slot::kStatus43];
  bw[slot::kLatched41] = bw[slot::kStatus41];
  state_.statusLatched = 1;
  state_.TakeRegisterRead(29, link_.TryReadRegisterLive(29), UserEdits::kKeep);
  ClearStatus();
  UpdateIcToGui(UserEdits::kKeep);
  WriteChangedRegisters(link_, state_);
}

void PanelEngine::DataExchange() {
  if (!firstExchangeSkipped_) {
    firstExchangeSkipped_ = true;  // the framework's exchange during window creation
    return;
  }
  PagesToRegisters();
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);
  if (tuningRequested_ == 1) RunAutomaticTuning();
}

void PanelEngine::OnAccept() { DataExchange(); }

// ==== Change-driven refresh ============================================================

void PanelEngine::RefreshDisplays() {
  const BoardWords& bw = state_.boardWords;
  // What is known about the board colours the flags as much as the words do.
  const KnownState known{BoardAccepted(), state_.boardWordsRead, state_.chipKnown};
  const bool configChanged = !shadowsValid_ || state_.config != configShadow_ || known != knownShadow_;
  const bool wordsChanged =
      !shadowsValid_ || !std::equal(boardWordsShadow_.begin(), boardWordsShadow_.end(), bw.begin());
  const bool shuntChanged = !shadowsValid_ || rShunt_ != rShuntShadow_;

  if (configChanged || wordsChanged || shuntChanged) {
    ShowRegisterLabels();
    ShowFlagsAndMotorState();
    surface_.SetText(ctl::kCurrentLimit, CurrentLimitText(state_.config, rShunt_));
  }
  if (wordsChanged) ShowReadbacks();
  if (shuntChanged) ShowShunt();
  CopyShadows();
}

void PanelEngine::ShowRegisterLabels() {
  for (int n = 0; n < kRegisterCount; ++n)
    surface_.SetText(RegDisplay(ctl::kFirstRegisterLabel + n),
                     RegisterText(state_.config[n] & DataMask(n)));
}

void PanelEngine::ShowFlagsAndMotorState() {
  for (const StatusFlagName& f : kStatusFlagNames) surface_.SetText(Main(f.control), f.text);
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames) surface_.SetText(Main(f.control), f.text);
  const bool running = FieldByName("RUN").Get(state_.config) != 0;
  surface_.SetText(ctl::kRunButton, running ? text::kStop : text::kRun);
  surface_.SetText(ctl::kMotorState, running ? text::kMotorRunning : text::kMotorStopped);
  surface_.SetText(ctl::kCurrentLimiting, text::kCurrentLimiting);
}

void PanelEngine::ShowReadbacks() {
  const std::array<std::string, 7> hex = MainReadbackHexTexts(state_.boardWords);
  for (std::size_t i = 0; i < hex.size(); ++i) surface_.SetText(ctl::kMainReadbacks[i], hex[i]);

  const ReadbackTexts t =
      FormatReadbacks(ComputeReadbacks(state_.boardWords, state_.config, npp_, rShunt_));
  for (std::size_t i = 0; i < t.values.size(); ++i)
    surface_.SetText(ctl::kPhysicalReadbacks[i], t.values[i]);
}

void PanelEngine::ShowShunt() {
  const std::string shown = ThreeDigits(rShunt_ & 0xFFFF);
  surface_.SetText(ctl::kShuntShown, shown);
  surface_.SetText(ctl::kShuntEdit, shown);
}

void PanelEngine::CopyShadows() {
  configShadow_ = state_.config;
  std::copy_n(state_.boardWords.begin(), kBoardWordsCompared, boardWordsShadow_.begin());
  rShuntShadow_ = rShunt_;
  knownShadow_ = KnownState{BoardAccepted(), state_.boardWordsRead, state_.chipKnown};
  shadowsValid_ = true;
}

void PanelEngine::SetTextIfChanged(ControlId id, std::string_view text) {
  if (surface_.Text(id) != text) surface_.SetText(id, text);
}

// ==== Page binding ====================================================================

bool PanelEngine::AnyBoundListDroppedDown() const {
  for (const Field* f : PageListFields())
    if (surface_.IsDroppedDown(f->control)) return true;
  return surface_.IsDroppedDown(PolePairField::control) ||
         surface_.IsDroppedDown(bound::kSenseAmpGain);
}

void PanelEngine::PagesToRegisters() {
  if (AnyBoundListDroppedDown()) return;  // the user is still choosing
  Config& c = state_.config;
  const Config before = c;
  const std::uint32_t mitBeforePass = FieldByName("MIT").Get(c);

  for (const Field* f : PageListFields()) {
    const int s = surface_.SelectedIndex(f->control);
    if (s >= 0) f->Set(c, s);  // a list with nothing selected leaves its field alone
  }
  for (const Field* f : MaskBoxFields()) f->Set(c, surface_.IsChecked(f->control) ? 1 : 0);

  const int polePairIndex = surface_.SelectedIndex(PolePairField::control);
  if (polePairIndex >= 0) npp_ = PolePairField::FromIndex(npp_, polePairIndex);

  TakeSenseAmpGain(mitBeforePass);
  // Every difference a pass finds is the user's: the pages show the image
  // otherwise.
  state_.MarkUserChange(before);
  ShowDerivedLabels();
}

// The Sense Amp Gain list is a second view of MIT. The user's choice there is
// taken into MIT unless the Bridge PWM page changed MIT in this same pass;
// either way both lists end up showing MIT.
void PanelEngine::TakeSenseAmpGain(std::uint32_t mitBeforePass) {
  const Field& mit = FieldByName("MIT");
  const int chosen = surface_.SelectedIndex(bound::kSenseAmpGain);
  const bool userChose = chosen >= 0 && chosen != senseAmpShown_;
  const bool pageChangedMit = mit.Get(state_.config) != mitBeforePass;
  if (userChose && !pageChangedMit) {
    mit.Set(state_.config, chosen);
    surface_.SelectIndex(mit.control, chosen);
  }
  ShowSenseAmpGainFromMit();
}

void PanelEngine::ShowSenseAmpGainFromMit() {
  const int code = static_cast<int>(FieldByName("MIT").Get(state_.config));
  if (surface_.SelectedIndex(bound::kSenseAmpGain) != code)
    surface_.SelectIndex(bound::kSenseAmpGain, code);
  senseAmpShown_ = code;
}

void PanelEngine::ShowDerivedLabels() {
  const DerivedLabels l = ComputeDerivedLabels(state_.config, npp_);
  SetTextIfChanged(ctl::kUnderspeedHz, l.underspeedHz);
  SetTextIfChanged(ctl::kOverspeedHz, l.overspeedHz);
  SetTextIfChanged(ctl::kUnderspeedRpm, l.underspeedRpm);
  SetTextIfChanged(ctl::kOverspeedRpm, l.overspeedRpm);
  SetTextIfChanged(ctl::kPwmPeriod, l.pwmPeriod);
}

void PanelEngine::RegistersToPages() {
  const Config& c = state_.config;
  for (const Field* f : PageListFields())
    surface_.SelectIndex(f->control, static_cast<int>(f->Get(c)));
  surface_.SelectIndex(bound::kTuningPwmPeriod, static_cast<int>(FieldByName("PW").Get(c)));
  for (const Field* f : MaskBoxFields()) surface_.SetChecked(f->control, f->Get(c) != 0);
  surface_.SelectIndex(PolePairField::control, PolePairField::ToIndex(npp_));
  ShowSenseAmpGainFromMit();
}

// ==== Sequences with display steps ===========================================================

void PanelEngine::ClearStatus() {
  ClearStatusBoardSteps(link_, state_);
  RegistersToPages();
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);
}

void PanelEngine::UpdateIcToGui(UserEdits edits) {
  FullReadBoardSteps(link_, state_, edits);
  RegistersToPages();
  RefreshDisplays();
}

void PanelEngine::SingleCapture() {
  SingleCaptureBoardSteps(link_, state_);
  RegistersToPages();
  RefreshDisplays();
}

// ==== Status panel colours ========================================================================

bool PanelEngine::BoardAccepted() const { return link_.IsPortHandleOpen(); }

// A flag is red when a word read from the board (or its latched copy)
// reports it; green only when the board is accepted and the word was read;
// grey (unknown) otherwise: nothing is shown clear that was not read.
std::optional<Rgb> PanelEngine::ControlColour(ControlId id) const {
  if (id.dialog != kMainWindow) return std::nullopt;
  const Config& c = state_.config;
  const BoardWords& bw = state_.boardWords;
  const bool accepted = BoardAccepted();
  const bool statusRead = accepted && state_.BoardWordRead(slot::kStatus40);
  const bool diagnosticRead = accepted && state_.BoardWordRead(slot::kDiagnostic);
  const auto flagColour = [](bool reported, bool read) {
    if (reported) return colour::kRed;
    return read ? colour::kGreen : colour::kGrey;
  };
  const std::int32_t status = bw[slot::kStatus40] | bw[slot::kLatched43];
  const std::int32_t diagnostic = bw[slot::kDiagnostic] | bw[slot::kLatched41];

  for (const StatusFlagName& f : kStatusFlagNames) {
    if (id.control != f.control) continue;
    if (f.maskable && FlagSet(c[kStatusMaskRegister], f.bit)) return colour::kGrey;
    return flagColour(FlagSet(status, f.bit), statusRead);
  }
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    if (id.control == f.control) return flagColour(FlagSet(diagnostic, f.bit), diagnosticRead);

  if (id == ctl::kLinkState || id == ctl::kComIndicator)
    return link_.IsPortHandleOpen() ? colour::kGreen : colour::kRed;
  if (id == ctl::kMotorState) {
    const Field& run = FieldByName("RUN");
    if (!accepted || !state_.ChipKnown(run.reg)) return colour::kGrey;
    return run.Get(c) != 0 ? colour::kGreen : colour::kRed;
  }
  if (id == ctl::kCurrentLimiting) {
    if (FlagSet(status, kCurrentLimitingBit)) return colour::kRed;
    if (!statusRead) return colour::kGrey;
    return FieldByName("CM").Get(c) == kCurrentMode ? colour::kGreen : colour::kGrey;
  }
  if (id == ctl::kDemandList || id == ctl::kReadbackSelectList) return colour::kBlack;
  return std::nullopt;
}

// ==== Events ======================================================================================

void PanelEngine::OnClick(ControlId button) {
  for (const WindowToggle& t : kWindowToggles) {
    if (button == Main(t.button)) {
      ToggleWindow(t.window);
      return;
    }
  }
  using Action = void (PanelEngine::*)();
  struct ButtonAction {
    ControlId button;
    Action run;
  };
  static constexpr std::array<ButtonAction, 14> kActions = {{
      {Main(1154), &PanelEngine::LoadDefaultButton},
      {Main(1155), &PanelEngine::ClearButton},
      {Main(1156), &PanelEngine::UpdateIcToGuiButton},
      {Main(1157), &PanelEngine::SaveButton},
      {Main(1158), &PanelEngine::LoadButton},
      {Main(1159), &PanelEngine::UpdateGuiToIcButton},
      {Main(1160), &PanelEngine::RunButton},
      {Main(1163), &PanelEngine::SingleCaptureButton},
      {Main(1067), &PanelEngine::ReadIdButton},
      {Main(1152), &PanelEngine::TestButton},
      {RegDisplay(1162), &PanelEngine::WriteNvmButton},
      {Acquisition(1069), &PanelEngine::SetShuntButton},
      {Tuning(1171), &PanelEngine::SetMaxSpeedButton},
      {Tuning(1173), &PanelEngine::StartTuningButton},
  }};
  for (const ButtonAction& a : kActions) {
    if (a.button == button) {
      (this->*a.run)();
      return;
    }
  }
}

void PanelEngine::OnSelectionChange(ControlId list) {
  const bool onPage = std::find(kParameterPages.begin(), kParameterPages.end(), list.dialog) !=
                      kParameterPages.end();
  const bool asksExchange =
      std::find(kExchangeLists.begin(), kExchangeLists.end(), list) != kExchangeLists.end();
  // Everything else (DI, RBS, Sense Amp Gain, the tuning pole pairs and
  // acceleration) waits for the next pass.
  if (onPage || asksExchange) DataExchange();
}

void PanelEngine::OnCheckBoxClick(ControlId box) {
  const bool maskBox = std::any_of(MaskBoxFields().begin(), MaskBoxFields().end(),
                                   [&](const Field* f) { return f->control == box; });
  if (!maskBox) return;
  PagesToRegisters();
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);
}

// ==== Buttons ========================================================================================

void PanelEngine::ToggleWindow(int dialog) {
  if (surface_.IsWindowVisible(dialog))
    surface_.HideWindow(dialog);
  else
    surface_.ShowWindow(dialog);
}

void PanelEngine::LoadDefaultButton() {
  LoadDefaults(state_.config, npp_);
  state_.MarkUserWords();
  RegistersToPages();
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);
}

void PanelEngine::ClearButton() { ClearStatus(); }
void PanelEngine::UpdateIcToGuiButton() { UpdateIcToGui(UserEdits::kDiscard); }

void PanelEngine::UpdateGuiToIcButton() {
  if (ReadMissingWordsForFullWrite() && UpdateGuiToIc(link_, state_)) return;
  surface_.ShowMessage(kMainWindow, UnreadRegistersMessage(), text::kPanelCaption);
}

std::string PanelEngine::UnreadRegistersMessage() const {
  std::uint32_t unread = 0;
  for (int n = 0; n < kRegisterCount; ++n)
    if (!state_.Sendable(n)) unread |= 1u << n;
  return "Nothing was sent: the panel holds no word read from the chip for " + RegisterList(unread) +
         ". Connect the board and press \"Update IC >> GUI\", or load a settings file.";
}
void PanelEngine::SingleCaptureButton() { SingleCapture(); }
void PanelEngine::TestButton() { SendTestCommand(link_); }

// Toggles the run bit only; the next pass repaints and sends Reg27.
void PanelEngine::RunButton() {
  const Field& run = FieldByName("RUN");
  const Config before = state_.config;
  run.Set(state_.config, run.Get(state_.config) ^ 1u);
  state_.MarkUserChange(before);
}

bool PanelEngine::RunBitSet() const { return FieldByName("RUN").Get(state_.config) != 0; }

bool PanelEngine::StopMotor() {
  const Field& run = FieldByName("RUN");
  const Config before = state_.config;
  run.Set(state_.config, 0);
  state_.MarkUserChange(before);
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);
  return BoardAccepted() && state_.ChipKnown(run.reg) && !state_.NeedsSend(run.reg);
}

void PanelEngine::ReadIdButton() {
  surface_.SetText(ctl::kBoardIdText, EightHexDigits(ReadBoardId(link_)));
}

// Programs the image into the chip's non-volatile memory with SAV 0, 1 and 2,
// reads it back and reports whether the chip confirmed the store (SAV 1).
// Every step runs through the data exchange; the last exchange is a normal
// pass that sends what the sequence changed.
void PanelEngine::WriteNvmButton() {
  // Programming writes every register into the memory the chip starts from:
  // never without a board, nor with a word the chip did not give.
  if (!BoardAccepted() || !ReadMissingWordsForFullWrite()) {
    surface_.SetText(ctl::kNvmStatus, text::kFailed);
    surface_.ShowMessage(kRegisterDisplay,
                         BoardAccepted() ? UnreadRegistersMessage()
                                         : std::string("No board is connected: nothing was programmed."),
                         text::kPanelCaption);
    return;
  }
  surface_.SetText(ctl::kNvmStatus, text::kProgramming);
  const int dsr = surface_.AskYesNo(kRegisterDisplay, text::kDsrQuestion, text::kDsrCaption) ? 1 : 0;
  const NvmWriteResult result = WriteNvmAndVerify(link_, state_, dsr);
  surface_.SetText(ctl::kNvmStatus, result.ok() ? text::kSuccess : text::kFailed);
  // The normal pass that follows sends what the sequence changed.
  DataExchange();
  if (result.ok()) return;
  std::string why;
  if (result.differing != 0)
    why = "The memory read back differs from what was programmed in " + RegisterList(result.differing) + ".";
  else
    why = "The chip did not confirm the store (SAV read back as " + std::to_string(result.savReadBack) + ").";
  surface_.ShowMessage(kRegisterDisplay, why, text::kPanelCaption);
}

void PanelEngine::TakeIntegerEdit(ControlId edit, std::int32_t low, std::int32_t high,
                                  std::int32_t& value) {
  const TypedInteger typed = ParseTypedInteger(surface_.Text(edit));
  if (!typed.isInteger) {
    surface_.ShowMessage(edit.dialog, text::kNotAnInteger, text::kPanelCaption);
    return;
  }
  // An integer outside the range is still taken, as the edit box takes it;
  // one too large for 32 bits cannot be held and leaves the value as it was.
  if (typed.value) value = *typed.value;
  if (!typed.value || *typed.value < low || *typed.value > high)
    surface_.ShowMessage(edit.dialog, RangeMessage(low, high), text::kPanelCaption);
}

void PanelEngine::SetShuntButton() {
  TakeIntegerEdit(ctl::kShuntEdit, motor::kSenseResistorMilliohm.min, motor::kSenseResistorMilliohm.max, rShunt_);
  surface_.SetText(ctl::kShuntShown, ThreeDigits(rShunt_ & 0xFFFF));
}

void PanelEngine::SetMaxSpeedButton() {
  TakeIntegerEdit(ctl::kMaxSpeedEdit, motor::kMaxSpeedRpm.min, motor::kMaxSpeedRpm.max, maxSpeed_);
  surface_.SetText(ctl::kMaxSpeedShown, Decimal(maxSpeed_ & 0xFFFFF));
}

void PanelEngine::StartTuningButton() {
  if (!surface_.AskYesNo(kAutomaticTuning, text::kTuningQuestion, text::kTuningCaption)) return;
  tuningRequested_ = 1;
  DataExchange();
}

// Computes the tuned fields from the tuning window's inputs. Inputs that
// cannot be tuned (no speed, no pole pairs or acceleration chosen) are
// refused with the reason, and nothing changes.
void PanelEngine::RunAutomaticTuning() {
  tuningRequested_ = 0;
  TuningInput in;
  in.maxSpeed = maxSpeed_;
  in.polePairIndex = surface_.SelectedIndex(ctl::kTuningPolePairs);
  in.accelIndex = surface_.SelectedIndex(ctl::kTuningAcceleration);
  in.pwCode = surface_.SelectedIndex(bound::kTuningPwmPeriod);
  if (const std::optional<std::string> problem = TuningInputProblem(in)) {
    surface_.ShowMessage(kAutomaticTuning, *problem, text::kTuningCaption);
    return;
  }
  const std::optional<TuningPlan> plan = PlanTuning(in);
  if (!plan) return;
  const Config before = state_.config;
  ApplyTuning(*plan, state_.config, npp_);
  state_.MarkUserChange(before);
  RegistersToPages();
}

// ---- Settings file ---------------------------------------------------------------

void PanelEngine::SaveButton() {
  FileDialogRequest request;
  request.ownerDialog = kMainWindow;
  request.startFolder = fileFolder_;
  request.filter = text::kFileFilter;
  request.defaultExtension = text::kSaveExtension;
  request.initialName = text::kSaveInitialName;
  request.confirmOverwrite = true;
  const std::optional<std::string> path = surface_.AskSaveFileName(request);
  if (!path) return;
  fileFolder_ = FolderOf(*path);

  const SettingsValues values{state_.config, rShunt_, npp_};
  const FileResult saved = SaveSettingsFile(*path, values);
  if (!saved.ok)
    surface_.ShowMessage(kMainWindow,
                         "The settings could not be saved to \"" + *path + "\": " + saved.error,
                         text::kPanelCaption);
}

void PanelEngine::LoadButton() {
  FileDialogRequest request;
  request.ownerDialog = kMainWindow;
  request.startFolder = fileFolder_;
  request.filter = text::kFileFilter;
  request.defaultExtension = text::kOpenExtension;
  request.initialName = text::kOpenInitialName;
  const std::optional<std::string> path = surface_.AskOpenFileName(request);
  if (!path) return;
  fileFolder_ = FolderOf(*path);

  SettingsValues values{state_.config, rShunt_, npp_};
  SettingsParseResult parse;
  const FileResult loaded = LoadSettingsFile(*path, values, &parse);
  if (!loaded.ok) {
    surface_.ShowMessage(kMainWindow,
                         "The settings file \"" + *path + "\" could not be read: " + loaded.error +
                             ". Nothing was changed.",
                         text::kPanelCaption);
    return;
  }
  // A file saved while the motor ran holds the run bit set: loading it must
  // not start a stopped motor, so the run bit stays as the image has it.
  const Field& run = FieldByName("RUN");
  const std::uint32_t running = run.Get(state_.config);
  std::copy_n(values.config.begin(), kRegisterCount, state_.config.begin());
  run.Set(state_.config, running);
  state_.MarkUserWords(run.reg, run.mask);
  rShunt_ = values.rShunt;
  npp_ = values.npp;
  RegistersToPages();
  RefreshDisplays();
  WriteChangedRegisters(link_, state_);

  // Only a missing value is worth a word: a file without its part-number line
  // still loads completely.
  const int taken = parse.valuesTaken + (parse.partNumberMatched ? 1 : 0);
  if (parse.valuesTaken < kSettingsValueCount - 1)
    surface_.ShowMessage(kMainWindow,
                         "Only " + std::to_string(taken) + " of the " +
                             std::to_string(kSettingsValueCount) + " values were read from \"" +
                             *path + "\"; the others keep their previous values.",
                         text::kPanelCaption);
}

// ==== Link texts ======================================================================================

void PanelEngine::SetComIndicator(std::string_view t) { surface_.SetText(ctl::kComIndicator, t); }
void PanelEngine::SetTxEcho(std::string_view t) { surface_.SetText(ctl::kTxEcho, t); }
void PanelEngine::SetRxEcho(std::string_view t) { surface_.SetText(ctl::kRxEcho, t); }
void PanelEngine::SetLinkState(std::string_view t) { surface_.SetText(ctl::kLinkState, t); }

}  // namespace motavik
