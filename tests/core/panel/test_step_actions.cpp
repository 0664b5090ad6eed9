// The panel's step response: the capture on the engine's board thread over
// the panel's own link and state, the question before a stopped motor is
// started, STOP cutting into a capture, and the overlay's labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kit/hosted_rig.h"
#include "model/field_catalogue.h"
#include "panel/step_actions.h"
#include "panel/step_response.h"

namespace motavik::testing {
namespace {

using namespace std::chrono_literals;

std::uint32_t ChipRun(const sim::SimBoard& board) { return ChipField(board, "RUN"); }

StepSettings Step(std::uint32_t from, std::uint32_t to, std::string field = "DI") {
  StepSettings s;
  s.field = std::move(field);
  s.startCode = from;
  s.endCode = to;
  s.before = 300ms;
  s.after = 1500ms;
  return s;
}

/// Runs one step response as the window posts it, and waits for it.
StepRun RunStep(HostedRig& rig, const StepSettings& settings) {
  StepRun run;
  rig.host.Post("Step Response", [&](PanelEngine& engine) { run = engine.RunStepResponse(settings); });
  rig.Idle();
  return run;
}

class PanelStepResponse : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Settle();
    rig_.host.setNoticeListener([this](const PanelNotice& n) { notices_.push_back(n); });
  }
  void StartMotor() {
    rig_.Click(control::kRunButton);
    rig_.Poll();  // the pass that sends it
    ASSERT_EQ(ChipRun(rig_.board), 1u);
  }
  bool Told(NoticeKind kind) const {
    for (const PanelNotice& n : notices_)
      if (n.kind == kind) return true;
    return false;
  }

  HostedRig rig_;
  std::vector<PanelNotice> notices_;
};

// A running motor: the step goes out between two samples, the chip ends at
// the end value, the motor still runs, and the speed settles nearer the new
// demand.
TEST_F(PanelStepResponse, CapturesAStepOfARunningMotorOverThePanelsLink) {
  StartMotor();
  const StepRun run = RunStep(rig_, Step(300, 600));
  ASSERT_EQ(run.outcome, StepOutcome::kMeasured) << StepOutcomeText(run);
  EXPECT_TRUE(rig_.window.Questions().empty()) << "a running motor needs no question";
  EXPECT_FALSE(run.capture.motorStarted);
  EXPECT_EQ(ChipField(rig_.board, "DI"), 600u);
  EXPECT_EQ(ChipRun(rig_.board), 1u);
  EXPECT_EQ(FieldByName("DI").Get(rig_.state().config), 600u);
  const services::StepCapture& c = run.capture;
  ASSERT_FALSE(c.samples.empty());
  EXPECT_GT(c.stepTime, 0.25);
  EXPECT_LT(c.stepTime, c.samples.back().time);
  ASSERT_TRUE(c.metrics.before && c.metrics.after);
  EXPECT_GT(*c.metrics.after, *c.metrics.before * 1.5);
  EXPECT_EQ(c.lost, 0u);
  EXPECT_TRUE(Told(NoticeKind::kActionDone));
  // The pages show what the chip holds: the next tick sends nothing back.
  rig_.events.clear();
  rig_.Poll();
  EXPECT_EQ(ChipField(rig_.board, "DI"), 600u);
}

// A stopped motor: the question comes first; No sends nothing, Yes starts
// it for the step and stops it after.
TEST_F(PanelStepResponse, AStoppedMotorIsStartedOnlyWhenTheUserSaysSo) {
  ASSERT_EQ(ChipRun(rig_.board), 0u);
  const std::vector<std::uint32_t> chipBefore = ChipRegisters(rig_.board);
  rig_.events.clear();
  rig_.window.QueueAnswer(false);
  const StepRun declined = RunStep(rig_, Step(300, 600));
  EXPECT_EQ(declined.outcome, StepOutcome::kDeclined);
  ASSERT_EQ(rig_.window.Questions().size(), 1u);
  EXPECT_EQ(rig_.window.Questions()[0].text, kStepStartQuestion);
  EXPECT_TRUE(FramesOf(rig_.events).empty()) << "a declined step sends nothing";
  EXPECT_EQ(ChipRegisters(rig_.board), chipBefore);

  rig_.window.QueueAnswer(true);
  bool ranDuringCapture = false;
  rig_.hookPort.setHook([&](int) { ranDuringCapture = ranDuringCapture || ChipRun(rig_.board) == 1; });
  const StepRun run = RunStep(rig_, Step(300, 600));
  rig_.hookPort.setHook({});
  EXPECT_EQ(run.outcome, StepOutcome::kMeasured) << StepOutcomeText(run);
  EXPECT_TRUE(run.capture.motorStarted);
  EXPECT_TRUE(ranDuringCapture);
  EXPECT_EQ(ChipRun(rig_.board), 0u);
  EXPECT_EQ(FieldByName("RUN").Get(rig_.state().config), 0u);
}

