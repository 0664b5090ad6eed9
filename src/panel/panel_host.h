// The panel engine on a thread of its own, behind the window: the board
// thread owns the engine, the link and the port; the window thread posts the
// user's intents and draws what the engine shows.
//
//  - Intents (a click, a list chosen, a key, the values the user gave) go
//    into one queue, run one after another on the board thread, each to its
//    end; the 333 ms polling tick is the board thread's, on its own clock.
//  - The engine reaches the controls through a MirrorSurface: it reads
//    every control as the window last showed it, and its changes go to the
//    window in batches, with the facts the window asks between two entry
//    points (colours, flags reported, the run bit, whether a sequence runs
//    and how far it is).
//  - STOP cuts in: RequestStop sets a flag the link's transfer gate reads
//    before every frame; the next frame of whatever sequence runs is the
//    STOP (PanelEngine::CutInStop), and no frame the rest of that sequence
//    sends sets the run bit (RunHoldPort, in front of the link's port). A
//    STOP pressed while a question is open goes out at once too.
//  - Shutdown lets the sequence in progress end, starts nothing queued, and
//    answers an open question with its cancel answer (the rest of that
//    sequence then sends nothing).
//
// Threading::kInline runs everything on the caller's thread at once (the
// engine then reaches the window's own surface): the window tests, which
// drive the engine tick by tick, use it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "board/board_link.h"
#include "panel/control_surface.h"
#include "panel/mirror_surface.h"
#include "panel/panel_engine.h"
#include "panel/panel_notice.h"
#include "panel/run_hold_port.h"
#include "readbacks/readback_record.h"

namespace motavik {

enum class Threading { kInline, kBoardThread };

/// A board sequence as the status bar names it, and how far it is.
struct SequenceProgress {
  std::string sequence;  // "" while none runs
  int step = 0;          // frames sent so far
  int steps = 0;         // frames the same sequence sent last time; 0 when not known
  bool running() const { return !sequence.empty(); }
};

/// What the window asks of the engine between its entry points.
struct EngineFacts {
  std::map<ControlId, Rgb> colours;  // the main window's coloured texts
  std::set<ControlId> reported;      // flags (and "Current Limiting!") reported now
  bool runBitSet = false;
  bool runBitLastSent = false;
  bool boardAccepted = false;
  std::string fileFolder;
  /// The motor may be running as far as the panel knows (MotorMayBeRunning).
  bool motorMayBeRunning() const { return runBitSet || runBitLastSent; }
};

/// The facts of `engine` now.
EngineFacts ReadEngineFacts(const PanelEngine& engine);

/// When the polling ticks are due: one period apart; a tick missed while a
/// sequence ran is due at once, and the ones after it a period later.
class TickSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  TickSchedule(Clock::time_point start, Clock::duration period) : due_(start + period), period_(period) {}
  Clock::time_point due() const { return due_; }
  bool Due(Clock::time_point now) const { return now >= due_; }
  /// The tick due has run; `now` is when it ended.
  void Ran(Clock::time_point now) {
    due_ += period_;
    if (due_ < now) due_ = now;
  }

 private:
  Clock::time_point due_;
  Clock::duration period_;
};

class PanelHost {
 public:
  using Job = std::function<void(PanelEngine&)>;
  /// Runs work on the window thread, later (never at once, never blocking).
  using ToWindow = std::function<void(std::function<void()>)>;
  static constexpr std::chrono::milliseconds kPollingPeriod{333};

  /// `window` is the windows' surface; `hold` the port the link writes to
  /// (nullptr: the run bit is not held after a STOP that cut in); `outerGate`
  /// the gate the link had (the host's gate asks it before every transfer).
  /// With kBoardThread, `toWindow` must be given.
  PanelHost(ControlSurface& window, BoardLink& link, RunHoldPort* hold, Threading threading, ToWindow toWindow = {},
            TransferGate* outerGate = nullptr);
  ~PanelHost();
  PanelHost(const PanelHost&) = delete;
  PanelHost& operator=(const PanelHost&) = delete;

  Threading threading() const { return threading_; }
  /// The engine. With kBoardThread, only jobs may touch it once started.
  PanelEngine& engine() { return engine_; }
  /// The surface the engine reaches (the mirror on the board thread).
  ControlSurface& engineSurface();

  // ---- Window thread --------------------------------------------------------------------
  /// Initialisation: the framework's first exchange, the engine's start-up,
  /// then (board thread) the polling ticks. `shown` is every control as the
  /// window shows it now.
  void Start(ShownControls shown);
  /// Queues an intent; `sequence` names it in the status bar while it runs
  /// ("" for one that runs no long sequence).
  void Post(std::string sequence, Job job);
  /// The user's intents as the windows give them: a button clicked, a list
  /// entry chosen, a check box clicked (with the state the window shows).
  void Clicked(ControlId button);
  void Chose(ControlId list, int index);
  void Ticked(ControlId box, bool checked);
  /// Before Start: whether the board thread ticks by itself (the default);
  /// tests post their ticks instead.
  void setOwnTicks(bool on) { ownTicks_ = on; }

