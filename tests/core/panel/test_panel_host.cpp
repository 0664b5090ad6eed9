// The engine on its board thread: what the window shows, questions asked
// across, STOP cutting into every sequence, shutting down mid-question, and
// the polling schedule.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/engine_rig.h"
#include "kit/hosted_rig.h"
#include "model/field_catalogue.h"
#include "panel/panel_host.h"

namespace motavik::testing {
namespace {

std::uint32_t ChipRun(const sim::SimBoard& board) { return ChipField(board, "RUN"); }

// ---- What the window shows ----------------------------------------------------------

// Every control of every window, as a surface shows it.
ShownControls Shown(const MemorySurface& surface) {
  return ReadShownControls(surface, [&](ControlId id) { return static_cast<int>(surface.Entries(id).size()); });
}

void ExpectSameWindows(const MemorySurface& threaded, const MemorySurface& inlined) {
  const ShownControls a = Shown(threaded);
  const ShownControls b = Shown(inlined);
  for (const auto& [id, text] : b.texts) EXPECT_EQ(a.texts.at(id), text) << id.dialog << "/" << id.control;
  EXPECT_EQ(a.selected, b.selected);
  EXPECT_EQ(a.entries, b.entries);
  EXPECT_EQ(a.checked, b.checked);
  EXPECT_EQ(a.visibleWindows, b.visibleWindows);
  EXPECT_EQ(threaded.View().linkTooltip, inlined.View().linkTooltip);
  EXPECT_EQ(threaded.View().title, inlined.View().title);
  EXPECT_EQ(threaded.View().undoLabel, inlined.View().undoLabel);
}

// The same actions on the engine called directly and on the board thread
// leave the windows alike: the mirror and its batches lose nothing.
TEST(PanelHost, TheWindowShowsWhatTheEngineCalledDirectlyShows) {
  SimRig direct;
  HostedRig hosted;
  direct.Settle();
  hosted.Settle();
  const ControlId sg = control::OfField("SG");
  direct.surface.SelectIndex(sg, 5);
  direct.engine.OnSelectionChange(sg);
  hosted.Choose(sg, 5);
  direct.engine.OnClick(control::kCaptureButton);
  hosted.Click(control::kCaptureButton);
  direct.engine.PollingCycle();
  hosted.Poll();
  direct.engine.OnClick(control::kUpdateIcToGuiButton);
  hosted.Click(control::kUpdateIcToGuiButton);
  ExpectSameWindows(hosted.window, direct.surface);
  EXPECT_EQ(ChipRegisters(hosted.board), ChipRegisters(direct.board));
}

TEST(PanelHost, ABatchReplayedOnAnotherSurfaceShowsTheSame) {
  MemorySurface window;
  std::vector<SurfaceBatch> batches;
  MirrorSurface mirror([&](SurfaceBatch b) { batches.push_back(std::move(b)); }, [](const auto&) {});
  const ControlId list = control::OfField("SG");
  mirror.AppendEntry(list, "a");
  mirror.AppendEntry(list, "b");
  mirror.SelectIndex(list, 1);
  mirror.SetText(control::kTxEcho, "0x 55");
  mirror.ShowWindow(kSystem);
  mirror.SelectIndex(list, 7);  // outside the list: nothing selected
  mirror.Present(PanelView{});
  ASSERT_EQ(batches.size(), 1u);
  ApplyBatch(batches[0], window);
  EXPECT_EQ(window.Entries(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(window.SelectedIndex(list), -1);
  EXPECT_EQ(mirror.SelectedIndex(list), -1);
  EXPECT_EQ(window.Text(control::kTxEcho), "0x 55");
  EXPECT_TRUE(window.IsWindowVisible(kSystem));
}

// A link field is drawn at once, not at the end of the sequence.
TEST(PanelHost, TheLinkFieldsGoToTheWindowAsTheyChange) {
  std::vector<SurfaceBatch> batches;
  MirrorSurface mirror([&](SurfaceBatch b) { batches.push_back(std::move(b)); }, [](const auto&) {});
  mirror.SetText(control::kTxEcho, "0x 55");
  EXPECT_TRUE(batches.empty());
  mirror.SetText(control::kComIndicator, "Sending");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].changes.size(), 2u);
}

// A list the user chose while the engine set it: the window ends as the
// mirror, which the engine reads.
TEST(PanelHost, AChoiceTheEngineOverwroteIsEchoedSoTheWindowEndsAsTheMirror) {
  std::vector<SurfaceBatch> batches;
  MirrorSurface mirror([&](SurfaceBatch b) { batches.push_back(std::move(b)); }, [](const auto&) {});
  const ControlId list = control::OfField("SG");
  ShownControls shown;
  shown.entries[list] = 8;
  shown.selected[list] = 2;
  mirror.Load(shown);
  MemorySurface window;
  for (int i = 0; i < 8; ++i) window.AppendEntry(list, "x");
  window.SelectIndex(list, 5);  // the user's choice, on its way
  mirror.SelectIndex(list, 3);  // the engine's, crossing it
  mirror.UserSelected(list, 5);
  mirror.Flush();
  for (const SurfaceBatch& b : batches) ApplyBatch(b, window);
  EXPECT_EQ(mirror.SelectedIndex(list), 5);
  EXPECT_EQ(window.SelectedIndex(list), 5);
}

// ---- Progress ---------------------------------------------------------------------

// The window is told which sequence runs and how far it is, its steps
// counted against the frames it took the last time.
TEST(PanelHost, TheWindowIsToldTheSequenceAndHowFarItIs) {
  HostedRig rig;
  rig.Settle();
  std::vector<SequenceProgress> seen;
  rig.host.setDrawnListener([&] { seen.push_back(rig.host.progress()); });
  rig.hookPort.ResetCount();
  rig.Click(control::kUpdateIcToGuiButton);
  const int frames = rig.hookPort.frames();
  seen.clear();
  rig.Click(control::kUpdateIcToGuiButton);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().sequence, "Update IC >> GUI");
  EXPECT_EQ(seen.front().steps, frames);
  int last = -1;
  for (const SequenceProgress& p : seen) {
    if (!p.running()) continue;
    EXPECT_GE(p.step, last);
    last = p.step;
  }
  EXPECT_GT(last, frames / 2);
  EXPECT_FALSE(seen.back().running());