// RUN pressed and not sent yet has not started the motor: the question
// still comes, and No leaves the chip as it was.
TEST_F(PanelStepResponse, ARunNotSentYetStillAsks) {
  rig_.Click(control::kRunButton);  // the next pass would send it
  ASSERT_EQ(FieldByName("RUN").Get(rig_.state().config), 1u);
  rig_.events.clear();
  rig_.window.QueueAnswer(false);
  EXPECT_EQ(RunStep(rig_, Step(300, 600)).outcome, StepOutcome::kDeclined);
  EXPECT_EQ(rig_.window.Questions().size(), 1u);
  EXPECT_TRUE(FramesOf(rig_.events).empty());
  EXPECT_EQ(ChipRun(rig_.board), 0u);
}

// STOP in the middle of the capture: the motor is stopped on the chip and
// stays so, the run claims no measurement and the overlay does not keep it.
TEST_F(PanelStepResponse, StopDuringTheCaptureLeavesTheMotorStoppedAndClaimsNothing) {
  StartMotor();
  notices_.clear();
  int frames = 0;
  rig_.hookPort.ResetCount();
  rig_.hookPort.setHook([&](int n) {
    frames = n;
    if (n == 60) rig_.host.RequestStop();
  });
  const StepRun run = RunStep(rig_, Step(300, 600));
  rig_.hookPort.setHook({});
  ASSERT_GT(frames, 60);
  EXPECT_EQ(run.outcome, StepOutcome::kStopped);
  EXPECT_EQ(ChipRun(rig_.board), 0u);
  EXPECT_FALSE(Told(NoticeKind::kActionDone));
  StepRuns overlay;
  EXPECT_FALSE(overlay.Add(run));
  rig_.Poll();
  rig_.Poll();
  EXPECT_EQ(ChipRun(rig_.board), 0u);
  EXPECT_EQ(FieldByName("RUN").Get(rig_.state().config), 0u);
}

// A board that falls silent in the middle: the capture ends as failed and
// is not kept, the notice says why, and the panel goes on as after any
// silent sequence.
TEST_F(PanelStepResponse, ABoardFallingSilentEndsTheCaptureAsFailed) {
  StartMotor();
  notices_.clear();
  rig_.hookPort.ResetCount();
  rig_.hookPort.setHook([&](int n) {
    if (n == 80) rig_.board.SetFaults({.silent = true});
  });
  const StepRun run = RunStep(rig_, Step(300, 600));
  rig_.hookPort.setHook({});
  EXPECT_EQ(run.outcome, StepOutcome::kFailed);
  EXPECT_NE(StepOutcomeText(run).find("fell silent"), std::string::npos) << StepOutcomeText(run);
  EXPECT_FALSE(Told(NoticeKind::kActionDone));
  EXPECT_TRUE(Told(NoticeKind::kActionFailed));
  StepRuns overlay;
  EXPECT_FALSE(overlay.Add(run));
  rig_.board.SetFaults({});
  rig_.Poll();
  rig_.Poll();
  EXPECT_TRUE(rig_.host.facts().boardAccepted);
}

TEST_F(PanelStepResponse, SettingsAFieldCannotHoldAreRefusedBeforeAnythingIsSent) {
  StartMotor();
  rig_.events.clear();
  for (const StepSettings& s : {Step(300, 1024), Step(1, 2, "NOPE"), Step(5, 5), Step(0, 40, "SG")}) {
    SCOPED_TRACE(StepText(s));
    const StepRun run = RunStep(rig_, s);
    EXPECT_EQ(run.outcome, StepOutcome::kRefused);
    ASSERT_FALSE(run.notices.empty());
  }
  EXPECT_TRUE(FramesOf(rig_.events).empty());
}

