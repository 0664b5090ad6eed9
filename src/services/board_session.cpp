#include "services/board_session.h"

#include <algorithm>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "board/fixed_port_device_list.h"
#include "board/link_diagnosis.h"
#include "board/pauser.h"
#include "model/register_model.h"

#include "board/system_devices.h"
#ifdef _WIN32
#include "board/com_port_list.h"
#endif

namespace motavik::services {

namespace {

// Watches the link for a board job and gates it: counts the transfers
// that did not end kOk, and holds back the rest of a sequence (its transfers
// and its pauses) once a read got no byte at all, or once a stop was asked
// for in a sequence that may stop.
class SequenceGuard final : public LinkObserver, public PausingGate {
 public:
  SequenceGuard(const StopSource* stop, Pauser& pauser) : PausingGate(pauser), stop_(stop) {}

  void TransferStarted(TransferKind kind) override {
    if (kind == TransferKind::kReceive) received_ = 0;
  }
  void Received(std::span<const std::uint8_t>, std::size_t received) override { received_ = received; }
  void TransferEnded(TransferKind kind, TransferResult result) override {
    if (result == TransferResult::kOk) return;
    failures_.push_back(result);
    // Only a read that ended short with no byte at all counts as silence: 0 of 13 bytes closes the
    // gate, while 5 of 13 is a failure that lets the sequence go on.
    if (kind == TransferKind::kReceive && result == TransferResult::kShortReply && received_ == 0) silent_ = true;
  }

  // A reply read again: its failure was not the read's.
  void ReadAgain() override {
    if (!failures_.empty()) failures_.pop_back();
  }

  bool MayTransfer() override {
    if (silent_) return false;
    return onStop_ != BoardSession::OnStop::kHoldBack || !StopRequested();
  }
  bool StopRequested() const { return stop_ && stop_->StopRequested(); }

  void Begin(BoardSession::OnStop onStop) {
    silent_ = false;
    onStop_ = onStop;
    if (stop_) stop_->NoteWriting(onStop == BoardSession::OnStop::kRunToEnd);
  }
  const std::vector<TransferResult>& Failures() const { return failures_; }
  bool Silent() const { return silent_; }

