#include "panel/panel_actions.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "board/nvm_write.h"
#include "model/field_catalogue.h"
#include "panel/controls.h"
#include "tools/settings_file.h"
#include "tools/motor_facts.h"
#include "tools/tuning.h"

namespace motavik {
namespace {

namespace text {
constexpr std::string_view kNoBoard = "no board connected";
constexpr std::string_view kProgramming = "Programming!";
constexpr std::string_view kSuccess = "Success!";
constexpr std::string_view kFailed = "Failed!";
/// The question, then what the answer decides: both answers program the memory.
constexpr std::string_view kDsrQuestion =
    "Would you like to set DSR=1?\n\n"
    "DSR (Disable Serial Reset, Reg29 bit 7) is stored in the non-volatile memory with the "
    "configuration. Yes (DSR=1): the chip will no longer take a reset through its serial "
    "interface. No (DSR=0, the chip's default): the serial reset stays enabled.\n"
    "Either answer programs the memory.";
constexpr std::string_view kDsrCaption = "Register 29: Disable Serial Reset (DSR)";
constexpr std::string_view kTuningQuestion =
    "Are the parameters configured correctly? note that during the tuning the parameters "
    "related to control operation may change";
constexpr std::string_view kTuningCaption = "Automatic Tuning";
constexpr std::string_view kNotAnInteger = "Enter an integer.";
/// The full write's registers get no answer: the status reads after command
/// 2 are all that shows the board took them.
constexpr std::string_view kFullWriteUnanswered =
    "The board fell silent during \"Update GUI >> IC\": it did not answer the status reads after "
    "command 2, so whether the chip took the registers sent is not known. Once it answers again, press "
    "\"Update IC >> GUI\" to see what the chip holds.";
/// Caption of the panel's own messages: the main window's title.
constexpr std::string_view kPanelCaption = "Q7215 Demo Board Serial Interface V3.2";
constexpr std::string_view kFileFilter = "RST Files(*.rst)|*.rst|All Files(*.*)|*.*||";
constexpr std::string_view kSaveExtension = "rst";
/// The proposed name starts so; the date and time follow.
constexpr std::string_view kSaveNamePrefix = "Q7215Demo_";
constexpr std::string_view kOpenExtension = "EC";
constexpr std::string_view kOpenInitialName = "*.rst";
}  // namespace text


// ---- Formatting ----------------------------------------------------------------------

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

std::string CurrentFolder() {
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  return ec ? std::string() : current.string();
}

/// The folder that holds `path`; the process's current folder for a bare name.
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? CurrentFolder() : folder.string();
}

}  // namespace

PanelActions::PanelActions(ControlSurface& surface, BoardLink& link, BoardState& state,
                           PanelValues& values, PageBinding& binding, StatusDisplay& display,
                           const PanelClock& clock, BulkUndo& undo, ReadbackAges& ages)
    : surface_(surface),
      link_(link),
      state_(state),
      values_(values),
      binding_(binding),
      display_(display),
      clock_(clock),
      undo_(undo),
      ages_(ages),
      fileFolder_(CurrentFolder()) {}

// ==== Sequences with display steps ==================================================

void PanelActions::ShowAndSend() {
  binding_.RegistersToPages();
  display_.RefreshDisplays();
  WriteChangedRegisters(link_, state_);
}

void PanelActions::ClearStatus() {
  ClearStatusBoardSteps(link_, state_);
  ShowAndSend();
}

bool PanelActions::UpdateIcToGui(UserEdits edits) {
  const bool complete = FullReadBoardSteps(link_, state_, edits);
  ages_.NoteRead(state_, BoardAccepted(), clock_.steady());
  binding_.RegistersToPages();
  display_.RefreshDisplays();
  return complete;
}

bool PanelActions::ChipHoldsImage() const {
  if (!BoardAccepted()) return false;
  for (int n = 0; n < kRegisterCount; ++n)
    if (state_.NeedsSend(n)) return false;
  return true;
}

