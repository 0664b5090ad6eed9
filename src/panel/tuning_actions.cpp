#include "panel/tuning_actions.h"

#include <string_view>

#include "panel/bulk_undo.h"
#include "panel/controls.h"
#include "panel/integer_edit.h"
#include "tools/motor_facts.h"
#include "tools/number_text.h"

namespace motavik {
namespace {

constexpr std::string_view kQuestion =
    "Are the parameters configured correctly? note that during the tuning the parameters "
    "related to control operation may change";
constexpr std::string_view kCaption = "Automatic Tuning";

/// The maximum speed as the tuning window shows it once taken.
std::string ShownMaxSpeed(std::int32_t maxSpeed) { return std::to_string(maxSpeed & 0xFFFFF); }

}  // namespace

AfterAction TuningActions::SetMaxSpeed() {
  const bool taken = TakeIntegerEdit(c_.surface, control::kMaxSpeedEdit, motor::kMaxSpeedRpm.min,
                                     motor::kMaxSpeedRpm.max, c_.values.maxSpeed);
  c_.surface.SetText(control::kMaxSpeedShown, ShownMaxSpeed(c_.values.maxSpeed));
  if (taken) c_.Done("Maximum speed set to " + std::to_string(c_.values.maxSpeed) + " rpm");
  return AfterAction::kNothing;
}

TuningInput TuningActions::CurrentInput() const {
  TuningInput in;
  in.maxSpeed = c_.values.maxSpeed;
  in.polePairIndex = c_.surface.SelectedIndex(control::kTuningPolePairsList);
  in.accelIndex = c_.surface.SelectedIndex(control::kTuningAccelerationList);
  in.pwCode = c_.surface.SelectedIndex(control::kTuningPwmPeriodList);
  return in;
}

void TuningActions::Refuse(const std::string& message) {
  c_.surface.ShowMessage(kAutomaticTuning, message, kCaption);
  c_.Notify(PanelNotice::Of(NoticeKind::kTuningRefused).Reason(message));
}

// Checks the inputs before asking: a tuning that cannot run is refused with
// its reason, not after a confirmation. A maximum speed typed but not taken
// with SET is taken as SET takes it, and the question says so; one that SET
// would refuse stops here.
AfterAction TuningActions::StartTuning() {
  std::string preface;
  if (const std::optional<std::string> refusal = TakeTypedMaxSpeed(preface)) {
    Refuse(*refusal);
    return AfterAction::kNothing;
  }
  if (const std::optional<std::string> problem = TuningInputProblem(CurrentInput())) {
    Refuse(*problem);
    return AfterAction::kNothing;
  }
  const std::string question = preface.empty() ? std::string(kQuestion) : preface + "\n\n" + std::string(kQuestion);
  if (!c_.surface.AskYesNo(kAutomaticTuning, question, kCaption)) return AfterAction::kNothing;
  request_ = TuningRequest::kRequested;
  return AfterAction::kDataExchange;
}

std::optional<std::string> TuningActions::TakeTypedMaxSpeed(std::string& preface) {
  const std::string typedText = c_.surface.Text(control::kMaxSpeedEdit);
  if (typedText.find_first_not_of(" \t") == std::string::npos) return std::nullopt;  // nothing typed
  const TypedInteger typed = ParseTypedInteger(typedText);
  if (typed.isInteger && typed.value && *typed.value == c_.values.maxSpeed) return std::nullopt;
  if (!typed.isInteger || !typed.value || *typed.value < motor::kMaxSpeedRpm.min ||
      *typed.value > motor::kMaxSpeedRpm.max)
    return "The maximum speed typed, \"" + typedText + "\", is not an integer between " +
           std::to_string(motor::kMaxSpeedRpm.min) + " and " + std::to_string(motor::kMaxSpeedRpm.max) +
           ": correct it and press SET before tuning. Nothing was changed.";
  c_.values.maxSpeed = *typed.value;
  c_.surface.SetText(control::kMaxSpeedShown, ShownMaxSpeed(c_.values.maxSpeed));
  preface = "The maximum speed typed, " + std::to_string(c_.values.maxSpeed) +
            " rpm, has been set (as SET does) and will be used.";
  return std::nullopt;
}

// Computes the tuned fields from the tuning window's inputs. Inputs that
// cannot be tuned (no speed, no pole pairs or acceleration chosen) are
// refused with the reason, and nothing changes.
// Afterwards it says which fields it changed, from what to what.
void TuningActions::RunAutomaticTuning() {
  request_ = TuningRequest::kNone;
  const TuningInput in = CurrentInput();
  if (const std::optional<std::string> problem = TuningInputProblem(in)) {
    Refuse(*problem);
    return;
  }
  const std::optional<TuningPlan> plan = PlanTuning(in);
  if (!plan) return;
  c_.undo.Keep(BulkChange::kTuning, c_.state, c_.values);
  const Config before = c_.state.config;
  const std::int32_t nppBefore = c_.values.npp;
  ApplyTuning(*plan, c_.state.config, c_.values.npp);
  c_.state.MarkUserChange(before);
  c_.binding.RegistersToPages();

  const std::vector<FieldChange> changes = ChangedFields(before, c_.state.config);
  std::string report = changes.empty() ? std::string("Automatic tuning changed no field")
                                       : "Automatic tuning changed " + std::to_string(changes.size()) +
                                             (changes.size() == 1 ? " field" : " fields");
  report += "; the chip gets the new values with the next tick.";
  if (!changes.empty()) report += "\n\n" + FieldChangesText(changes, kRegisterCount * 2);
  if ((nppBefore & 0xFF) != (c_.values.npp & 0xFF))
    report += "\nPole pairs (Npp): " + std::to_string(nppBefore & 0xFF) + " \u2192 " +
              std::to_string(c_.values.npp & 0xFF);
  report += "\n\nUndo takes the tuning back.";
  c_.surface.ShowMessage(kAutomaticTuning, report, kCaption);
  c_.Notify(PanelNotice::Of(NoticeKind::kTuned).Changes(changes));
}

}  // namespace motavik
