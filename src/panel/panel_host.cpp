#include "panel/panel_host.h"

#include <algorithm>
#include <array>
#include <utility>

#include "panel/controls.h"

namespace motavik {
namespace {

constexpr std::array kSequenceActions = {
    Action::kLoadDefault,   Action::kLoadSettings, Action::kClear, Action::kUpdateIcToGui,
    Action::kSingleCapture, Action::kReadId,       Action::kTest,  Action::kUpdateGuiToIc,
    Action::kWriteNvm,      Action::kStartTuning,
};

}  // namespace

bool StartsBoardSequence(Action action) {
  return std::find(kSequenceActions.begin(), kSequenceActions.end(), action) != kSequenceActions.end();
}

std::string SequenceOf(ControlId button) {
  const Control* c = FindControl(button);
  if (!c || !StartsBoardSequence(c->action)) return {};
  std::string name(c->startText);
  std::replace(name.begin(), name.end(), '\n', ' ');  // a caption on two lines
  return name;
}

EngineFacts ReadEngineFacts(const PanelEngine& engine) {
  EngineFacts facts;
  for (const Control& row : AllControls()) {
    if (row.id.dialog != kMainWindow) continue;
    for (int k = 0; k < row.count; ++k) {
      const ControlId id{row.id.dialog, row.id.control + k};
      if (const std::optional<Rgb> colour = engine.ControlColour(id)) facts.colours[id] = *colour;
      if (engine.Reported(id)) facts.reported.insert(id);
    }
  }
  facts.runBitSet = engine.RunBitSet();
  facts.runBitLastSent = engine.RunBitLastSent();
  facts.boardAccepted = engine.BoardAccepted();
  facts.fileFolder = engine.fileFolder();
  return facts;
}

// ==== The STOP gate ===================================================================

// In front of the link's observer (it forwards everything) and its gate: it
// knows whether the transfer about to run is a send, so a STOP goes out
// between two frames, never between a request and its reply.
class PanelHost::StopGate final : public LinkObserver, public TransferGate {
 public:
  StopGate(PanelHost& host, LinkObserver* inner, TransferGate* outer) : host_(host), inner_(inner), outer_(outer) {}

  void TransferStarted(TransferKind kind) override {
    nextKind_ = kind;
    if (kind == TransferKind::kSend) ++host_.framesSent_;
    if (inner_) inner_->TransferStarted(kind);
  }
  void Sent(std::span<const std::uint8_t> bytes) override {
    if (inner_) inner_->Sent(bytes);
  }
  void Received(std::span<const std::uint8_t> bytes, std::size_t received) override {
    if (inner_) inner_->Received(bytes, received);
  }
  void TransferEnded(TransferKind kind, TransferResult result) override {
    if (inner_) inner_->TransferEnded(kind, result);
  }
  void LinkChecked(LinkVerdict verdict) override {
    if (inner_) inner_->LinkChecked(verdict);
  }

  bool MayTransfer() override {
    if (closed_) return false;
    if (outer_ && !outer_->MayTransfer()) return false;
    if (nextKind_ == TransferKind::kSend && !cutting_ && host_.stopRequested_.exchange(false)) {
      cutting_ = true;
      host_.CutIn();
      cutting_ = false;
    }
    return !closed_;
  }

  /// Holds back every transfer from now on.
  void Close() { closed_ = true; }

 private:
  PanelHost& host_;
  LinkObserver* inner_;
  TransferGate* outer_;
  TransferKind nextKind_ = TransferKind::kSend;
  bool cutting_ = false;
  bool closed_ = false;
};

/// A question open on the window thread. The window's side holds it by
/// itself, so a host gone meanwhile is never reached from there.
struct PanelHost::RoundTrip {
  std::mutex mutex;
  std::condition_variable changed;
  bool answering = false;  // the window runs the question now
  bool answered = false;
  bool abandoned = false;  // the board thread stopped waiting: the window must not ask