bool PanelActions::ReadMissingWordsForFullWrite() {
  if (BoardAccepted()) FillUnknownRegisters(link_, state_, kRegisterCount);
  return AllSendable(state_);
}

std::string PanelActions::UnreadRegistersMessage() const {
  std::uint32_t unread = 0;
  for (int n = 0; n < kRegisterCount; ++n)
    if (!state_.Sendable(n)) unread |= 1u << n;
  return "Nothing was sent: the panel holds no word read from the chip for " + RegisterList(unread) +
         ". Connect the board and press \"Update IC >> GUI\", or load a settings file.";
}

// ==== Buttons ===========================================================================

void PanelActions::ToggleWindow(int dialog) {
  if (surface_.IsWindowVisible(dialog))
    surface_.HideWindow(dialog);
  else
    surface_.ShowWindow(dialog);
}

AfterAction PanelActions::LoadDefault() {
  undo_.Keep(BulkChange::kLoadDefault, state_, values_);
  LoadDefaults(state_.config, values_.npp);
  state_.MarkUserWords();
  KeepChipRunBit(BulkSource::kLoadDefault, state_);
  ShowAndSend();
  if (ChipHoldsImage())
    Done("Default settings loaded and sent to the chip");
  else if (!BoardAccepted())
    Done("Default settings loaded; they go to the chip once the board answers");
  else
    NotDone("Default settings loaded", "not every register reached the chip yet; the rest goes with the next tick");
  return AfterAction::kNothing;
}

AfterAction PanelActions::Clear() {
  ClearStatus();
  if (BoardAccepted())
    Done("Status flags cleared");
  else
    NotDone("Clear", std::string(text::kNoBoard) + ": the chip's flags were not cleared");
  return AfterAction::kNothing;
}

AfterAction PanelActions::UpdateIcToGuiButton() {
  const bool complete = UpdateIcToGui(UserEdits::kDiscard);
  if (!BoardAccepted())
    NotDone("Update IC >> GUI", std::string(text::kNoBoard) + ": nothing was read");
  else if (!complete)
    NotDone("Update IC >> GUI", "some replies failed; the registers they left unknown are read again");
  else
    Done("Chip read: the pages show what it holds");
  return AfterAction::kNothing;
}

AfterAction PanelActions::UpdateGuiToIc() {
  if (!ReadMissingWordsForFullWrite()) {
    surface_.ShowMessage(kMainWindow, UnreadRegistersMessage(), text::kPanelCaption);
    return AfterAction::kNothing;
  }
  undo_.Keep(BulkChange::kUpdateGuiToIc, state_, values_);
  const bool boardThere = BoardAccepted();
  bool answered = false;
  if (!motavik::UpdateGuiToIc(link_, state_, &answered)) {
    surface_.ShowMessage(kMainWindow, UnreadRegistersMessage(), text::kPanelCaption);
  } else if (!boardThere) {
    NotDone("Update GUI >> IC", std::string(text::kNoBoard) + ": nothing was sent");
  } else if (!answered) {
    surface_.ShowMessage(kMainWindow, text::kFullWriteUnanswered, text::kPanelCaption);
    NotDone("Update GUI >> IC", "the board did not answer after the write");
  } else {
    Done("Every register sent to the chip (Update GUI >> IC)");
  }
  return AfterAction::kNothing;
}

AfterAction PanelActions::Undo() {
  const std::optional<BulkUndo::Restored> restored = undo_.Restore(state_, values_);
  if (!restored) {
    Notify(PanelNotice::Of(NoticeKind::kNothingToUndo));
    return AfterAction::kNothing;
  }
  binding_.RegistersToPages();
  display_.RefreshDisplays();
  const std::uint32_t sent = WriteChangedRegisters(link_, state_);
  Notify(PanelNotice::Of(NoticeKind::kUndone).What(std::string(BulkChangeName(restored->change))).Registers(sent).Changes(restored->fields));
  return AfterAction::kNothing;
}