  /// What the user changed, as the window shows it now: the mirror takes it
  /// before the intents posted after it.
  void UserSelected(ControlId list, int index);
  void UserChecked(ControlId box, bool checked);
  void UserTyped(ControlId edit, std::string text);
  void UserShowedWindow(int dialog, bool visible);
  /// STOP: cuts into the sequence that runs (or the question open), else
  /// stops the motor as the next intent, before any queued.
  void RequestStop();
  /// STOP, and waits until the board thread says how it went (at most
  /// kStopWait: a sequence lets it in at its next frame, after a pause in
  /// progress); true when the STOP reached the board's port.
  bool StopAndWait();
  static constexpr std::chrono::milliseconds kStopWait{2000};
  /// Inline: one polling tick now. Board thread: nothing (it ticks itself).
  void Tick();
  /// Lets the sequence in progress end, then ends the board thread; nothing
  /// queued runs, an open question gets its cancel answer, and a sequence
  /// that was at a question sends nothing after it.
  void Shutdown();
  /// The same without waiting for the board thread to end (from a signal,
  /// perhaps inside a question's own event loop); Shutdown then waits.
  void RequestShutdown();

  /// The facts as of the last batch drawn (inline: now).
  const EngineFacts& facts();
  /// The sequence running, as of the last batch drawn (inline: none).
  const SequenceProgress& progress() const { return windowProgress_; }
  /// Whether an intent is queued or runs (window thread's view).
  bool Busy() const;

  /// Window thread, after each batch drawn and whenever the board thread
  /// has become idle.
  void setDrawnListener(std::function<void()> listener) { drawnListener_ = std::move(listener); }
  /// Window thread: notices, acquisitions, and how each STOP went.
  void setNoticeListener(std::function<void(const PanelNotice&)> listener);
  void setAcquisitionListener(std::function<void(const ReadbackRecord&)> listener);
  void setStopListener(std::function<void(bool sent)> listener) { stopListener_ = std::move(listener); }

  /// Waits until nothing is queued or runs, at most `deadline`; true when so.
  bool WaitIdle(std::chrono::milliseconds deadline);
  /// Called on the board thread whenever it has nothing left to do (before
  /// Start only).
  void setIdleListener(std::function<void()> listener) { idleListener_ = std::move(listener); }

 private:
  class StopGate;
  struct RoundTrip;

  void Loop();
  void RunJob(const std::string& sequence, const Job& job);
  void TellIdle(std::unique_lock<std::mutex>& lock);
  void Enqueue(std::string sequence, Job job, bool first);
  void SendBatch(SurfaceBatch batch, bool withFacts);
  void AskOnWindow(const std::function<void(ControlSurface&)>& ask);
  /// The STOP that cuts in (board thread, at a frame boundary).
  void CutIn();
  void TellStop(bool sent);
  void Tell(std::function<void()> work);
  SequenceProgress Progress() const;

  ControlSurface& window_;
  BoardLink& link_;
  RunHoldPort* hold_;
  const Threading threading_;
  ToWindow toWindow_;
  MirrorSurface mirror_;
  PanelEngine engine_;
  std::unique_ptr<StopGate> gate_;

  // Window thread.
  EngineFacts windowFacts_;
  SequenceProgress windowProgress_;
  std::function<void()> drawnListener_;
  std::function<void(const PanelNotice&)> noticeListener_;
  std::function<void(const ReadbackRecord&)> acquisitionListener_;
  std::function<void(bool)> stopListener_;
  std::function<void()> idleListener_;

  // Shared, under mutex_.
  struct Queued {
    std::string sequence;
    Job job;
  };
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Queued> queue_;
  bool running_ = false;
  std::atomic<bool> stopping_{false};  // written under mutex_
  std::shared_ptr<RoundTrip> asking_;  // the question open, if any
  std::atomic<bool> stopRequested_{false};
  std::condition_variable stopTold_;
  int stopsTold_ = 0;
  bool lastStopSent_ = false;

  // Board thread.
  std::string sequence_;
  std::atomic<int> framesSent_{0};
  std::map<std::string, int> framesLastTime_;
  bool inlineRunning_ = false;
  bool ownTicks_ = true;
  std::thread thread_;
};

}  // namespace motavik

namespace motavik {

/// The status bar's name of the re-read of a board found again, which a tick
/// runs.
inline constexpr std::string_view kResyncSequence = "Reading the board found again";

/// Whether a button's action runs a board sequence of some length (the
/// window holds such buttons back while another sequence runs).
bool StartsBoardSequence(Action action);

/// The name the status bar gives the sequence a button starts (its caption),
/// "" when it starts none.
std::string SequenceOf(ControlId button);

}  // namespace motavik
