#include "sim/loopback_port.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <utility>

namespace motavik::sim {

namespace {
const char* OpenFailureText(PortError::Kind kind) {
  switch (kind) {
    case PortError::Kind::kNotFound: return "No such file or directory";
    case PortError::Kind::kPermission: return "Permission denied";
    case PortError::Kind::kBusy: return "Device or resource busy";
    case PortError::Kind::kOther: return "Input/output error";
    case PortError::Kind::kNone: break;
  }
  return "";
}

bool Fail(PortError* error, PortError::Kind kind) {
  if (error) *error = {kind, OpenFailureText(kind)};
  return false;
}
}  // namespace

LoopbackPort::LoopbackPort(SimBoard& board, std::string path) : board_(board), path_(std::move(path)) {}

bool LoopbackPort::Open(const std::string& path, PortError* error) {
  // Closing comes before the checks, so even a failed Open ends the earlier session and drops its
  // queued replies.
  Close();
  if (!plugged_ || path != path_) return Fail(error, PortError::Kind::kNotFound);
  if (openFailure_ != PortError::Kind::kNone) return Fail(error, openFailure_);
  open_ = true;
  stale_ = false;
  ++opens_;
  if (error) *error = {};
  return true;
}

bool LoopbackPort::Configure(const PortSettings& settings) {
  if (!Usable()) return false;
  settings_ = settings;
  return true;
}

void LoopbackPort::ClearErrors() { ++clearErrors_; }

bool LoopbackPort::Write(const std::uint8_t* data, std::size_t n) {
  if (!Usable() || writeFails_) return false;
  if (log_) log_->push_back(PortEvent::Frame({data, data + n}));
  scratch_.clear();
  board_.Receive(data, n, scratch_);
  replies_.insert(replies_.end(), scratch_.begin(), scratch_.end());
  return true;
}

long LoopbackPort::Read(std::uint8_t* buf, std::size_t n) {
  if (!Usable()) return -1;
  // An empty queue gives 0; -1 is kept for a port that is not usable.
  const std::size_t got = std::min(n, replies_.size());
  std::copy_n(replies_.begin(), got, buf);
  replies_.erase(replies_.begin(), replies_.begin() + static_cast<long>(got));
  return static_cast<long>(got);
}

void LoopbackPort::Purge() {
  ++purges_;
  replies_.clear();
}

std::size_t LoopbackPort::DiscardInput() {
  const std::size_t n = replies_.size();
  replies_.clear();
  return n;
}

bool LoopbackPort::IsUsable() { return Usable(); }

void LoopbackPort::Close() {
  open_ = false;
  stale_ = false;
  replies_.clear();
}

bool LoopbackPort::IsOpen() const { return open_; }

void LoopbackPort::Unplug() {
  if (!plugged_) return;
  plugged_ = false;
  // Replug leaves this mark set, so a port held open across the unplug stays dead; Close or Open
  // clears it.
  if (open_) stale_ = true;
  replies_.clear();
  if (list_) list_->Remove(path_);
}

void LoopbackPort::Replug() {
  if (plugged_) return;
  plugged_ = true;
  if (list_) list_->Add({description_, path_});
}

void LoopbackPort::BindDeviceList(SimDeviceList* list, std::string description) {
  // The entry leaves the old list before the pointer changes; a null `list` just unbinds.
  if (list_) list_->Remove(path_);
  list_ = list;
  description_ = std::move(description);
  if (list_ && plugged_) list_->Add({description_, path_});
}

void RecordingPauser::PauseFrom(Moment from, int ms) {
  pauses_.push_back(ms);
  if (log_) log_->push_back(PortEvent::Pause(ms));
  // With now_ at 10 ms, `from` at 12 ms and `ms` 5, the end is 17 ms: the board advances 7 ms,
  // while 5 is recorded.
  const Moment end = std::max(from, now_) + std::chrono::milliseconds(std::max(ms, 0));
  if (board_ && end > now_) board_->Advance(std::chrono::duration<double>(end - now_).count());
  now_ = end;
}

long RecordingPauser::totalMs() const {
  return std::accumulate(pauses_.begin(), pauses_.end(), 0L);
}

}  // namespace motavik::sim
