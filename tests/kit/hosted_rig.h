// The panel engine on its board thread (PanelHost), behind an in-memory
// window, on the in-process simulated board: what the panel program runs,
// without a window system. The test's thread is the window's: it runs what
// the board thread posts to the window (batches, questions, notices) while
// it waits. The host's own ticks are off: a test ticks with Poll(). Every
// frame the link writes can run a hook once it is in (FrameHook), on the
// board thread, so a test can act between two frames of a sequence.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "board/board_link.h"
#include "kit/engine_internals.h"
#include "kit/forwarding_port.h"
#include "kit/memory_surface.h"
#include "kit/sim_rig.h"
#include "panel/controls.h"
#include "panel/panel_host.h"

namespace motavik::testing {

/// Work posted to the window thread, run by the test's thread.
class WindowQueue {
 public:
  void Post(std::function<void()> work) {
    {
      const std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    posted_.notify_all();
  }
  /// Wakes a RunUntil to look at its condition again (any thread).
  void Wake() {
    {
      const std::lock_guard lock(mutex_);
      ++wakes_;
    }
    posted_.notify_all();
  }
  /// Runs what is posted until `done()` holds with nothing left to run; false
  /// when `deadline` passed first.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    std::unique_lock lock(mutex_);
    while (true) {
      while (!work_.empty()) {
        std::function<void()> next = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        next();
        lock.lock();
      }
      lock.unlock();
      const bool finished = done();
      lock.lock();
      if (finished && work_.empty()) return true;
      const int seen = wakes_;
      if (posted_.wait_until(lock, end, [&] { return !work_.empty() || wakes_ != seen; })) continue;
      if (std::chrono::steady_clock::now() >= end) return false;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> work_;
  int wakes_ = 0;
};

/// The loopback port with a hook run after each frame written (board thread).
class FrameHookPort final : public ForwardingPort {
 public:
  using ForwardingPort::ForwardingPort;
  bool Write(const std::uint8_t* data, std::size_t n) override {
    const bool written = ForwardingPort::Write(data, n);
    ++frames_;
    if (hook_) hook_(frames_);
    return written;
  }
  /// Called with the number of frames written so far, after each.
  void setHook(std::function<void(int frames)> hook) { hook_ = std::move(hook); }
  int frames() const { return frames_; }
  void ResetCount() { frames_ = 0; }

 private:
  std::function<void(int)> hook_;
  int frames_ = 0;
};

struct HostedRig : LoopbackBoard {
  static constexpr std::chrono::milliseconds kDeadline{20000};

  explicit HostedRig(Threading threading = Threading::kBoardThread)
      : host(window, link, &hold, threading, [this](std::function<void()> work) { windowQueue.Post(std::move(work)); }) {
    host.setOwnTicks(false);
    host.setIdleListener([this] { windowQueue.Wake(); });
  }
  ~HostedRig() { host.Shutdown(); }

  /// Start-up, as the panel's window starts it, until it has run.
  void Start() {
    host.Start(ReadShownControls(window, [this](ControlId id) { return static_cast<int>(window.Entries(id).size()); }));
    Idle();
  }
  /// Start, one tick, Clear; then forgets the traffic.
  void Settle() {
    Start();
    Poll();
    Click(control::kClearButton);
    events.clear();
    recorder.Clear();
  }
  /// Runs the window's side until the board thread has nothing left to do.
  void Idle() {
    if (!windowQueue.RunUntil([this] { return !host.Busy(); }, kDeadline)) ADD_FAILURE() << "the board thread never became idle";
  }

  // The user's intents, as the windows give them; each returns once it ran.
  void Poll() {
    host.Post("", [](PanelEngine& engine) { engine.PollingCycle(); });
    Idle();
  }
  void Click(ControlId button) {
    host.Clicked(button);
    Idle();
  }
  void Choose(ControlId list, int index) {
    window.SelectIndex(list, index);
    host.Chose(list, index);
    Idle();
  }
  void TickBox(ControlId box, bool checked) {
    window.SetChecked(box, checked);
    host.Ticked(box, checked);
    Idle();
  }
  void Type(ControlId edit, const std::string& text) {
    window.SetText(edit, text);
    host.UserTyped(edit, text);
  }

  /// The engine's state: only while the board thread is idle.
  BoardState& state() { return EngineInternals::State(host.engine()); }

  FrameHookPort hookPort{port};
  RunHoldPort hold{hookPort};
  BoardLink link{hold, devices, recorder};
  MemorySurface window;
  WindowQueue windowQueue;
  PanelHost host;
};

}  // namespace motavik::testing