  seen.clear();
  rig.port.Unplug();
  rig.Poll();
  rig.port.Replug();
  rig.Poll();  // the board found again is read
  EXPECT_NE(std::find_if(seen.begin(), seen.end(), [](const SequenceProgress& p) { return p.sequence == kResyncSequence; }),
            seen.end());
  EXPECT_FALSE(seen.back().running());
}

// ---- Questions, STOP during one, shutting down -------------------------------------

TEST(PanelHost, AQuestionIsAskedOnTheWindowThreadAndItsAnswerTaken) {
  HostedRig rig;
  rig.Settle();
  rig.window.QueueAnswer(false);  // DSR 0
  rig.Click(control::kWriteNvmButton);
  EXPECT_FALSE(rig.window.Questions().empty());
  EXPECT_NE(std::find(CommandsOf(rig.events).begin(), CommandsOf(rig.events).end(), 7u), CommandsOf(rig.events).end())
      << "the NVM was programmed after the answer";
}

TEST(PanelHost, AStopPressedWhileAQuestionIsOpenGoesOutBeforeTheAnswer) {
  HostedRig rig;
  rig.Settle();
  rig.Click(control::kRunButton);
  rig.Poll();  // the next pass sends it
  ASSERT_EQ(ChipRun(rig.board), 1u);
  rig.events.clear();
  // With the DSR question on screen the user presses STOP: the board has
  // it before the question is answered.
  bool stoppedWhileAsking = false;
  rig.window.WhileAsking([&] { stoppedWhileAsking = rig.host.StopAndWait(); });
  rig.window.QueueAnswer(false);
  rig.Click(control::kWriteNvmButton);
  EXPECT_TRUE(stoppedWhileAsking);
  const std::vector<SentFrame> frames = FramesOf(rig.events);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().command, FrameCommand::kWriteLive);
  EXPECT_EQ(frames.front().address, 27u);
  EXPECT_EQ(frames.front().value & FieldByName("RUN").mask, 0u);
  EXPECT_EQ(ChipRun(rig.board), 0u);
  rig.Poll();
  EXPECT_EQ(ChipRun(rig.board), 0u);
}