 private:
  const StopSource* stop_;
  std::vector<TransferResult> failures_;
  std::size_t received_ = 0;
  bool silent_ = false;
  // Holds until the first Begin, so the transfers Open makes can be held back by a stop request.
  BoardSession::OnStop onStop_ = BoardSession::OnStop::kHoldBack;
};

// What failed, and what to do about it, as the panel explains it too.
Notice LinkFailure(const BoardLink& link) {
  const LinkDiagnosis d = DiagnoseLink(link);
  // The open error is consulted only when the last open failed; a port that opened but led to no
  // board is told as kNoBoard.
  const bool busy = link.lastOpenOutcome() == OpenOutcome::kOpenFailed &&
                    link.lastOpenError().kind == PortError::Kind::kBusy;
  return {busy ? Problem::kBusy : Problem::kNoBoard, d.summary, d.hint, 0};
}

/// How a failed transfer is told, counted with the others that ended alike.
struct FailureKind {
  std::vector<TransferResult> results;
  const char* one;
  const char* many;
  std::size_t TransferCounts::*count;
};

const FailureKind kFailureKinds[] = {
    {{TransferResult::kShortReply}, "reply missing or cut short", "replies missing or cut short", &TransferCounts::missing},
    {{TransferResult::kBadReply}, "reply damaged (it failed the reply check)", "replies damaged (they failed the reply check)",
     &TransferCounts::damaged},
    {{TransferResult::kNoPort, TransferResult::kWriteFailed, TransferResult::kReadFailed},
     "transfer failed on the port", "transfers failed on the port", &TransferCounts::failed},
    {{TransferResult::kHeldBack}, "transfer skipped after a read got no answer",
     "transfers skipped after a read got no answer", &TransferCounts::skipped},
};

}  // namespace

std::string PortPathOf(const std::string& given) {
#ifdef _WIN32
  return WindowsPortPathOf(given);
#else
  const bool explicitPath = given.starts_with('/') || given.starts_with("./") || given.starts_with("../");
  if (explicitPath || given.empty()) return given;
  // Tests existence only, not access rights. With a file ttyUSB0 in the current folder the result
  // is "./ttyUSB0", else "/dev/ttyUSB0"; both count as explicit paths, so a second pass leaves
  // them unchanged.
  if (::access(given.c_str(), F_OK) == 0) return "./" + given;
  return "/dev/" + given;
#endif
}

std::string EmptyPortVariableText() {
  return "$" + std::string(kPortVariable) + " is empty: it " + std::string(kEmptyPortName) +
         " (unset it to find the board by its USB bridge)";
}

std::unique_ptr<DeviceList> MakeDeviceList(const std::optional<std::string>& port) {
  if (!port) return MakeSystemDeviceList();
  if (port->empty()) return nullptr;
  return std::make_unique<FixedPortDeviceList>(PortPathOf(*port));
}

struct BoardSession::Parts {
  Parts(const StopSource* stop, Pauser* pauser) : guard(stop, pauser ? *pauser : sleeper) {}
  std::unique_ptr<BytePort> port;
  std::unique_ptr<DeviceList> devices;
  SleepingPauser sleeper;  // unless the owner hands in a pauser
  SequenceGuard guard;
  std::unique_ptr<BoardLink> link;
};

BoardSession::BoardSession(Notices& notices, const StopSource* stop, Pauser* pauser)
    : notices_(notices), stop_(stop), parts_(std::make_unique<Parts>(stop, pauser)) {}
BoardSession::~BoardSession() = default;

bool BoardSession::StopRequested() const { return stop_ && stop_->StopRequested(); }

BytePort& BoardSession::port() { return *parts_->port; }

bool BoardSession::Open(std::unique_ptr<BytePort> port, std::unique_ptr<DeviceList> devices) {
  parts_->port = std::move(port);
  parts_->devices = std::move(devices);
  if (!parts_->devices) {
    notices_.Tell({Problem::kBadValue, "the port " + std::string(kEmptyPortName), {}, 0});
    return false;
  }
  if (!parts_->port) return false;
  parts_->link = std::make_unique<BoardLink>(*parts_->port, *parts_->devices, parts_->guard, &parts_->guard);
  BoardLink& l = *parts_->link;
  l.setTransferGate(&parts_->guard);
  const auto failed = [this, &l] {
    if (!StopRequested()) notices_.Tell(LinkFailure(l));
    return false;
  };
  l.setPortHandle(l.OpenLink());
  if (!l.IsPortHandleOpen()) return failed();
  l.setPortHandle(l.CheckLink(l.portHandle()));
  if (!l.IsPortHandleOpen()) return failed();
  return true;
}

bool BoardSession::SequenceRanCleanly(std::size_t failuresBefore, const char* what) {
  const std::span<const TransferResult> failed = FailuresSince(failuresBefore);
  if (failed.empty()) return true;
  std::string counts;
  TransferCounts tally;
  for (const FailureKind& kind : kFailureKinds) {
    const auto n = static_cast<std::size_t>(std::count_if(failed.begin(), failed.end(), [&](TransferResult r) {
      return std::find(kind.results.begin(), kind.results.end(), r) != kind.results.end();
    }));
    tally.*kind.count = n;
    if (n == 0) continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? kind.one : kind.many);
  }
  notices_.Tell({Problem::kLink, std::string(what) + " on " + portPath() + " failed: " + counts, {}, 0, what, tally});
  return false;
}

std::size_t BoardSession::BeginSequence(OnStop onStop) {
  parts_->guard.Begin(onStop);
  return TransferFailures();
}

bool BoardSession::SequenceFellSilent() const { return parts_->guard.Silent(); }

BoardLink& BoardSession::link() { return *parts_->link; }

const std::string& BoardSession::portPath() const { return parts_->link->portPath(); }

std::size_t BoardSession::TransferFailures() const { return parts_->guard.Failures().size(); }

// The span looks into the guard's growing list, so use it before the next transfer, which may move
// the storage. The count must come from TransferFailures of this session, or it could lie past the
// end.
std::span<const TransferResult> BoardSession::FailuresSince(std::size_t failuresBefore) const {
  return std::span<const TransferResult>(parts_->guard.Failures()).subspan(failuresBefore);
}

}  // namespace motavik::services