  void Wake() {
    const std::lock_guard lock(mutex);
    changed.notify_all();
  }
};

// ==== Construction ====================================================================

PanelHost::PanelHost(ControlSurface& window, BoardLink& link, RunHoldPort* hold, Threading threading,
                     ToWindow toWindow, TransferGate* outerGate)
    : window_(window),
      link_(link),
      hold_(hold),
      threading_(threading),
      toWindow_(std::move(toWindow)),
      mirror_([this](SurfaceBatch batch) {
                const bool withFacts = batch.view.has_value();
                SendBatch(std::move(batch), withFacts);
              },
              [this](const std::function<void(ControlSurface&)>& ask) { AskOnWindow(ask); }),
      engine_(threading == Threading::kInline ? window : static_cast<ControlSurface&>(mirror_), link) {
  gate_ = std::make_unique<StopGate>(*this, link_.observer(), outerGate);
  link_.setObserver(gate_.get());
  link_.setTransferGate(gate_.get());
  // The tick's re-read of a board found again is a sequence of its own.
  engine_.setResyncListener([this] {
    sequence_ = std::string(kResyncSequence);
    framesSent_ = 0;
    if (threading_ == Threading::kBoardThread) SendBatch({}, false);
  });
}

PanelHost::~PanelHost() {
  Shutdown();
  link_.setTransferGate(nullptr);
}

ControlSurface& PanelHost::engineSurface() {
  return threading_ == Threading::kInline ? window_ : static_cast<ControlSurface&>(mirror_);
}

void PanelHost::setNoticeListener(std::function<void(const PanelNotice&)> listener) {
  noticeListener_ = std::move(listener);
  if (threading_ == Threading::kInline) {
    engine_.setNoticeListener(noticeListener_);
    return;
  }
  engine_.setNoticeListener([this](const PanelNotice& notice) {
    Tell([this, notice] {
      if (noticeListener_) noticeListener_(notice);
    });
  });
}

void PanelHost::setAcquisitionListener(std::function<void(const ReadbackRecord&)> listener) {
  acquisitionListener_ = std::move(listener);
  if (threading_ == Threading::kInline) {
    engine_.setAcquisitionListener(acquisitionListener_);
    return;
  }
  engine_.setAcquisitionListener([this](const ReadbackRecord& record) {
    Tell([this, record] {
      if (acquisitionListener_) acquisitionListener_(record);
    });
  });
}

void PanelHost::Tell(std::function<void()> work) {
  if (threading_ == Threading::kInline) {
    work();
    return;
  }
  toWindow_(std::move(work));
}

// ==== Window thread ===================================================================

void PanelHost::Start(ShownControls shown) {
  const Job startUp = [](PanelEngine& engine) {
    engine.DataExchange();  // the framework's own first exchange, which does nothing
    engine.Initialise();
  };
  if (threading_ == Threading::kInline) {
    RunJob("", startUp);
    return;
  }
  mirror_.Load(std::move(shown));
  Enqueue("", startUp, false);
  thread_ = std::thread([this] { Loop(); });
}

void PanelHost::Post(std::string sequence, Job job) {
  if (threading_ == Threading::kInline) {
    RunJob(sequence, job);
    return;
  }
  Enqueue(std::move(sequence), std::move(job), false);
}

void PanelHost::Clicked(ControlId button) {
  Post(SequenceOf(button), [button](PanelEngine& engine) { engine.OnClick(button); });
}

void PanelHost::Chose(ControlId list, int index) {
  UserSelected(list, index);
  Post("", [list](PanelEngine& engine) { engine.OnSelectionChange(list); });
}

void PanelHost::Ticked(ControlId box, bool checked) {
  UserChecked(box, checked);
  Post("", [box](PanelEngine& engine) { engine.OnCheckBoxClick(box); });
}

void PanelHost::Enqueue(std::string sequence, Job job, bool first) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return;
    Queued queued{std::move(sequence), std::move(job)};
    if (first)
      queue_.push_front(std::move(queued));
    else
      queue_.push_back(std::move(queued));
  }
  wake_.notify_all();
}

void PanelHost::UserSelected(ControlId list, int index) {
  if (threading_ == Threading::kInline) return;  // the engine reads the window itself
  Enqueue("", [this, list, index](PanelEngine&) { mirror_.UserSelected(list, index); }, false);
}

void PanelHost::UserChecked(ControlId box, bool checked) {
  if (threading_ == Threading::kInline) return;
  Enqueue("", [this, box, checked](PanelEngine&) { mirror_.UserChecked(box, checked); }, false);
}

void PanelHost::UserTyped(ControlId edit, std::string text) {
  if (threading_ == Threading::kInline) return;
  Enqueue("", [this, edit, text = std::move(text)](PanelEngine&) mutable { mirror_.UserTyped(edit, std::move(text)); },
          false);
}

void PanelHost::UserShowedWindow(int dialog, bool visible) {
  if (threading_ == Threading::kInline) return;
  Enqueue("", [this, dialog, visible](PanelEngine&) { mirror_.UserShowedWindow(dialog, visible); }, false);
}

void PanelHost::RequestStop() {
  if (threading_ == Threading::kInline) {
    if (inlineRunning_) {
      stopRequested_ = true;  // the next frame of the sequence that runs
      return;
    }
    TellStop(engine_.StopMotor());
    return;
  }
  stopRequested_ = true;
  {
    const std::lock_guard lock(mutex_);
    if (asking_) asking_->Wake();  // a question is open: the STOP goes out now
  }
  // Nothing to cut into: it is the next intent.
  Enqueue("", [this](PanelEngine& engine) {
    if (stopRequested_.exchange(false)) TellStop(engine.StopMotor());
  }, true);
}

bool PanelHost::StopAndWait() {
  std::unique_lock lock(mutex_);
  const int before = stopsTold_;
  lock.unlock();
  RequestStop();
  lock.lock();
  if (!stopTold_.wait_for(lock, kStopWait, [&] { return stopsTold_ != before; })) return false;
  return lastStopSent_;
}

void PanelHost::Tick() {
  if (threading_ == Threading::kInline) RunJob("", [](PanelEngine& engine) { engine.PollingCycle(); });
}

void PanelHost::RequestShutdown() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    if (asking_) asking_->Wake();
  }
  wake_.notify_all();
}