// ---- A known response ---------------------------------------------------------------

/// The simulated loop's step as its closed form gives it (docs/simulator.md):
/// y(t) = 1 - e^(-s t) (cos w t - s/w sin w t), s = Kp/2, w = sqrt(Ki - s^2),
/// Ki = 1.2 (2 SG + 1), Kp = 4; its metrics from the function on a fine grid.
StepMetrics ClosedFormStep(std::uint32_t sg, double seconds) {
  const double s = 2.0;
  const double w = std::sqrt(1.2 * (2.0 * sg + 1.0) - s * s);
  std::vector<TimedValue> trace{{-0.0001, 0.0}};
  for (int i = 0; i <= static_cast<int>(seconds * 10000); ++i) {
    const double t = i * 0.0001;
    trace.push_back({t, 1.0 - std::exp(-s * t) * (std::cos(w * t) - s / w * std::sin(w * t))});
  }
  return MeasureStep({trace, {}, 0.0, 0});
}

/// The demand code a sample's block read back (the chip's DI, word 37).
std::uint32_t DemandCodeOf(const services::StepSample& s) {
  return (static_cast<std::uint32_t>(s.record.words[5]) >> 1) & 0x3FF;
}

// A small step of a settled motor, captured by the panel: the chip's own
// demand readback moves between the two samples around the moment the
// capture gives for the step, and rise, overshoot and settling are those of
// the simulated loop's closed form within 5 %.
TEST(PanelStepResponseProof, TheStepIsWhereTheCaptureSaysAndTheMetricsMatchTheKnownResponse) {
  HostedRig rig;
  rig.board.SetOptions(sim::SimBoardOptions{.deterministic = true});
  rig.Settle();
  rig.Choose(control::OfField("SGL"), 31);  // the step stays inside the acceleration limit
  rig.Choose(control::kDemandList, 300);
  rig.Click(control::kRunButton);
  rig.Poll();
  ASSERT_EQ(ChipRun(rig.board), 1u);
  ASSERT_EQ(ChipField(rig.board, "DI"), 300u);
  rig.board.Advance(30.0);  // settled at the start value (the board thread is idle)

  StepSettings settings = Step(300, 500);
  settings.before = 500ms;
  settings.after = 4000ms;
  const StepRun run = RunStep(rig, settings);
  ASSERT_EQ(run.outcome, StepOutcome::kMeasured) << StepOutcomeText(run);
  const services::StepCapture& c = run.capture;

  // Every sample before the step's moment shows the start value, the first
  // after it the end value: the step is within one sample of that moment.
  std::size_t firstAfter = 0;
  while (firstAfter < c.samples.size() && c.samples[firstAfter].time < c.stepTime) ++firstAfter;
  ASSERT_GT(firstAfter, 0u);
  ASSERT_LT(firstAfter, c.samples.size());
  for (std::size_t i = 0; i < firstAfter; ++i) EXPECT_EQ(DemandCodeOf(c.samples[i]), 300u) << "sample " << i;
  EXPECT_EQ(DemandCodeOf(c.samples[firstAfter]), 500u);
  const double interval = c.samples[firstAfter].time - c.samples[firstAfter - 1].time;
  EXPECT_LE(c.samples[firstAfter].time - c.stepTime, interval);

  const StepMetrics& m = c.metrics;
  const StepMetrics k = ClosedFormStep(FieldByName("SG").Get(rig.state().config), 4.0);
  ASSERT_TRUE(m.riseTime && m.overshootPercent && m.settlingTime && m.before && m.after);
  ASSERT_TRUE(k.riseTime && k.overshootPercent && k.settlingTime);
  // 20 Hz at 0.1 Hz a count, 4 pole pairs: 30 to 50 Hz, 450 to 750 rpm.
  EXPECT_NEAR(*m.before, 450.0, 0.05 * 300.0);
  EXPECT_NEAR(*m.after, 750.0, 0.05 * 300.0);
  EXPECT_NEAR(*m.riseTime, *k.riseTime, 0.05 * *k.riseTime);
  EXPECT_NEAR(*m.overshootPercent, *k.overshootPercent, 0.05 * *k.overshootPercent);
  EXPECT_NEAR(*m.settlingTime, *k.settlingTime, 0.05 * *k.settlingTime);
  EXPECT_EQ(m.lost, 0u);
}

