#include "board/board_link.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/register_model.h"

namespace motavik {

namespace {

// Room for one 13-byte frame; replies are read into the same buffer.
constexpr std::size_t kRegisterBufferSize = 20;

struct SearchFailure {
  OpenOutcome outcome;
  PortError::Kind kind;
  std::string_view message;  // kBridgeToken stands for the bridge's description
};

constexpr std::string_view kBridgeToken = "{bridge}";

bool RegisterReplyIntact(const std::uint8_t* reply) {
  return ReplyIntact(std::span<const std::uint8_t, kFrameSize>(reply, kFrameSize));
}

bool BlockReplyBytesIntact(const std::uint8_t* reply) {
  return BlockReplyIntact(std::span<const std::uint8_t, kBlockReplySize>(reply, kBlockReplySize));
}

// What the user is told when the search ends before a port could be opened.
constexpr std::array<SearchFailure, 4> kSearchFailures{{
    {OpenOutcome::kListFailed, PortError::Kind::kOther, "the list of USB serial devices cannot be read"},
    {OpenOutcome::kQueryFailed, PortError::Kind::kOther, "a USB serial device cannot be queried"},
    {OpenOutcome::kNoBridge, PortError::Kind::kNotFound, "no USB bridge described \"{bridge}\" is attached"},
    {OpenOutcome::kNoPortPath, PortError::Kind::kNotFound, "the board's USB bridge has no serial port"},
}};

}  // namespace

BoardLink::BoardLink(BytePort& port, DeviceList& devices, Pauser& pauser, LinkObserver* observer)
    : port_(port), devices_(devices), pauser_(pauser), observer_(observer) {}

// ---- Finding and opening the port -----------------------------------------

PortHandle BoardLink::EndSearch(OpenOutcome outcome) {
  lastOutcome_ = outcome;
  for (const SearchFailure& f : kSearchFailures) {
    if (f.outcome != outcome) continue;
    std::string message(f.message);
    if (const auto at = message.find(kBridgeToken); at != std::string::npos)
      message.replace(at, kBridgeToken.size(), kBridgeDescription);
    lastOpenError_ = PortError{f.kind, std::move(message)};
  }
  openedPort_ = kClosedHandle;
  return kClosedHandle;
}

PortHandle BoardLink::OpenLink() {
  // 1-2: hand back the port opened last while its device is still there. A
  // port that went away is closed here, so its file descriptor is not leaked
  // and the next Open starts clean.
  if (openedPort_ != kClosedHandle) {
    if (port_.IsUsable()) {
      lastOutcome_ = OpenOutcome::kReused;
      return openedPort_;
    }
    port_.Close();
    openedPort_ = kClosedHandle;
  }

  // 3: build the device list afresh.
  unsigned count = 0;
  if (!devices_.CreateList(count)) return EndSearch(OpenOutcome::kListFailed);

  // 4-5: from the highest index down; the first failed query ends the search.
  bool found = false;
  unsigned index = count;
  std::string description;
  while (index > 0) {
    --index;
    if (!devices_.Description(index, description)) return EndSearch(OpenOutcome::kQueryFailed);
    if (description == kBridgeDescription) {
      found = true;
      break;
    }
  }
  if (!found) return EndSearch(OpenOutcome::kNoBridge);

  // 6-7: the bridge's serial port.
  std::string path;
  if (!devices_.PortPath(index, path)) return EndSearch(OpenOutcome::kNoPortPath);

  // 8: open it exclusively; remember why it failed for the user.
  portPath_ = path;
  PortError error;
  if (!port_.Open(path, &error)) {
    lastOpenError_ = error;
    if (lastOpenError_.kind == PortError::Kind::kNone) lastOpenError_.kind = PortError::Kind::kOther;
    return EndSearch(OpenOutcome::kOpenFailed);
  }
  lastOpenError_ = PortError{};
  openedPort_ = nextHandle_++;
  latencyTimerMs_ = devices_.LatencyTimerMs(path);
  listedBridgeFrame_ = devices_.BridgeFrame(path).value_or(std::chrono::microseconds(0));

  // 9-12: line settings, queues and time-outs; a setting that cannot be
  // applied is not an error (the board may still answer). Both queues purged.
  (void)port_.Configure(settings_);
  port_.Purge();

  lastOutcome_ = OpenOutcome::kOpened;
  // Another port may lead to another board: learn its block replies afresh.
  blockCheck_ = BlockCheck::kLearning;
  blockRepliesWithoutChecksum_ = 0;
  return openedPort_;
}

PortHandle BoardLink::CheckLink(PortHandle h) {
  // A reply that fails its check, or stops short, is a failed read, not
  // another device: read again, up to kIdAttempts reads. Only a reply that passes tells who is
  // there. A board whose replies follow another layout fails every check
  // with the same bytes, decoding to BoardId: two such replies alike say so.
  RegisterRead id;
  std::array<std::uint8_t, kFrameSize> lastBad{};
  bool otherLayout = false;
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    std::array<std::uint8_t, kFrameSize> reply{};
    id = ReadWith(FrameCommand::kRead, address::kBoardId, Checking::kAlways, &reply);
    // A reply cut short is a failed read too; silence is not read again.
    const bool partly = id.result == TransferResult::kShortReply &&
                        std::any_of(reply.begin(), reply.end(), [](std::uint8_t b) { return b != 0; });
    if (partly) {
      id.value = 0;
      if (!HandleIsCurrent()) break;
      continue;
    }
    if (id.result != TransferResult::kBadReply) break;
    if (id.value == BoardId && attempt > 0 && reply == lastBad) {
      otherLayout = true;
      break;
    }
    lastBad = reply;
    if (!HandleIsCurrent()) break;
  }
  if (id.result == TransferResult::kBadReply && !otherLayout) id.value = 0;  // no answer worth a verdict
  const std::uint32_t v = id.value;
  lastIdRead_ = v;
  if (h == acceptedPort_ && v == 0) {
    // The accepted port gave no answer. While the port itself is still open
    // the board has gone silent: say so rather than leave "OKAY!" standing.
    // Before any port was accepted (no bridge at start-up) the text stays.
    portHandle_ = kClosedHandle;
    if (h != kClosedHandle) Report(LinkVerdict::kBoardError);
    return kClosedHandle;
  }
  if (h == kClosedHandle) {
    portHandle_ = kClosedHandle;
    Report(LinkVerdict::kNoCable);
    return kClosedHandle;
  }
  if (v != BoardId) {
    // The port stays open in OpenedPort; the next OpenLink hands it back.
    portHandle_ = kClosedHandle;
    Report(LinkVerdict::kBoardError);
    return kClosedHandle;
  }
  // A reply that decodes to the right identification yet fails the check is
  // no accident of the line: this board's replies follow another layout, and
  // checking them would refuse every one.
  if (id.result == TransferResult::kOk) repliesChecked_ = true;
  if (otherLayout) repliesChecked_ = false;
  Report(LinkVerdict::kOkay);
  acceptedPort_ = h;
  return h;
}

