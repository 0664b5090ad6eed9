#include "board/board_link.h"

#include <algorithm>
#include <array>
#include <bit>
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

// A register reply counts when it came through intact and answers its request.
bool RegisterReplyCounts(const std::uint8_t* reply, const BoardFrame& request) {
  const std::span<const std::uint8_t, kFrameSize> r(reply, kFrameSize);
  return ReplyIntact(r) && ReplyAnswers(r, request);
}

// A block reply: its header answers the request, its word bytes carry their
// tags (the last byte is the link's to judge).
bool BlockReplyCounts(const std::uint8_t* reply, const BoardFrame& request) {
  const std::span<const std::uint8_t, kBlockReplySize> r(reply, kBlockReplySize);
  return ReplyAnswers(r, request) && BlockReplyIntact(r);
}

// A reply that began like one but answers another request: a late reply of
// an earlier request, or a stale one.
bool AnswersAnotherRequest(const std::uint8_t* reply, std::size_t received, const BoardFrame& request) {
  return received >= 4 && reply[0] == kFrameSync && !ReplyAnswers(std::span<const std::uint8_t>(reply, 4), request);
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
  // Another port may lead to another board behind another bridge: learn its
  // block replies and its replies' start afresh.
  blockCheck_ = BlockCheck::kLearning;
  blockCheckDropped_ = false;
  blockCarried_ = 0;
  blockWithout_ = 0;
  blockOutcomes_ = 0;
  blockOutcomeCount_ = 0;
  longestReplyStart_ = {};
  lastRequestAnswered_ = true;
  return openedPort_;
}

PortHandle BoardLink::CheckLink(PortHandle h) {
  // Read as every register is: a damaged reply, or one that answers another
  // request, is read again; only a reply that passes tells who is there.
  const RegisterRead id = ReadWith(FrameCommand::kRead, address::kBoardId);
  const std::uint32_t v = id.ok() ? id.value : 0;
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
  return Receive(buf, n, received, nullptr, nullptr);
}

TransferResult BoardLink::ReadBlock(std::span<std::uint8_t, kBlockReplySize> buf, std::size_t& received) {
  const BoardFrame request = EncodeFrame(FrameCommand::kBlockRead, kBlockReadAddress, 0);
  const TransferResult result = Exchange(request, buf.data(), buf.size(), received, BlockReplyCounts);
  if (result == TransferResult::kBadReply) ++blockRepliesRefused_;
  return result;
}

// The last byte of a block reply whose header and tags are right.
TransferResult BoardLink::JudgeBlockLastByte(std::span<const std::uint8_t, kBlockReplySize> buf) {
  const bool carries = buf[kBlockReplySize - 1] == BlockChecksum(buf);
  if (blockCheck_ == BlockCheck::kChecksum) {
    NoteBlockOutcome(!carries);
    if (carries) return TransferResult::kOk;
    const int refused = std::popcount(blockOutcomes_);
    if (refused < kBlockCheckDropAt) return TransferResult::kBadReply;
    // Most replies with right tags fail it: the board does not send it, the
    // check was learnt from chance matches. Back to the tags.
    blockCheck_ = BlockCheck::kUnchecked;
    blockCheckDropped_ = true;
    return TransferResult::kOk;
  }
  if (blockCheckDropped_) return TransferResult::kOk;
  // Learning: only varied blocks that are not all zero tell, in a row.
  std::array<std::uint16_t, kBlockWordCount> words{};
  DecodeBlock(buf, words);
  if (carries) {
    const bool zero = std::all_of(words.begin(), words.end(), [](std::uint16_t w) { return w == 0; });
    if (!zero && (blockCarried_ == 0 || words != blockLastWords_)) {
      ++blockCarried_;
      blockLastWords_ = words;
    }
    if (blockCarried_ >= kBlockLearningReplies) {
      blockCheck_ = BlockCheck::kChecksum;
      blockOutcomes_ = 0;
      blockOutcomeCount_ = 0;
    }
  } else {
    blockCarried_ = 0;
    if (++blockWithout_ >= kBlockLearningReplies) blockCheck_ = BlockCheck::kUnchecked;
  }
  return TransferResult::kOk;
}

void BoardLink::NoteBlockOutcome(bool refused) {
  blockOutcomes_ = ((blockOutcomes_ << 1) | (refused ? 1u : 0u)) & ((1u << kBlockCheckWindow) - 1);
  blockOutcomeCount_ = std::min(blockOutcomeCount_ + 1, kBlockCheckWindow);
}

TransferResult BoardLink::Receive(std::uint8_t* buf, std::size_t n, std::size_t& receivedOut, ReplyCheck check,
                                  const BoardFrame* request) {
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
  if (check && request && !check(buf, *request))
    return EndTransfer(TransferKind::kReceive, TransferResult::kBadReply);
  return EndTransfer(TransferKind::kReceive, TransferResult::kOk);
}

// ---- Requests and their replies ---------------------------------------------