// Quitting while a question is open: the question gets its cancel answer and
// nothing is sent after it.
TEST(PanelHost, AShutdownAtAnOpenQuestionSendsNothingAfter) {
  HostedRig rig;
  rig.Settle();
  rig.Click(control::kRunButton);
  rig.Poll();
  rig.events.clear();
  rig.host.Clicked(control::kWriteNvmButton);
  // The question is posted to the window, which never answers: it quits.
  ASSERT_TRUE(rig.windowQueue.RunUntil([&] { return rig.host.Busy(); }, HostedRig::kDeadline));
  const std::size_t framesBefore = FramesOf(rig.events).size();
  rig.host.Shutdown();
  EXPECT_EQ(FramesOf(rig.events).size(), framesBefore);
  EXPECT_EQ(ChipRun(rig.board), 1u) << "the motor is left as it is";
}

// ---- STOP cuts into every sequence ----------------------------------------------------

struct StopCase {
  const char* name;
  std::function<void(HostedRig&)> setUp;  // after Settle and RUN
  std::function<void(HostedRig&)> run;    // the sequence STOP cuts into
};

std::string SettingsPath() {
  return (std::filesystem::temp_directory_path() / ("motavik-stop-" + std::to_string(::getpid()) + ".rst")).string();
}

const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = {
      {"UpdateIcToGui", {}, [](HostedRig& r) { r.Click(control::kUpdateIcToGuiButton); }},
      {"UpdateGuiToIc", {}, [](HostedRig& r) { r.Click(control::kUpdateGuiToIcButton); }},
      {"WriteNvm", {},
       [](HostedRig& r) {
         r.window.QueueAnswer(false);
         r.Click(control::kWriteNvmButton);
       }},
      {"LoadSettings",
       [](HostedRig& r) {
         r.window.QueueSaveFileName(SettingsPath());
         r.Click(control::kSaveButton);
         r.Choose(control::OfField("SG"), 2);  // the file differs from the chip
       },
       [](HostedRig& r) {
         r.window.QueueOpenFileName(SettingsPath());
         r.Click(control::kLoadButton);
       }},
      {"LoadDefault", {}, [](HostedRig& r) { r.Click(control::kLoadDefaultButton); }},
      {"Undo",
       [](HostedRig& r) {
         r.window.QueueSaveFileName(SettingsPath());
         r.Click(control::kSaveButton);
         r.Choose(control::OfField("SG"), 2);
         r.window.QueueOpenFileName(SettingsPath());
         r.Click(control::kLoadButton);
       },
       [](HostedRig& r) {
         r.host.Post("", [](PanelEngine& e) { e.Undo(); });
         r.Idle();
       }},
      {"AutomaticTuning",
       [](HostedRig& r) {
         r.Type(control::kMaxSpeedEdit, "3000");
         r.Click(control::kSetMaxSpeedButton);
         r.Choose(control::kTuningPolePairsList, 3);
         r.Choose(control::kTuningAccelerationList, 9);
         r.Choose(control::kTuningPwmPeriodList, 0);
       },
       [](HostedRig& r) {  // the tuned fields go out with the next pass
         r.window.QueueAnswer(true);
         r.Click(control::kStartTuningButton);
         r.Poll();
       }},
      {"Clear", {}, [](HostedRig& r) { r.Click(control::kClearButton); }},
      {"SingleCapture", {}, [](HostedRig& r) { r.Click(control::kSingleCaptureButton); }},
      {"PollingTick", {}, [](HostedRig& r) { r.Poll(); }},
      {"StepResponse", {},
       [](HostedRig& r) {
         StepSettings step;
         step.startCode = 300;
         step.endCode = 600;
         step.before = std::chrono::milliseconds(100);
         step.after = std::chrono::milliseconds(300);
         r.host.Post("Step Response", [step](PanelEngine& e) { e.RunStepResponse(step); });
         r.Idle();
       }},
      {"ReReadAfterReconnection",
       [](HostedRig& r) {
         r.port.Unplug();
         r.Poll();
         r.port.Replug();
       },
       [](HostedRig& r) { r.Poll(); }},
  };
  return cases;
}