void BoardLink::Report(LinkVerdict verdict) {
  if (observer_) observer_->LinkChecked(verdict);
}

void BoardLink::ForgetPort() {
  if (openedPort_ != kClosedHandle || port_.IsOpen()) port_.Close();
  openedPort_ = kClosedHandle;
  portHandle_ = kClosedHandle;
}

void BoardLink::Reconnect() {
  portHandle_ = OpenLink();
  portHandle_ = CheckLink(portHandle_);
}

// ---- Byte transfers ---------------------------------------------------------

// A transfer may use the port only through the handle of the port that is
// open now. A closed (or stale) PortHandle fails at once without touching it.
bool BoardLink::HandleIsCurrent() const {
  return portHandle_ != kClosedHandle && portHandle_ == openedPort_ && port_.IsOpen();
}

TransferResult BoardLink::EndTransfer(TransferKind kind, TransferResult result) {
  if (observer_) observer_->TransferEnded(kind, result);
  return result;
}

bool BoardLink::HeldBack(TransferKind kind) {
  if (!gate_ || gate_->MayTransfer()) return false;
  EndTransfer(kind, TransferResult::kHeldBack);
  return true;
}

TransferResult BoardLink::SendBytes(const std::uint8_t* buf, std::size_t n) {
  if (observer_) observer_->TransferStarted(TransferKind::kSend);
  if (HeldBack(TransferKind::kSend)) return TransferResult::kHeldBack;
  if (!HandleIsCurrent()) {
    portHandle_ = kClosedHandle;
    return EndTransfer(TransferKind::kSend, TransferResult::kNoPort);
  }
  port_.ClearErrors();
  const bool written = port_.Write(buf, n);
  // A write that failed may still have put some of its bytes on the line.
  NoteHandedOver(n);
  if (!written) {
    // The port itself stays open in OpenedPort.
    portHandle_ = kClosedHandle;
    return EndTransfer(TransferKind::kSend, TransferResult::kWriteFailed);
  }
  if (observer_) observer_->Sent({buf, n});
  return EndTransfer(TransferKind::kSend, TransferResult::kOk);
}