// Whatever waits in the input now answers no request to come. Bytes found
// there while the last read had given up on its reply are that reply, late:
// it began within the time since its request was handed over.
void BoardLink::DiscardStaleInput() {
  if (!HandleIsCurrent()) return;
  const std::size_t stale = port_.DiscardInput();
  if (stale > 0 && !lastRequestAnswered_) {
    longestReplyStart_ = std::clamp<std::chrono::nanoseconds>(pauser_.Now() - lastRequestAt_, longestReplyStart_,
                                                              kLongestReplyWait);
    lastRequestAnswered_ = true;
  }
}

// A reply that came whole within its wait began at the latest n bytes'
// time before the read ended.
void BoardLink::NoteReplyStart(std::size_t replyBytes) {
  const std::chrono::nanoseconds start =
      pauser_.Now() - lastRequestAt_ - Line().perByte * static_cast<std::int64_t>(replyBytes);
  longestReplyStart_ = std::clamp<std::chrono::nanoseconds>(start, longestReplyStart_, kLongestReplyWait);
}

TransferResult BoardLink::Exchange(const BoardFrame& request, std::uint8_t* buf, std::size_t n, std::size_t& received,
                                   ReplyCheck check, Confirm confirm) {
  const bool block = n == kBlockReplySize;
  // After a missed reply, a passing reply is a candidate until a second one
  // agrees with it.
  const bool confirming = confirm == Confirm::kAfterAMissedReply && !lastRequestAnswered_;
  std::array<std::uint8_t, kBlockReplySize> candidate{};
  bool haveCandidate = false;
  bool unconfirmed = false;  // the last reply passed, and no other agreed with it
  TransferResult result = TransferResult::kNoPort;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    unconfirmed = false;
    DiscardStaleInput();
    const Pauser::Moment previousAt = lastRequestAt_;
    const bool previousAnswered = lastRequestAnswered_;
    // The receive runs whatever the send did, and clears the buffer first,
    // so a failed or unanswered read decodes to 0 and a short one has zero
    // nibbles.
    const TransferResult sent = SendBytes(request.data(), request.size());
    if (sent == TransferResult::kOk) lastRequestAt_ = pauser_.Now();
    TransferResult answered = Receive(buf, n, received, check, &request);
    // A reply that had not begun when the read gave up may still come whole.
    if (sent == TransferResult::kOk) lastRequestAnswered_ = received > 0;
    if (answered == TransferResult::kOk && block) {
      answered = JudgeBlockLastByte(std::span<const std::uint8_t, kBlockReplySize>(buf, kBlockReplySize));
      if (answered != TransferResult::kOk && observer_)
        observer_->TransferEnded(TransferKind::kReceive, TransferResult::kBadReply);
    }
    result = sent != TransferResult::kOk ? sent : answered;
    if (result == TransferResult::kOk) {
      lastRequestAnswered_ = true;
      NoteReplyStart(n);
      if (!confirming || (haveCandidate && std::equal(buf, buf + n, candidate.begin()))) break;
      std::copy_n(buf, n, candidate.begin());
      haveCandidate = true;
      // No second reply agreed: the read fails, its word from nowhere.
      result = TransferResult::kBadReply;
      unconfirmed = true;
      if (!HandleIsCurrent()) break;
      continue;
    }
    // The reply of the request before, come after its read gave up.
    if (!previousAnswered && AnswersAnotherRequest(buf, received, request)) {
      longestReplyStart_ = std::clamp<std::chrono::nanoseconds>(pauser_.Now() - previousAt, longestReplyStart_,
                                                                kLongestReplyWait);
    }
    // Damaged or foreign: read again. Silence is not asked again, nor is a
    // transfer that failed or was held back.
    const bool damaged =
        result == TransferResult::kBadReply || (result == TransferResult::kShortReply && received > 0);
    if (!damaged || !HandleIsCurrent() || attempt + 1 == kReadAttempts) break;
    if (observer_) observer_->ReadAgain();
  }
  // Every receive passed, yet no two agreed: the read failed all the same.
  if (unconfirmed && observer_) observer_->TransferEnded(TransferKind::kReceive, TransferResult::kBadReply);
  return result;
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
  const auto seen = std::chrono::ceil<std::chrono::milliseconds>(longestReplyStart_ + longestReplyStart_ / 4);
  return std::min(std::max({doubled, seen, kLeastReplyWait}), kLongestReplyWait);
}

// ---- Register transfers -----------------------------------------------------

TransferResult BoardLink::WriteWith(FrameCommand command, unsigned address, std::uint32_t value) {
  const BoardFrame frame = EncodeFrame(command, address, value);
  return SendBytes(frame.data(), frame.size());
}

RegisterRead BoardLink::ReadWith(FrameCommand command, unsigned address) {
  const BoardFrame request = EncodeFrame(command, address, 0);
  std::array<std::uint8_t, kRegisterBufferSize> buf{};
  std::size_t received = 0;
  RegisterRead read;
  const bool chipWord = address < static_cast<unsigned>(kRegisterCount) ||
                        address == address::kFirstReadback + static_cast<unsigned>(slot::kDemand);
  read.result = Exchange(request, buf.data(), kFrameSize, received, RegisterReplyCounts,
                         chipWord ? Confirm::kAfterAMissedReply : Confirm::kNever);
  // A reply that never passed answers nothing: its word comes from nowhere.
  if (read.result != TransferResult::kBadReply)
    read.value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(buf.data(), kFrameSize));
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
