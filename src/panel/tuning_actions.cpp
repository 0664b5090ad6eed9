#include "panel/tuning_actions.h"

#include <algorithm>
#include <string_view>

#include "panel/field_changes.h"
#include "panel/controls.h"
#include "panel/integer_edit.h"
#include "tuning/motor_facts.h"
#include "readbacks/number_text.h"

namespace motavik {
namespace {

constexpr std::string_view kQuestion =
    "Are the parameters configured correctly? note that during the tuning the parameters "
    "related to control operation may change";
constexpr std::string_view kCaption = "Automatic Tuning";

/// The maximum speed as the tuning window shows it once taken.
std::string ShownMaxSpeed(std::int32_t maxSpeed) { return std::to_string(maxSpeed & 0xFFFFF); }

/// One line of the missing-inputs message: the input as the window labels
/// it, then what to do.
std::string MissingLine(TuningFact fact, const std::string& typedSpeed) {
  switch (fact) {
    case TuningFact::kMaxSpeed:
      if (!typedSpeed.empty())
        return "Maximum Motor Speed (RPM): \"" + typedSpeed + "\" is not an integer between " +
               std::to_string(motor::kMaxSpeedRpm.min) + " and " + std::to_string(motor::kMaxSpeedRpm.max) +
               "; correct it and press SET";
      return "Maximum Motor Speed (RPM): type a speed above 0 and press SET";
    case TuningFact::kPolePairs:
      return "Number of Pole Pairs: choose it here or in the Data Acquisition window";
    case TuningFact::kAcceleration:
      return "Desired Acceleration (RPM/s): choose one";
    case TuningFact::kPwmPeriod:
      return "PWM Switching Period (us): choose one";
  }
  return {};
}

}  // namespace

std::string MissingTuningInputsMessage(const std::vector<TuningFact>& missing, const std::string& typedSpeed) {
  std::string text = missing.size() == 1 ? "Automatic tuning needs one more input:\n"
                                         : "Automatic tuning needs " + std::to_string(missing.size()) +
                                               " more inputs:\n";
  for (const TuningFact fact : missing) text += "\n- " + MissingLine(fact, typedSpeed);
  return text + "\n\nNothing was changed.";
}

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

// Checks every input before asking, and names all that are missing in one
// message: a tuning that cannot run is refused before a confirmation, and
// nothing changes. A maximum speed typed but not taken with SET counts as
// the speed: taken as SET takes it once every input is there (the question
// then says so), or named with the others when SET would refuse it.
AfterAction TuningActions::StartTuning() {
  TuningInput in = CurrentInput();
  std::optional<std::int32_t> typedSpeed;
  std::string refusedSpeed;
  const std::string typedText = c_.surface.Text(control::kMaxSpeedEdit);
  if (typedText.find_first_not_of(" \t") != std::string::npos) {
    const TypedInteger typed = ParseTypedInteger(typedText);
    const bool inRange = typed.isInteger && typed.value && *typed.value >= motor::kMaxSpeedRpm.min &&
                         *typed.value <= motor::kMaxSpeedRpm.max;
    if (typed.isInteger && typed.value && *typed.value == c_.values.maxSpeed) {
      // Already taken: nothing typed beyond it.
    } else if (!inRange) {
      refusedSpeed = typedText;
    } else {
      typedSpeed = *typed.value;
      in.maxSpeed = *typed.value;
    }
  }
  std::vector<TuningFact> missing = MissingTuningFacts(in);
  if (!refusedSpeed.empty() && std::find(missing.begin(), missing.end(), TuningFact::kMaxSpeed) == missing.end())
    missing.insert(missing.begin(), TuningFact::kMaxSpeed);
  if (!missing.empty()) {
    Refuse(MissingTuningInputsMessage(missing, refusedSpeed));
    return AfterAction::kNothing;
  }

  std::string question(kQuestion);
  if (typedSpeed) {
    c_.values.maxSpeed = *typedSpeed;
    c_.surface.SetText(control::kMaxSpeedShown, ShownMaxSpeed(c_.values.maxSpeed));
    question = "The maximum speed typed, " + std::to_string(c_.values.maxSpeed) +
               " rpm, has been set (as SET does) and will be used.\n\n" + question;
  }
  if (!c_.surface.AskYesNo(kAutomaticTuning, question, kCaption)) return AfterAction::kNothing;
  request_ = TuningRequest::kRequested;
  return AfterAction::kDataExchange;
}

// Computes the tuned fields from the tuning window's inputs. Inputs that
// cannot be tuned are refused with every reason, and nothing changes.
// Afterwards it says which fields it changed, from what to what.
void TuningActions::RunAutomaticTuning() {
  request_ = TuningRequest::kNone;
  const TuningInput in = CurrentInput();
  if (const std::vector<TuningFact> missing = MissingTuningFacts(in); !missing.empty()) {
    Refuse(MissingTuningInputsMessage(missing, {}));
    return;
  }
  const std::optional<TuningPlan> plan = PlanTuning(in);
  if (!plan) return;
  const ImageSide sideBefore = ImageSide::OfImage(c_.state, c_.values);
  const Config before = c_.state.config;
  const std::int32_t nppBefore = c_.values.npp;
  ApplyTuning(*plan, c_.state.config, c_.values.npp);
  c_.state.MarkUserChange(before);
  c_.history.Record(std::string(step_name::kTuning), sideBefore, ImageSide::OfImage(c_.state, c_.values));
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