AfterAction PanelActions::Run() {
  const Field& run = FieldByName("RUN");
  // The button and the motor state show the chip's run bit: with no board
  // there is nothing to start or stop, so nothing changes.
  if (!BoardAccepted()) {
    Notify(PanelNotice::Of(NoticeKind::kRunNotSent));
    return AfterAction::kNothing;
  }
  const Config before = state_.config;
  run.Set(state_.config, run.Get(state_.config) ^ 1u);
  state_.MarkUserChange(before);
  return AfterAction::kNothing;
}

bool PanelActions::StopMotor() {
  const Field& run = FieldByName("RUN");
  const Config before = state_.config;
  run.Set(state_.config, 0);
  state_.MarkUserChange(before);
  display_.RefreshDisplays();
  WriteChangedRegisters(link_, state_);
  return BoardAccepted() && state_.ChipKnown(run.reg) && !state_.NeedsSend(run.reg);
}

AfterAction PanelActions::SingleCapture() {
  const bool complete = SingleCaptureBoardSteps(link_, state_);
  ages_.NoteRead(state_, BoardAccepted(), clock_.steady());
  binding_.RegistersToPages();
  display_.RefreshDisplays();
  if (!BoardAccepted())
    NotDone("Single Capture", std::string(text::kNoBoard) + ": nothing was read");
  else if (!complete)
    NotDone("Single Capture", "some replies failed");
  else
    Done("Single capture read");
  return AfterAction::kNothing;
}

AfterAction PanelActions::ReadId() {
  const RegisterRead id = ReadBoardId(link_);
  // A failed read is no identification: nothing is shown for it.
  surface_.SetText(control::kBoardIdText, id.ok() ? EightHexDigits(id.value) : std::string());
  if (id.ok())
    Done("Board identification read: " + EightHexDigits(id.value));
  else
    NotDone("Read ID", BoardAccepted() ? "the board did not answer" : std::string(text::kNoBoard));
  return AfterAction::kNothing;
}

AfterAction PanelActions::Test() {
  SendTestCommand(link_);
  if (BoardAccepted())
    Done("TEST command sent");
  else
    NotDone("TEST", std::string(text::kNoBoard) + ": nothing was sent");
  return AfterAction::kNothing;
}

// Programs the image into the chip's non-volatile memory with SAV 0, 1 and 2,
// reads it back and reports whether the chip confirmed the store (SAV 1).
// Every step runs through the data exchange; the last exchange is a normal
// pass that sends what the sequence changed.
AfterAction PanelActions::WriteNvm() {
  // Programming writes every register into the memory the chip starts from:
  // never without a board, nor with a word the chip did not give.
  if (!BoardAccepted() || !ReadMissingWordsForFullWrite()) {
    surface_.SetText(control::kNvmStatus, text::kFailed);
    surface_.ShowMessage(kRegisterDisplay,
                         BoardAccepted() ? UnreadRegistersMessage()
                                         : std::string("No board is connected: nothing was programmed."),
                         text::kPanelCaption);
    Notify(PanelNotice::Of(NoticeKind::kNvmFailed).Reason(BoardAccepted() ? "unread registers" : "no board"));
    return AfterAction::kNothing;
  }
  surface_.SetText(control::kNvmStatus, text::kProgramming);
  const int dsr = surface_.AskYesNo(kRegisterDisplay, text::kDsrQuestion, text::kDsrCaption) ? 1 : 0;
  const NvmWriteResult result = WriteNvmAndVerify(link_, state_, dsr);
  surface_.SetText(control::kNvmStatus, result.ok() ? text::kSuccess : text::kFailed);
  Notify(PanelNotice::Of(result.ok() ? NoticeKind::kNvmSucceeded : NoticeKind::kNvmFailed).Registers(result.differing));
  if (!result.ok())
    reportAfterExchange_ =
        result.differing != 0
            ? "The memory read back differs from what was programmed in " +
                  RegisterList(result.differing) + "."
            : "The chip did not confirm the store (SAV read back as " +
                  std::to_string(result.savReadBack) + ").";
  // The normal pass that follows sends what the sequence changed.
  return AfterAction::kDataExchange;
}

