#include "panel/status_display.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "model/field_catalogue.h"
#include "model/flag_names.h"
#include "panel/controls.h"
#include "readbacks/conversions.h"
#include "readbacks/readbacks.h"

namespace motavik {
namespace {

namespace text {
constexpr std::string_view kStop = "STOP";
constexpr std::string_view kRun = "RUN";
constexpr std::string_view kMotorRunning = "Motor Running!";
constexpr std::string_view kMotorStopped = "Motor Stopped!";
constexpr std::string_view kCurrentLimiting = "Current Limiting!";
}  // namespace text

/// CM code of the "Current" motor control mode.
constexpr std::uint32_t kCurrentMode = 2;

// Pads to at least three hex digits without cutting longer values: 0x1F gives "0x 01F".
std::string RegisterText(std::int32_t masked) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x %.3X", static_cast<unsigned>(masked));
  return buf;
}


}  // namespace

// Keeps references to all four arguments, so they must outlive this object.
StatusDisplay::StatusDisplay(ControlSurface& surface, const BoardLink& link,
                             const BoardState& state, const PanelValues& values)
    : surface_(surface), link_(link), state_(state), values_(values) {}

// ---- Change-driven refresh ------------------------------------------------------

void StatusDisplay::RefreshDisplays() {
  const BoardWords& bw = state_.boardWords;
  // What is known about the board colours the flags as much as the words do.
  const KnownState known{BoardAccepted(), state_.boardWordsRead, state_.chipKnown};
  // Includes what is known, so that accepting a board or first reading a word recolours the flags
  // even when the values stay equal.
  const bool configChanged = !shadowsValid_ || state_.config != configShadow_ || known != knownShadow_;
  // The shadow's length sets the range: a change in a board word beyond the first
  // kBoardWordsCompared does not count.
  const bool wordsChanged =
      !shadowsValid_ || !std::equal(boardWordsShadow_.begin(), boardWordsShadow_.end(), bw.begin());
  const bool shuntChanged = !shadowsValid_ || values_.rShunt != rShuntShadow_;

  if (configChanged || wordsChanged || shuntChanged) {
    ShowRegisterLabels();
    ShowFlagsAndMotorState();
    surface_.SetText(control::kCurrentLimit, CurrentLimitText(state_.config, values_.rShunt));
  }
  if (wordsChanged) ShowReadbacks();
  if (shuntChanged) ShowShunt();
  // Must come last, since the comparisons above need the previous inputs.
  CopyShadows();
}

void StatusDisplay::ShowRegisterLabels() {
  for (int n = 0; n < kRegisterCount; ++n)
    surface_.SetText(control::RegisterLabel(n), RegisterText(state_.config[n] & DataMask(n)));
}

void StatusDisplay::ShowFlagsAndMotorState() {
  for (const StatusFlagName& f : kStatusFlagNames) surface_.SetText(control::OfFlag(f.text), f.text);
  for (const DiagnosticFlagName& f : kDiagnosticFlagNames)
    surface_.SetText(control::OfFlag(f.text), f.text);
  const bool running = kRunField.Get(state_.config) != 0;
  surface_.SetText(control::kRunButton, running ? text::kStop : text::kRun);
  surface_.SetText(control::kMotorState, running ? text::kMotorRunning : text::kMotorStopped);
  surface_.SetText(control::kCurrentLimiting, text::kCurrentLimiting);
}

void StatusDisplay::ShowReadbacks() {
  const std::array<std::string, kReadbackCount> hex = MainReadbackHexTexts(state_.boardWords);
  // Values depend on the configuration, pole pairs and sense resistor as well as on the board
  // words; the counts above need the words alone.
  const ReadbackTexts t = FormatReadbacks(
      ComputeReadbacks(state_.boardWords, state_.config, values_.npp, values_.rShunt));
  for (const ReadbackQuantity& q : ReadbackQuantities()) {
    surface_.SetText(control::CountOf(q.id), hex[static_cast<std::size_t>(q.id)]);
  }
  for (const ReadbackQuantity& q : ReadbackQuantities()) surface_.SetText(control::ValueOf(q.id), t[q.id]);
}

std::string ShuntText(std::int32_t rShunt) {
  char buf[32];
  // The mask keeps the low 16 bits, so the result is 0 to 65535: 10 gives "010", 1500 stays "1500"
  // and 65546 wraps to "010".
  std::snprintf(buf, sizeof buf, "%.3d", rShunt & 0xFFFF);
  return buf;
}

