#include "board_session.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "board/fixed_port_device_list.h"
#include "board/link_diagnosis.h"
#include "board/pauser.h"
#include "model/register_model.h"
#include "stop_signals.h"

#include "board/system_devices.h"
#ifdef _WIN32
#include "board/com_port_list.h"
#include "board/win32_byte_port.h"
#elif defined(MOTAVIK_WITH_SERIAL_PORT)
#include "transport/serial_byte_port.h"
#endif

namespace motavik::cli {

namespace {

// Watches the link for the command line and gates it: counts the transfers
// that did not end kOk, and holds back the rest of a sequence (its transfers
// and its pauses) once a read got no byte at all, or once a stop was asked
// for in a sequence that may stop.
class SequenceGuard final : public LinkObserver, public TransferGate, public Pauser {
 public:
  void TransferStarted(TransferKind kind) override {
    if (kind == TransferKind::kReceive) received_ = 0;
  }
  void Received(std::span<const std::uint8_t>, std::size_t received) override { received_ = received; }
  void TransferEnded(TransferKind kind, TransferResult result) override {
    if (result == TransferResult::kOk) return;
    failures_.push_back(result);
    if (kind == TransferKind::kReceive && result == TransferResult::kShortReply && received_ == 0) silent_ = true;
  }

  bool MayTransfer() override {
    if (silent_) return false;
    return onStop_ != BoardSession::OnStop::kHoldBack || !StopRequested();
  }
  Moment Now() const override { return sleeper_.Now(); }
  void PauseFrom(Moment from, int ms) override {
    if (MayTransfer()) sleeper_.PauseFrom(from, ms);
  }

  void Begin(BoardSession::OnStop onStop) {
    silent_ = false;
    onStop_ = onStop;
    NoteWriting(onStop == BoardSession::OnStop::kRunToEnd);
  }
  const std::vector<TransferResult>& Failures() const { return failures_; }

 private:
  SleepingPauser sleeper_;
  std::vector<TransferResult> failures_;
  std::size_t received_ = 0;
  bool silent_ = false;
  BoardSession::OnStop onStop_ = BoardSession::OnStop::kHoldBack;
};

// What failed, and what to do about it, as the panel explains it too.
void PrintLinkFailure(const BoardLink& link) {
  const LinkDiagnosis d = DiagnoseLink(link);
  std::fprintf(stderr, "q7215ctl: %s\n", d.summary.c_str());
  if (!d.hint.empty()) std::fprintf(stderr, "hint: %s\n", d.hint.c_str());
}

template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
  return ec == std::errc{} && end == digits.data() + digits.size();
}

}  // namespace

std::string PortPathOf(const std::string& given) {
#ifdef _WIN32
  return WindowsPortPathOf(given);
#else
  const bool explicitPath = given.starts_with('/') || given.starts_with("./") || given.starts_with("../");
  if (explicitPath || given.empty()) return given;
  if (::access(given.c_str(), F_OK) == 0) return "./" + given;
  return "/dev/" + given;
#endif
}

std::unique_ptr<DeviceList> MakeDeviceList(const GlobalOptions& global) {
  if (!global.port.empty()) return std::make_unique<FixedPortDeviceList>(PortPathOf(global.port));
  return MakeSystemDeviceList();
}

struct BoardSession::Parts {
  std::unique_ptr<BytePort> port;
  std::unique_ptr<DeviceList> devices;
  SequenceGuard guard;
  std::unique_ptr<BoardLink> link;
};

BoardSession::BoardSession() : parts_(std::make_unique<Parts>()) {}
BoardSession::~BoardSession() = default;

bool BoardSession::Open(const GlobalOptions& global) {
#ifdef _WIN32
  parts_->port = std::make_unique<Win32BytePort>();
#elif defined(MOTAVIK_WITH_SERIAL_PORT)
  EnsureCoreApplication("q7215ctl");
  parts_->port = std::make_unique<SerialBytePort>();
#else
  std::fprintf(stderr, "q7215ctl: this build has no serial port support (it needs Qt SerialPort)\n");
  return false;
#endif
  parts_->devices = MakeDeviceList(global);
  if (!parts_->devices) return false;
  parts_->link = std::make_unique<BoardLink>(*parts_->port, *parts_->devices, parts_->guard, &parts_->guard);
  BoardLink& l = *parts_->link;
  l.setTransferGate(&parts_->guard);
  const auto failed = [&l] {
    if (!StopRequested()) PrintLinkFailure(l);
    return false;
  };
  l.setPortHandle(l.OpenLink());
  if (!l.IsPortHandleOpen()) return failed();
  l.setPortHandle(l.CheckLink(l.portHandle()));
  if (!l.IsPortHandleOpen()) return failed();
  if (!l.repliesChecked()) {
    std::fprintf(stderr,
                 "q7215ctl: the board on %s identified itself, but its replies do not carry the tags and checksum "
                 "this program checks; its replies are taken unchecked\n",
                 l.portPath().c_str());
  }
  return true;
}

std::size_t BoardSession::BeginSequence(OnStop onStop) {
  parts_->guard.Begin(onStop);
  return TransferFailures();
}

BoardLink& BoardSession::link() { return *parts_->link; }

const std::string& BoardSession::portPath() const { return parts_->link->portPath(); }

std::size_t BoardSession::TransferFailures() const { return parts_->guard.Failures().size(); }

std::span<const TransferResult> BoardSession::FailuresSince(std::size_t failuresBefore) const {
  return std::span<const TransferResult>(parts_->guard.Failures()).subspan(failuresBefore);
}

bool ParseAddress(const std::string& text, unsigned& address) {
  return ParseNumber(text, address) && address <= 255;
}

bool ParseValue(const std::string& text, std::uint32_t& value) { return ParseNumber(text, value); }

}  // namespace motavik::cli