void PanelActions::ReportAfterExchange() {
  if (reportAfterExchange_.empty()) return;
  surface_.ShowMessage(kRegisterDisplay, reportAfterExchange_, text::kPanelCaption);
  reportAfterExchange_.clear();
}

bool PanelActions::TakeIntegerEdit(ControlId edit, std::int32_t low, std::int32_t high,
                                   std::int32_t& value) {
  const TypedInteger typed = ParseTypedInteger(surface_.Text(edit));
  if (!typed.isInteger) {
    surface_.ShowMessage(edit.dialog, text::kNotAnInteger, text::kPanelCaption);
    return false;
  }
  // An integer outside the range is still taken, as the edit box takes it;
  // one too large for 32 bits cannot be held and leaves the value as it was.
  if (typed.value) value = *typed.value;
  if (!typed.value || *typed.value < low || *typed.value > high) {
    surface_.ShowMessage(edit.dialog, RangeMessage(low, high), text::kPanelCaption);
    return false;
  }
  return true;
}

AfterAction PanelActions::SetShunt() {
  const bool taken = TakeIntegerEdit(control::kShuntEdit, motor::kSenseResistorMilliohm.min,
                                     motor::kSenseResistorMilliohm.max, values_.rShunt);
  surface_.SetText(control::kShuntShown, ShuntText(values_.rShunt));
  if (taken) Done("Sense resistor set to " + Decimal(values_.rShunt) + " milliohm");
  return AfterAction::kNothing;
}

AfterAction PanelActions::SetMaxSpeed() {
  const bool taken =
      TakeIntegerEdit(control::kMaxSpeedEdit, motor::kMaxSpeedRpm.min, motor::kMaxSpeedRpm.max, values_.maxSpeed);
  surface_.SetText(control::kMaxSpeedShown, Decimal(values_.maxSpeed & 0xFFFFF));
  if (taken) Done("Maximum speed set to " + Decimal(values_.maxSpeed) + " rpm");
  return AfterAction::kNothing;
}

// ==== Automatic tuning =======================================================================

// Checks the inputs before asking: a tuning that cannot run is refused with
// its reason, not after a confirmation. A maximum speed typed but not taken
// with SET is taken as SET takes it, and the question says so; one that SET
// would refuse stops here.
AfterAction PanelActions::StartTuning() {
  std::string preface;
  if (const std::optional<std::string> refusal = TakeTypedMaxSpeed(preface)) {
    surface_.ShowMessage(kAutomaticTuning, *refusal, text::kTuningCaption);
    Notify(PanelNotice::Of(NoticeKind::kTuningRefused).Reason(*refusal));
    return AfterAction::kNothing;
  }
  if (const std::optional<std::string> problem = TuningInputProblem(CurrentTuningInput())) {
    surface_.ShowMessage(kAutomaticTuning, *problem, text::kTuningCaption);
    Notify(PanelNotice::Of(NoticeKind::kTuningRefused).Reason(*problem));
    return AfterAction::kNothing;
  }
  const std::string question = preface.empty() ? std::string(text::kTuningQuestion)
                                               : preface + "\n\n" + std::string(text::kTuningQuestion);
  if (!surface_.AskYesNo(kAutomaticTuning, question, text::kTuningCaption)) return AfterAction::kNothing;
  tuning_ = TuningRequest::kRequested;
  return AfterAction::kDataExchange;
}