void PanelHost::Shutdown() {
  RequestShutdown();
  if (thread_.joinable()) thread_.join();
}

const EngineFacts& PanelHost::facts() {
  if (threading_ == Threading::kInline) windowFacts_ = ReadEngineFacts(engine_);
  return windowFacts_;
}

bool PanelHost::Busy() const {
  const std::lock_guard lock(mutex_);
  return running_ || !queue_.empty();
}

bool PanelHost::WaitIdle(std::chrono::milliseconds deadline) {
  if (threading_ == Threading::kInline) return true;
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, deadline, [this] { return (!running_ && queue_.empty()) || stopping_; });
}

// ==== Board thread ====================================================================

void PanelHost::Loop() {
  TickSchedule ticks(TickSchedule::Clock::now(), kPollingPeriod);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!queue_.empty()) {
      Queued next = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      lock.unlock();
      RunJob(next.sequence, next.job);
      lock.lock();
      running_ = false;
      if (queue_.empty()) TellIdle(lock);
      continue;
    }
    if (ownTicks_ && ticks.Due(TickSchedule::Clock::now())) {
      running_ = true;
      lock.unlock();
      RunJob("", [](PanelEngine& engine) { engine.PollingCycle(); });
      lock.lock();
      running_ = false;
      ticks.Ran(TickSchedule::Clock::now());
      if (queue_.empty()) TellIdle(lock);
      continue;
    }
    if (ownTicks_)
      wake_.wait_until(lock, ticks.due());
    else
      wake_.wait(lock);
  }
  idle_.notify_all();
}

void PanelHost::TellIdle(std::unique_lock<std::mutex>& lock) {
  idle_.notify_all();
  lock.unlock();
  // The window looks again at what waits for the board thread to be idle.
  toWindow_([this] {
    if (drawnListener_) drawnListener_();
  });
  if (idleListener_) idleListener_();
  lock.lock();
}

void PanelHost::RunJob(const std::string& sequence, const Job& job) {
  const bool wasRunning = std::exchange(inlineRunning_, true);
  sequence_ = sequence;
  framesSent_ = 0;
  const bool threaded = threading_ == Threading::kBoardThread;
  if (threaded && !sequence.empty()) SendBatch({}, false);  // the window shows it running
  job(engine_);
  if (hold_ && hold_->held()) {
    const bool sent = hold_->runRegisterSentHeld();
    hold_->Hold(false);
    engine_.AfterRunHeld(sent);
  }
  if (!sequence_.empty()) framesLastTime_[sequence_] = framesSent_;
  sequence_.clear();
  if (threaded) {
    mirror_.Flush();
    SendBatch({}, true);
  }
  inlineRunning_ = wasRunning;
}

SequenceProgress PanelHost::Progress() const {
  SequenceProgress progress;
  progress.sequence = sequence_;
  progress.step = framesSent_;
  if (const auto it = framesLastTime_.find(sequence_); it != framesLastTime_.end()) progress.steps = it->second;
  return progress;
}

void PanelHost::SendBatch(SurfaceBatch batch, bool withFacts) {
  std::optional<EngineFacts> facts;
  if (withFacts) facts = ReadEngineFacts(engine_);
  toWindow_([this, batch = std::move(batch), facts = std::move(facts), progress = Progress()]() mutable {
    ApplyBatch(batch, window_);
    if (facts) windowFacts_ = std::move(*facts);
    windowProgress_ = std::move(progress);
    if (drawnListener_) drawnListener_();
  });
}

void PanelHost::CutIn() {
  if (hold_) hold_->Hold(true);
  TellStop(engine_.CutInStop());
}

void PanelHost::TellStop(bool sent) {
  {
    const std::lock_guard lock(mutex_);
    ++stopsTold_;
    lastStopSent_ = sent;
  }
  stopTold_.notify_all();
  Tell([this, sent] {
    if (stopListener_) stopListener_(sent);
  });
}

// The engine waits for the answer; a STOP meanwhile goes out at once, and a
// shutdown answers for the user (nothing is sent after it).
void PanelHost::AskOnWindow(const std::function<void(ControlSurface&)>& ask) {
  auto trip = std::make_shared<RoundTrip>();
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
      gate_->Close();
      return;  // the cancel answer
    }
    asking_ = trip;
  }
  ControlSurface& window = window_;
  toWindow_([trip, &ask, &window] {
    {
      const std::lock_guard lock(trip->mutex);
      if (trip->abandoned) return;
      trip->answering = true;
    }
    ask(window);
    const std::lock_guard lock(trip->mutex);
    trip->answered = true;
    trip->changed.notify_all();
  });
  std::unique_lock lock(trip->mutex);
  while (!trip->answered) {
    if (!trip->answering && stopping_) {
      trip->abandoned = true;
      gate_->Close();
      break;
    }
    if (stopRequested_.exchange(false)) {
      lock.unlock();
      CutIn();
      lock.lock();
      continue;
    }
    trip->changed.wait(lock);
  }
  // An answer given as the panel quits is no go-ahead.
  if (stopping_) gate_->Close();
  lock.unlock();
  const std::lock_guard hostLock(mutex_);
  asking_.reset();
}

}  // namespace motavik