TransferResult BoardLink::ReceiveBytes(std::uint8_t* buf, std::size_t n, std::size_t& received) {
  return Receive(buf, n, received, nullptr);
}

TransferResult BoardLink::ReceiveBlockReply(std::span<std::uint8_t, kBlockReplySize> buf, std::size_t& received) {
  const TransferResult result =
      Receive(buf.data(), buf.size(), received, repliesChecked_ ? BlockReplyBytesIntact : nullptr);
  if (result != TransferResult::kOk) {
    if (result == TransferResult::kBadReply) ++blockRepliesRefused_;
    return result;
  }
  if (!BlockReplyIntact(buf)) return result;  // an unchecked board: taken as it came
  const bool carriesChecksum = buf[kBlockReplySize - 1] == BlockChecksum(buf);
  switch (blockCheck_) {
    case BlockCheck::kLearning:
      if (carriesChecksum) {
        blockCheck_ = BlockCheck::kChecksum;
        blockRepliesWithoutChecksum_ = 0;
        return result;
      }
      // Not yet told (a damaged value of a checking board looks the same):
      // taken with its tags checked, as before any board was known.
      if (++blockRepliesWithoutChecksum_ >= kBlockLearningReplies) blockCheck_ = BlockCheck::kUnchecked;
      return result;
    case BlockCheck::kChecksum:
      if (carriesChecksum) return result;
      break;
    case BlockCheck::kUnchecked:
      return result;
  }
  ++blockRepliesRefused_;
  if (observer_) observer_->TransferEnded(TransferKind::kReceive, TransferResult::kBadReply);
  return TransferResult::kBadReply;
}

TransferResult BoardLink::Receive(std::uint8_t* buf, std::size_t n, std::size_t& receivedOut, ReplyCheck check) {
  receivedOut = 0;
  if (observer_) observer_->TransferStarted(TransferKind::kReceive);
  std::memset(buf, 0, n);
  if (HeldBack(TransferKind::kReceive)) return TransferResult::kHeldBack;
  if (!HandleIsCurrent()) {
    // Already closed: OpenedPort is left as it is.
    portHandle_ = kClosedHandle;
    return EndTransfer(TransferKind::kReceive, TransferResult::kNoPort);
  }
  const long received = promptSilence_ ? port_.ReadWithin(buf, n, ReplyWait(n)) : port_.Read(buf, n);
  if (received < 0) {
    // The device is gone: close the port so the next OpenLink searches anew.
    port_.Close();
    portHandle_ = kClosedHandle;
    openedPort_ = kClosedHandle;
    return EndTransfer(TransferKind::kReceive, TransferResult::kReadFailed);
  }
  receivedOut = static_cast<std::size_t>(received);
  // The board answers only once it has its request: the line is free.
  if (receivedOut == n) bytesInAt_ = std::min(bytesInAt_, pauser_.Now());
  // Anything arriving late belongs to no request: throw it away.
  port_.Purge();
  if (observer_) observer_->Received({buf, n}, receivedOut);
  // A silent board, where the owner says so: the sequence's other
  // transfers fail at once, and the next Reconnect tries the board again
  // (the port stays open).
  if (receivedOut == 0 && silenceEndsSequence_) portHandle_ = kClosedHandle;
  if (receivedOut < n) return EndTransfer(TransferKind::kReceive, TransferResult::kShortReply);
  if (check && !check(buf)) return EndTransfer(TransferKind::kReceive, TransferResult::kBadReply);
  return EndTransfer(TransferKind::kReceive, TransferResult::kOk);
}