std::optional<std::string> PanelActions::TakeTypedMaxSpeed(std::string& preface) {
  const std::string typedText = surface_.Text(control::kMaxSpeedEdit);
  if (typedText.find_first_not_of(" \t") == std::string::npos) return std::nullopt;  // nothing typed
  const TypedInteger typed = ParseTypedInteger(typedText);
  if (typed.isInteger && typed.value && *typed.value == values_.maxSpeed) return std::nullopt;
  if (!typed.isInteger || !typed.value || *typed.value < motor::kMaxSpeedRpm.min ||
      *typed.value > motor::kMaxSpeedRpm.max)
    return "The maximum speed typed, \"" + typedText + "\", is not an integer between " +
           std::to_string(motor::kMaxSpeedRpm.min) + " and " + std::to_string(motor::kMaxSpeedRpm.max) +
           ": correct it and press SET before tuning. Nothing was changed.";
  values_.maxSpeed = *typed.value;
  surface_.SetText(control::kMaxSpeedShown, Decimal(values_.maxSpeed & 0xFFFFF));
  preface = "The maximum speed typed, " + Decimal(values_.maxSpeed) +
            " rpm, has been set (as SET does) and will be used.";
  return std::nullopt;
}

TuningInput PanelActions::CurrentTuningInput() const {
  TuningInput in;
  in.maxSpeed = values_.maxSpeed;
  in.polePairIndex = surface_.SelectedIndex(control::kTuningPolePairsList);
  in.accelIndex = surface_.SelectedIndex(control::kTuningAccelerationList);
  in.pwCode = surface_.SelectedIndex(control::kTuningPwmPeriodList);
  return in;
}

// Computes the tuned fields from the tuning window's inputs. Inputs that
// cannot be tuned (no speed, no pole pairs or acceleration chosen) are
// refused with the reason, and nothing changes. Afterwards it says which
// fields it changed, from what to what.
void PanelActions::RunAutomaticTuning() {
  tuning_ = TuningRequest::kNone;
  const TuningInput in = CurrentTuningInput();
  if (const std::optional<std::string> problem = TuningInputProblem(in)) {
    surface_.ShowMessage(kAutomaticTuning, *problem, text::kTuningCaption);
    Notify(PanelNotice::Of(NoticeKind::kTuningRefused).Reason(*problem));
    return;
  }
  const std::optional<TuningPlan> plan = PlanTuning(in);
  if (!plan) return;
  undo_.Keep(BulkChange::kTuning, state_, values_);
  const Config before = state_.config;
  const std::int32_t nppBefore = values_.npp;
  ApplyTuning(*plan, state_.config, values_.npp);
  state_.MarkUserChange(before);
  binding_.RegistersToPages();

  const std::vector<FieldChange> changes = ChangedFields(before, state_.config);
  std::string report = changes.empty() ? std::string("Automatic tuning changed no field")
                                       : "Automatic tuning changed " + std::to_string(changes.size()) +
                                             (changes.size() == 1 ? " field" : " fields");
  report += "; the chip gets the new values with the next tick.";
  if (!changes.empty()) report += "\n\n" + FieldChangesText(changes, kRegisterCount * 2);
  if ((nppBefore & 0xFF) != (values_.npp & 0xFF))
    report += "\nPole pairs (Npp): " + std::to_string(nppBefore & 0xFF) + " \u2192 " +
              std::to_string(values_.npp & 0xFF);
  report += "\n\nUndo takes the tuning back.";
  surface_.ShowMessage(kAutomaticTuning, report, text::kTuningCaption);
  Notify(PanelNotice::Of(NoticeKind::kTuned).Changes(changes));
}

// ==== Settings file ====================================================================