// ---- The overlay's labels ------------------------------------------------------------

Config Defaults() {
  Config c{};
  std::int32_t npp = 0;
  LoadDefaults(c, npp);
  return c;
}

StepRun Measured(const StepSettings& settings, const Config& config) {
  StepRun run;
  run.settings = settings;
  run.config = config;
  run.outcome = StepOutcome::kMeasured;
  return run;
}

TEST(StepRunLabels, NameTheFieldsThatDifferedFromTheRunBefore) {
  const Field& sg = FieldByName("SG");
  const Field& sgl = FieldByName("SGL");
  const Field& di = FieldByName("DI");
  const Field& run = FieldByName("RUN");
  Config first = Defaults();
  sg.Set(first, 11);
  Config second = first;
  sg.Set(second, 15);
  di.Set(second, 555);  // the capture moves DI and the run bit itself: no tuning change
  run.Set(second, 1);
  Config third = second;
  sgl.Set(third, 2);

  StepRuns overlay;
  ASSERT_TRUE(overlay.Add(Measured(Step(300, 800), first)));
  ASSERT_TRUE(overlay.Add(Measured(Step(300, 800), second)));
  ASSERT_TRUE(overlay.Add(Measured(Step(300, 600), third)));
  ASSERT_TRUE(overlay.Add(Measured(Step(300, 600), third)));
  ASSERT_EQ(overlay.runs().size(), 4u);
  EXPECT_EQ(overlay.runs()[0].label, "DI 300 \u2192 800");
  EXPECT_EQ(overlay.runs()[1].label, "SG 11 \u2192 15");
  EXPECT_EQ(overlay.runs()[2].label, "SGL " + std::to_string(sgl.Get(second)) + " \u2192 2, step DI 300 \u2192 600");
  EXPECT_EQ(overlay.runs()[3].label, "DI 300 \u2192 600 (same)");

  // Past four runs the oldest goes; the newest is labelled against its own
  // predecessor still.
  Config fifth = third;
  sg.Set(fifth, 3);
  ASSERT_TRUE(overlay.Add(Measured(Step(300, 600), fifth)));
  ASSERT_EQ(overlay.runs().size(), StepRuns::kKept);
  EXPECT_EQ(overlay.runs().front().label, "SG 11 \u2192 15");
  EXPECT_EQ(overlay.runs().back().label, "SG 15 \u2192 3");
}

TEST(StepRunLabels, TheCsvHoldsEveryRunsSamplesUnderItsLabel) {
  StepRuns overlay;
  StepRun a = Measured(Step(300, 800), Defaults());
  a.capture.stepTime = 0.25;
  a.capture.samples.resize(2);
  a.capture.samples[1].time = 0.5;
  ASSERT_TRUE(overlay.Add(a));
  Config tuned = Defaults();
  FieldByName("SG").Set(tuned, 9);
  StepRun b = Measured(Step(300, 800), tuned);
  b.capture.samples.resize(1);
  ASSERT_TRUE(overlay.Add(b));
  const std::string csv = StepRunsCsv(overlay.runs());
  EXPECT_EQ(csv.rfind("run,label,t_s,step_s,time,", 0), 0u) << csv.substr(0, 80);
  EXPECT_NE(csv.find("\n1,DI 300 \u2192 800,0.5000,0.2500,"), std::string::npos);
  EXPECT_NE(csv.find("\n2,SG " + std::to_string(FieldByName("SG").defaultCode) + " \u2192 9,"), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

TEST(StepFieldsList, OffersThePagesFieldsWithTheDemandFirst) {
  const std::vector<const Field*> fields = StepFields();
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields.front()->name, "DI");
  const auto has = [&](std::string_view name) {
    return std::any_of(fields.begin(), fields.end(), [&](const Field* f) { return f->name == name; });
  };
  EXPECT_TRUE(has("SG"));
  EXPECT_TRUE(has("SGL"));
  EXPECT_FALSE(has("RUN")) << "the run bit is no step";
}

}  // namespace
}  // namespace motavik::testing