class StopCutsIn : public ::testing::TestWithParam<std::size_t> {
 protected:
  const StopCase& Case() const { return StopCases()[GetParam()]; }

  /// A rig with the motor running, the case set up.
  void Prepare(HostedRig& rig) const {
    rig.Settle();
    rig.Click(control::kRunButton);
    rig.Poll();  // the next pass sends it
    ASSERT_EQ(ChipRun(rig.board), 1u);
    if (Case().setUp) Case().setUp(rig);
    ASSERT_EQ(ChipRun(rig.board), 1u);
    rig.hookPort.ResetCount();
  }
};

// STOP pressed after each frame of the sequence in turn: the very next frame
// the board gets stops the motor, no frame after it starts it again, and the
// motor is still stopped after the sequence and the ticks that follow.
TEST_P(StopCutsIn, AtEveryFrameTheNextFrameStopsTheMotorForGood) {
  int frames = 0;
  {
    HostedRig dry;
    Prepare(dry);
    Case().run(dry);
    frames = dry.hookPort.frames();
  }
  ASSERT_GT(frames, 0);
  for (int k = 1; k <= frames; ++k) {
    SCOPED_TRACE("STOP after frame " + std::to_string(k) + " of " + std::to_string(frames));
    HostedRig rig;
    Prepare(rig);
    int stoppedBy = 0;     // the first frame after the press that found the motor stopped
    int restartedBy = 0;   // a later frame that found it running again
    rig.hookPort.setHook([&](int n) {
      if (n == k) {
        rig.host.RequestStop();
        return;
      }
      if (n < k) return;
      const bool running = ChipRun(rig.board) != 0;
      if (!stoppedBy && !running) stoppedBy = n;
      if (stoppedBy && running && !restartedBy) restartedBy = n;
    });
    Case().run(rig);
    rig.Idle();
    rig.Poll();
    rig.Poll();
    EXPECT_EQ(stoppedBy, k + 1);
    EXPECT_EQ(restartedBy, 0);
    EXPECT_EQ(ChipRun(rig.board), 0u);
    EXPECT_EQ(FieldByName("RUN").Get(rig.state().config), 0u);
    if (HasFatalFailure() || (stoppedBy != k + 1)) break;  // one report per case is enough
  }
}

INSTANTIATE_TEST_SUITE_P(EverySequence, StopCutsIn, ::testing::Range<std::size_t>(0, StopCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(StopCases()[info.param].name);
                         });

// ---- The polling schedule -----------------------------------------------------------

TEST(TickSchedule, TicksAPeriodApartAndAMissedTickAtOnce) {
  using namespace std::chrono_literals;
  const TickSchedule::Clock::time_point t0{};
  TickSchedule ticks(t0, 333ms);
  EXPECT_FALSE(ticks.Due(t0 + 332ms));
  EXPECT_TRUE(ticks.Due(t0 + 333ms));
  ticks.Ran(t0 + 340ms);
  EXPECT_EQ(ticks.due(), t0 + 666ms) << "the period counts from when the tick was due";
  ticks.Ran(t0 + 2000ms);  // a long sequence held the tick back
  EXPECT_TRUE(ticks.Due(t0 + 2000ms));
  ticks.Ran(t0 + 2010ms);
  EXPECT_EQ(ticks.due(), t0 + 2333ms);
}

}  // namespace
}  // namespace motavik::testing