AfterAction PanelActions::SaveSettings() {
  FileDialogRequest request;
  request.ownerDialog = kMainWindow;
  request.startFolder = fileFolder_;
  request.filter = text::kFileFilter;
  request.defaultExtension = text::kSaveExtension;
  request.initialName = ProposedSaveName();
  request.confirmOverwrite = true;
  const std::optional<std::string> path = surface_.AskSaveFileName(request);
  if (!path) return AfterAction::kNothing;
  fileFolder_ = FolderOf(*path);

  const SettingsValues values{state_.config, values_.rShunt, values_.npp};
  const FileResult saved = SaveSettingsFile(*path, values);
  if (!saved.ok) {
    surface_.ShowMessage(kMainWindow,
                         "The settings could not be saved to \"" + *path + "\": " + saved.error,
                         text::kPanelCaption);
    Notify(PanelNotice::Of(NoticeKind::kSaveFailed).Path(*path).Reason(saved.error));
    return AfterAction::kNothing;
  }
  Notify(PanelNotice::Of(NoticeKind::kSaved).Path(*path));
  return AfterAction::kNothing;
}

// "Q7215Demo_2026-12-17_1430": a name that says when it was saved, with no
// character a file name should not hold; the dialog adds the extension.
std::string PanelActions::ProposedSaveName() const {
  const std::time_t t = std::chrono::system_clock::to_time_t(clock_.wall());
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M", &local);
  return std::string(text::kSaveNamePrefix) + stamp;
}

AfterAction PanelActions::LoadSettings() {
  FileDialogRequest request;
  request.ownerDialog = kMainWindow;
  request.startFolder = fileFolder_;
  request.filter = text::kFileFilter;
  request.defaultExtension = text::kOpenExtension;
  request.initialName = text::kOpenInitialName;
  const std::optional<std::string> path = surface_.AskOpenFileName(request);
  if (!path) return AfterAction::kNothing;
  return LoadSettingsFrom(*path);
}

AfterAction PanelActions::LoadSettingsFrom(const std::string& chosen) {
  const std::string* path = &chosen;
  fileFolder_ = FolderOf(*path);

  SettingsValues values{state_.config, values_.rShunt, values_.npp};
  SettingsParseResult parse;
  const FileResult loaded = LoadSettingsFile(*path, values, &parse);
  if (!loaded.ok) {
    surface_.ShowMessage(kMainWindow,
                         "The settings file \"" + *path + "\" could not be read: " + loaded.error +
                             ". Nothing was changed.",
                         text::kPanelCaption);
    Notify(PanelNotice::Of(NoticeKind::kLoadFailed).Path(*path).Reason(loaded.error));
    return AfterAction::kNothing;
  }
  // Only the registers the file gave are the user's: the others keep their
  // words and where they came from. A file saved while the motor ran holds
  // the run bit set: loading it must not start a stopped motor, so the run
  // bit stays the chip's (every other bit of Reg27 is the file's).
  undo_.Keep(BulkChange::kLoad, state_, values_);
  const std::int32_t chipReg27 = ChipReg27(state_);
  for (int n = 0; n < kRegisterCount; ++n)
    if ((parse.registersTaken >> n) & 1u) state_.config[n] = values.config[n];
  state_.MarkUserWords(parse.registersTaken);
  KeepChipRunBit(BulkSource::kLoad, state_, chipReg27);
  values_.rShunt = values.rShunt;
  values_.npp = values.npp;
  ShowAndSend();

  // Only a missing value is worth a word: a file without its part-number line
  // still loads completely.
  const int taken = parse.valuesTaken + (parse.partNumberMatched ? 1 : 0);
  if (parse.valuesTaken < kSettingsValueCount - 1)
    surface_.ShowMessage(kMainWindow,
                         "Only " + std::to_string(taken) + " of the " +
                             std::to_string(kSettingsValueCount) + " values were read from \"" +
                             *path + "\"; the others keep their previous values.",
                         text::kPanelCaption);
  Notify(PanelNotice::Of(NoticeKind::kLoaded).Values(parse.valuesTaken >= kSettingsValueCount - 1 ? kSettingsValueCount : taken, kSettingsValueCount).Path(*path));
  return AfterAction::kNothing;
}

}  // namespace motavik