void StatusDisplay::ShowShunt() {
  const std::string shown = ShuntText(values_.rShunt);
  surface_.SetText(control::kShuntShown, shown);
  surface_.SetText(control::kShuntEdit, shown);
}

void StatusDisplay::CopyShadows() {
  configShadow_ = state_.config;
  std::copy_n(state_.boardWords.begin(), kBoardWordsCompared, boardWordsShadow_.begin());
  rShuntShadow_ = values_.rShunt;
  // Must list the same members in the same order as the value compared in RefreshDisplays.
  knownShadow_ = KnownState{BoardAccepted(), state_.boardWordsRead, state_.chipKnown};
  shadowsValid_ = true;
}

// ---- Colours ---------------------------------------------------------------------

// A flag is red when a word read from the board (or its latched copy)
// reports it; green only when the board is accepted and the word was read;
// grey (unknown) otherwise: nothing is shown clear that was not read.
std::optional<Rgb> StatusDisplay::ControlColour(ControlId id) const {
  const Control* shown = FindControl(id);
  if (!shown || id.dialog != kMainWindow) return std::nullopt;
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

  if (const StatusFlagName* f = FindStatusFlag(shown->flag)) {
    if (f->maskable && FlagSet(c[kStatusMaskRegister], f->bit)) return colour::kGrey;
    return flagColour(FlagSet(status, f->bit), statusRead);
  }
  if (const DiagnosticFlagName* f = FindDiagnosticFlag(shown->flag))
    return flagColour(FlagSet(diagnostic, f->bit), diagnosticRead);

  if (id == control::kLinkState || id == control::kComIndicator)
    return link_.IsPortHandleOpen() ? colour::kGreen : colour::kRed;
  if (id == control::kMotorState) {
    const Field& run = kRunField;
    if (!accepted || !state_.ChipKnown(run.reg)) return colour::kGrey;
    return run.Get(c) != 0 ? colour::kGreen : colour::kRed;
  }
  if (id == control::kCurrentLimiting) {
    if (FlagSet(status, kCurrentLimitingBit)) return colour::kRed;
    if (!statusRead) return colour::kGrey;
    return kCmField.Get(c) == kCurrentMode ? colour::kGreen : colour::kGrey;
  }
  if (id == control::kDemandList || id == control::kReadbackSelectList) return colour::kBlack;
  return std::nullopt;
}

// Follows the red cases of ControlColour for flags and current limiting, including the mask, so
// emphasis and colour must change together. Red link or motor state texts are not reported.
bool StatusDisplay::Reported(ControlId id) const {
  const Control* shown = FindControl(id);
  if (!shown || id.dialog != kMainWindow) return false;
  const Config& c = state_.config;
  const BoardWords& bw = state_.boardWords;
  const std::int32_t status = bw[slot::kStatus40] | bw[slot::kLatched43];
  const std::int32_t diagnostic = bw[slot::kDiagnostic] | bw[slot::kLatched41];
  if (const StatusFlagName* f = FindStatusFlag(shown->flag))
    return !(f->maskable && FlagSet(c[kStatusMaskRegister], f->bit)) && FlagSet(status, f->bit);
  if (const DiagnosticFlagName* f = FindDiagnosticFlag(shown->flag)) return FlagSet(diagnostic, f->bit);
  if (id == control::kCurrentLimiting) return FlagSet(status, kCurrentLimitingBit);
  return false;
}

// ---- Link texts --------------------------------------------------------------------

void StatusDisplay::SetComIndicator(std::string_view t) {
  surface_.SetText(control::kComIndicator, t);
}
void StatusDisplay::SetTxEcho(std::string_view t) { surface_.SetText(control::kTxEcho, t); }
void StatusDisplay::SetRxEcho(std::string_view t) { surface_.SetText(control::kRxEcho, t); }
void StatusDisplay::SetLinkState(std::string_view t) { surface_.SetText(control::kLinkState, t); }
void StatusDisplay::LinkChecked(LinkVerdict verdict) {
  // The override replaces the base handling, so the base is called explicitly; storing first means
  // lastVerdict() is already current while it runs.
  lastVerdict_ = verdict;
  LinkTexts::LinkChecked(verdict);
}

}  // namespace motavik
