#include "panel/step_actions.h"

#include <string>

#include "services/board_session.h"
#include "services/step_capture.h"

namespace motavik {
namespace {

/// Keeps what the capture tells, for the run's result.
struct KeptNotices final : services::Notices {
  std::vector<services::Notice>& kept;
  explicit KeptNotices(std::vector<services::Notice>& k) : kept(k) {}
  void Tell(const services::Notice& n) override { kept.push_back(n); }
};

/// The capture's stop: a STOP that cut in since the run began.
struct StopSinceStart final : services::StopSource {
  const StepActions::StopCount& stops;
  std::uint64_t atStart;
  StopSinceStart(const StepActions::StopCount& s, std::uint64_t start) : stops(s), atStart(start) {}
  bool StopRequested() const override { return stops() != atStart; }
};

/// Why `settings` cannot be run, or "".
std::string SettingsProblem(const StepSettings& settings) {
  const Field* f = FindField(settings.field);
  if (!f) return "no field is called " + settings.field;
  for (const std::uint32_t code : {settings.startCode, settings.endCode})
    if (code >= f->CodeCount())
      return settings.field + " holds codes 0 to " + std::to_string(f->CodeCount() - 1) + ", not " +
             std::to_string(code);
  if (settings.startCode == settings.endCode) return "the start and end values are the same: there is no step";
  if (settings.after.count() <= 0) return "the time after the step must be above 0";
  if (settings.before.count() < 0) return "the time before the step cannot be negative";
  return {};
}

StepOutcome OutcomeOf(const services::StepCapture& c) {
  switch (c.end) {
    case services::StepCapture::End::kDone: return StepOutcome::kMeasured;
    case services::StepCapture::End::kStopped: return StepOutcome::kStopped;
    case services::StepCapture::End::kFailed: return StepOutcome::kFailed;
    case services::StepCapture::End::kNotRun: return StepOutcome::kFailed;
  }
  return StepOutcome::kFailed;
}

}  // namespace

StepRun StepActions::Run(const StepSettings& settings, const StopCount& stops) {
  StepRun run;
  run.settings = settings;
  run.config = c_.state.config;
  const std::uint64_t stopsAtStart = stops();
  const auto tell = [this, &run] {
    const std::string text = StepOutcomeText(run);
    if (run.measured())
      c_.Done(text);
    else
      c_.Notify(PanelNotice::Of(NoticeKind::kActionFailed).What(text));
    return run;
  };
  if (const std::string problem = SettingsProblem(settings); !problem.empty()) {
    run.notices.push_back({services::Problem::kBadValue, problem, {}, 0});
    return tell();
  }
  if (!c_.BoardAccepted()) {
    run.outcome = StepOutcome::kNoBoard;
    return tell();
  }
  const Field& field = FieldByName(settings.field);
  // Running as the chip holds it, as far as the panel knows: a RUN pressed
  // and not sent yet has not started the motor.
  const Field& runBit = FieldByName("RUN");
  const bool running = runBit.Read(ChipReg27(c_.state)) != 0;
  if (!running && !c_.surface.AskYesNo(kDataAcquisition, kStepStartQuestion, kStepCaption)) {
    run.outcome = StepOutcome::kDeclined;
    return tell();
  }

  services::StepRequest request;
  request.field = &field;
  request.startCode = settings.startCode;
  request.endCode = settings.endCode;
  request.before = settings.before;
  request.after = settings.after;
  request.run = !running;
  request.npp = c_.values.npp;
  request.rShunt = c_.values.rShunt;
  {
    KeptNotices kept(run.notices);
    const StopSinceStart stop(stops, stopsAtStart);
    services::BoardSession session(kept, &stop);
    session.Attach(c_.link);
    run.capture = services::CaptureStep(session, c_.state, request);
    run.outcome = stop.StopRequested() ? StepOutcome::kStopped : OutcomeOf(run.capture);
    if (run.outcome == StepOutcome::kMeasured && run.capture.samples.empty()) run.outcome = StepOutcome::kFailed;
  }
  // The pages show the chip as the capture left it, so that the next pass
  // takes nothing back.
  c_.binding.RegistersToPages();
  c_.display.RefreshDisplays();
  return tell();
}

}  // namespace motavik