// ---- When the board has the bytes ----------------------------------------------

// The port's line, behind the USB frames of a bridge the device list knows
// of when the port cannot see it (a simulated one).
LineTiming BoardLink::Line() const {
  LineTiming line = port_.Timing();
  line.handOver = std::max<Pauser::Moment>(line.handOver, listedBridgeFrame_);
  return line;
}

// The bytes of one write start out once the port had them and the USB frame
// they wait for has come (the handed moment is read after the write returned,
// so it is never early), and not before the bytes written earlier are in;
// then each takes its time on the wire.
void BoardLink::NoteHandedOver(std::size_t n) {
  const LineTiming line = Line();
  const Pauser::Moment startsBy = std::max(pauser_.Now() + line.handOver, bytesInAt_);
  bytesInAt_ = startsBy + line.perByte * static_cast<Pauser::Moment::rep>(n);
}

// Nothing here waits on the driver: its drain may return at once (a
// pseudo-terminal) or only at its next poll of the transmitter, a kernel tick
// later (a USB bridge), and neither is the moment the board has the bytes.
// What the driver reports holding, asked without waiting, can only make the
// pause start later.
void BoardLink::Pause(int ms) {
  const LineTiming line = Line();
  Pauser::Moment from = bytesInAt_;
  if (const std::size_t held = port_.QueuedOutput(); held > 0)
    from = std::max(from, pauser_.Now() + line.handOver + line.perByte * static_cast<Pauser::Moment::rep>(held));
  pauser_.PauseFrom(from, ms);
}

std::chrono::milliseconds BoardLink::ReplyWait(std::size_t n) const {
  const LineTiming line = Line();
  const int timerMs = latencyTimerMs_.value_or(kUnknownLatencyTimerMs);
  const std::chrono::nanoseconds begins = line.handOver +
                                          line.perByte * static_cast<std::int64_t>(kFrameSize + n) +
                                          kBoardTurnaround + std::chrono::milliseconds(std::max(timerMs, 0));
  const auto doubled = std::chrono::ceil<std::chrono::milliseconds>(2 * begins);
  return std::max(doubled, kLeastReplyWait);
}

// ---- Register transfers -----------------------------------------------------

TransferResult BoardLink::WriteWith(FrameCommand command, unsigned address, std::uint32_t value) {
  const BoardFrame frame = EncodeFrame(command, address, value);
  return SendBytes(frame.data(), frame.size());
}

RegisterRead BoardLink::ReadWith(FrameCommand command, unsigned address, Checking checking,
                                 std::array<std::uint8_t, kFrameSize>* replyOut) {
  std::array<std::uint8_t, kRegisterBufferSize> buf{};
  EncodeFrame(static_cast<std::uint8_t>(command), address, 0,
              std::span<std::uint8_t, kFrameSize>(buf.data(), kFrameSize));
  // The receive runs whatever the send did, and clears the buffer first, so a
  // failed or unanswered read decodes to 0 and a short one has zero nibbles.
  const TransferResult sent = SendBytes(buf.data(), kFrameSize);
  std::size_t received = 0;
  const bool checked = checking == Checking::kAlways || repliesChecked_;
  const TransferResult answered = Receive(buf.data(), kFrameSize, received, checked ? RegisterReplyIntact : nullptr);
  RegisterRead read;
  read.value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(buf.data(), kFrameSize));
  read.result = sent != TransferResult::kOk ? sent : answered;
  if (replyOut) std::copy_n(buf.begin(), kFrameSize, replyOut->begin());
  return read;
}

TransferResult BoardLink::WriteRegister(unsigned address, std::uint32_t value) {
  return WriteWith(FrameCommand::kWrite, address, value);
}

TransferResult BoardLink::WriteRegisterLive(unsigned address, std::uint32_t value) {
  return WriteWith(FrameCommand::kWriteLive, address, value);
}

RegisterRead BoardLink::TryReadRegister(unsigned address) {
  return ReadWith(FrameCommand::kRead, address);
}

RegisterRead BoardLink::TryReadRegisterLive(unsigned address) {
  return ReadWith(FrameCommand::kReadLive, address);
}

}  // namespace motavik
