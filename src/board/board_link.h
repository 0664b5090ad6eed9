// The board link: finding and opening the bridge's serial port (OpenLink),
// checking the board's identification (CheckLink), and the byte and register
// transfers every board sequence is built from.
//
// Handles. Transfers use PortHandle. OpenedPort is OpenLink's record of the
// port it opened last; it stays open when PortHandle is merely marked closed
// (a failed write, a wrong identification), so the next OpenLink can hand the
// same port back. Every successful open yields a new handle number; the
// closed value is -1.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board/byte_port.h"
#include "board/device_list.h"
#include "board/frame_codec.h"
#include "board/pauser.h"

namespace motavik {

using PortHandle = std::int64_t;
inline constexpr PortHandle kClosedHandle = -1;

/// How one transfer ended.
enum class TransferResult {
  kOk,           // the bytes went out and, for a read, every byte came back
  kNoPort,       // no usable port: PortHandle was closed before the transfer
  kWriteFailed,  // the port refused the bytes
  kReadFailed,   // the port failed while reading (the device went away)
  kShortReply,   // the reply stopped short (possibly with no byte at all)
  kBadReply,     // every byte came back, but the reply failed its check
  kHeldBack,     // not attempted: the link's transfer gate held it back
};

/// What the link check concluded about the other end, when it says so.
enum class LinkVerdict {
  kNoCable,     // the board's port is gone (after a port had been accepted)
  kBoardError,  // a port is open, but the board did not identify itself
  kOkay,        // the board answered its identification
};

/// Direction of a byte transfer.
enum class TransferKind { kSend, kReceive };

/// What the link reports as it works, for whoever watches it: the panel turns
/// these into its transfer indicator and echo lines, the command line counts
/// the transfers that failed. Every method has an empty default.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  /// A byte transfer begins.
  virtual void TransferStarted(TransferKind) {}
  /// The bytes of a send were handed to the port.
  virtual void Sent(std::span<const std::uint8_t> /*bytes*/) {}
  /// A receive completed: `bytes` as asked for, of which the first
  /// `received` arrived (the others are 0).
  virtual void Received(std::span<const std::uint8_t> /*bytes*/, std::size_t /*received*/) {}
  /// A byte transfer ended (a receive that came back short ends kShortReply).
  virtual void TransferEnded(TransferKind, TransferResult) {}
  /// The link check reached a verdict worth showing.
  virtual void LinkChecked(LinkVerdict) {}
  /// The reply whose receive just ended in a failure is read again: that
  /// failure is not the read's (the read's own outcome follows).
  virtual void ReadAgain() {}
};

/// Lets the owner of a link end a sequence early: asked before every byte
/// transfer (and by whoever pauses for the owner). A transfer held back
/// fails at once with kHeldBack without touching the port or the handles.
/// The panel sets none: all its transfers run.
class TransferGate {
 public:
  virtual ~TransferGate() = default;
  /// Whether the next transfer may run.
  virtual bool MayTransfer() = 0;
};

/// A gate that is also the sequences' pauser: while it holds the transfers
/// back it skips their pauses too, so a sequence cut short ends at once; the
/// pauses it lets run go to the pauser that keeps the time. The panel's
/// closing and the board services' sessions both gate their links so.
class PausingGate : public TransferGate, public Pauser {
 public:
  explicit PausingGate(Pauser& inner) : inner_(inner) {}
  Moment Now() const final { return inner_.Now(); }
  void PauseFrom(Moment from, int ms) final {
    if (MayTransfer()) inner_.PauseFrom(from, ms);
  }

 private:
  Pauser& inner_;
};

/// What the link knows of the last byte of a board's block replies.
enum class BlockCheck {
  kLearning,   // not told yet: block values are checked by their tags only
  kChecksum,   // it carries the 13-byte frames' checksum: every reply is checked
  kUnchecked,  // it does not: block values are checked by their tags only
};

/// The text that says a board's block values cannot be checked.
inline constexpr std::string_view kBlockValuesUnchecked = "Block values are unchecked";

/// How the last OpenLink ended; lets a caller explain a closed result.
enum class OpenOutcome {
  kNotRun,         // OpenLink has not run yet
  kReused,         // OpenedPort was still usable and was handed back
  kOpened,         // a bridge was found and its port opened and configured
  kListFailed,     // the device list could not be built
  kQueryFailed,    // a description query failed; the search ended there
  kNoBridge,       // no entry is described kBridgeDescription
  kNoPortPath,     // the matching bridge has no serial port
  kOpenFailed,     // the serial port could not be opened (see lastOpenError)
};

/// A register read: the decoded value (0 when nothing came back, missing
/// nibbles 0) and how the read ended. Only a kOk read tells what the board
/// holds.
struct RegisterRead {
  std::uint32_t value = 0;
  TransferResult result = TransferResult::kNoPort;
  bool ok() const { return result == TransferResult::kOk; }
};

class BoardLink {
 public:
  BoardLink(BytePort& port, DeviceList& devices, Pauser& pauser, LinkObserver* observer = nullptr);

  /// Returns OpenedPort while it is still usable; otherwise searches the
  /// device list from the highest index down for kBridgeDescription, opens and
  /// configures its port and returns the new handle, or kClosedHandle. The
  /// first failed query ends the search. A port found unusable is closed
  /// before it is forgotten. Shows nothing.
  PortHandle OpenLink();

  /// Reads the identification (address 255) through PortHandle and returns h
  /// when the board answered BoardId, else kClosedHandle; reports the verdict
  /// the board's answer warrants and marks PortHandle closed whenever the
  /// board is not accepted. The identification is read as every register is
  /// (TryReadRegister): only a reply that passes every check and answers the
  /// request tells who is there; one that does not, after its reads again,
  /// is no answer.
  PortHandle CheckLink(PortHandle h);

  /// PortHandle = OpenLink(); PortHandle = CheckLink(PortHandle).
  void Reconnect();

  /// Closes the open port and forgets it, so that the next OpenLink searches
  /// the device list afresh (the user chose another port).
  void ForgetPort();

  /// Hands n bytes to the port: kOk, or kNoPort / kWriteFailed (PortHandle is
  /// then marked closed; the port itself stays open).
  TransferResult SendBytes(const std::uint8_t* buf, std::size_t n);

  /// Clears buf[0..n-1], then reads up to n bytes; `received` gets the number
  /// that came. kOk with all n, kShortReply with fewer (missing bytes stay 0),
  /// kNoPort or kReadFailed on failure (an open port is then closed and both
  /// handles marked closed). The bytes are not checked.
  TransferResult ReceiveBytes(std::uint8_t* buf, std::size_t n, std::size_t& received);

  /// The block exchange: sends the BlockRead request and receives its
  /// 49-byte reply into buf, as a register read does (input discarded
  /// before the request, a damaged or foreign reply read again). A reply
  /// counts when its header answers the request (BlockReplyAnswers) and
  /// every word byte carries its tag, and, once the link knows this board
  /// sends the checksum in the last byte, when it carries it; kBadReply
  /// otherwise.
  ///
  /// The last byte is learnt, never guessed from one reply: the board sends
  /// the checksum there once kBlockLearningReplies replies in a row with
  /// intact tags carried it, each with words not all zero and unlike the
  /// words of the one before (a constant byte matches the checksum of one
  /// block, not of several that differ); it does not once
  /// kBlockLearningReplies replies did not, more than did. Until then, and
  /// after, the values are checked by their tags only. A checksum learnt
  /// that then refuses most of the last kBlockCheckWindow replies whose tags
  /// are right (at least kBlockCheckDropAt of them) was wrong: it is dropped
  /// (blockCheckDropped()), and the values go back to their tags only.
  TransferResult ReadBlock(std::span<std::uint8_t, kBlockReplySize> buf, std::size_t& received);
  static constexpr int kBlockLearningReplies = 6;
  static constexpr int kBlockCheckWindow = 16;
  static constexpr int kBlockCheckDropAt = 12;
  /// What the link knows of this board's block replies (learnt afresh for
  /// every port opened).
  BlockCheck blockCheck() const { return blockCheck_; }
  /// Whether a checksum once learnt was dropped again on this port.
  bool blockCheckDropped() const { return blockCheckDropped_; }
  /// Block replies refused by a check since the link was made.
  std::size_t blockRepliesRefused() const { return blockRepliesRefused_; }

  /// Reads of one request at most: a reply that came back damaged or that
  /// answers another request (another command or address, a late or stale
  /// one) is read again, twice at most, before the read fails. A reply that
  /// does not come at all is not asked for again.
  static constexpr int kReadAttempts = 3;

  TransferResult WriteRegister(unsigned address, std::uint32_t value);
  TransferResult WriteRegisterLive(unsigned address, std::uint32_t value);
  /// Reads a register: discards what waits in the input (it answers no
  /// request of this read), sends the request and receives the reply, which
  /// must come back whole, intact (ReplyIntact) and answering this request
  /// (ReplyAnswers: its command and address). A damaged or foreign reply is
  /// read again (kReadAttempts); one that never passes ends kBadReply with
  /// value 0, a short one kShortReply with its nibbles as they came, missing
  /// ones 0. Only a read that is ok() gives the board's word.
  ///
  /// A chip register's word (addresses 0..30, and the demand readback 37
  /// that stands for write-only Reg30) read right after a read whose reply
  /// never came counts only when a second read gives the same reply: the
  /// missing reply, or another the board sent instead, may still arrive and
  /// answer this request in its header with a word from before. A healthy
  /// line never pays for it.
  RegisterRead TryReadRegister(unsigned address);
  RegisterRead TryReadRegisterLive(unsigned address);
  /// Writes a code to the command register (address 42).
  TransferResult WriteCommand(std::uint32_t code) { return WriteRegister(42, code); }

  /// Pauses `ms` milliseconds counted from the moment the last byte written
  /// is in at the board: every pause of a sequence is the board's to use in
  /// full, whatever the port's driver does with the bytes meanwhile.
  ///
  /// The moment is reckoned, not waited for: the link notes when it handed
  /// each write to the port and adds what the line takes (the port's
  /// LineTiming: the USB frame the bytes may wait for, or the frame of a
  /// bridge the device list knows of, then each byte's time on the wire, one
  /// write after another); bytes the driver says it still holds start out no
  /// earlier than now. A complete reply shows that the board has its
  /// request, so a pause after a read starts at once.
  void Pause(int ms);

  /// When every byte handed to the port so far is in at the board, by the
  /// link's reckoning, on the pauser's clock.
  Pauser::Moment BytesInAt() const { return bytesInAt_; }

  PortHandle portHandle() const { return portHandle_; }
  void setPortHandle(PortHandle h) { portHandle_ = h; }
  PortHandle openedPort() const { return openedPort_; }
  PortHandle acceptedPort() const { return acceptedPort_; }
  bool IsPortHandleOpen() const { return portHandle_ != kClosedHandle; }

  /// Path of the port last opened or tried ("" before any), and why the last
  /// search failed (kind kNone when it did not): the operating system's reason
  /// when the port could not be opened, kNotFound when no bridge (or no port
  /// of it) was found, kOther when the device list could not be read.
  const std::string& portPath() const { return portPath_; }
  const PortError& lastOpenError() const { return lastOpenError_; }
  /// How the last OpenLink ended.
  OpenOutcome lastOpenOutcome() const { return lastOutcome_; }
  /// The bridge's latency timer of the port opened last, when known.
  std::optional<int> latencyTimerMs() const { return latencyTimerMs_; }
  /// The identification CheckLink read last (0: no answer).
  std::uint32_t lastIdRead() const { return lastIdRead_; }

  /// Prompt silence: reads wait for a reply only as long as one takes on
  /// this line (ReplyWait), not the port's whole read time-out. The panel
  /// sets it, so that a silent board holds its window for one reply wait a
  /// read. Off (the default), every read waits the port's whole time-out.
  void setPromptSilence(bool on) { promptSilence_ = on; }
  bool promptSilence() const { return promptSilence_; }

  /// While set, a read that gets no byte at all from the open port marks
  /// PortHandle closed, as a failed transfer does (the port stays open in
  /// OpenedPort): the rest of the sequence fails at once instead of waiting
  /// for each read, and the owner's next Reconnect tries the board with one
  /// identification read. Only for sequences that leave the board as they
  /// found it when cut short (the panel's status poll): one that changes the
  /// board's mode must run to its end.
  void setSilenceEndsSequence(bool on) { silenceEndsSequence_ = on; }

  /// How long, under prompt silence, a read of an n-byte reply waits for its
  /// first byte. The rule:
  ///  - twice the latest that reply can begin to reach the PC from a board
  ///    that answers: the request's hand-over and its kFrameSize bytes on
  ///    the line, the board's turnaround (kBoardTurnaround), the n reply
  ///    bytes on the line, and the time the bridge may hold them back: its
  ///    latency timer as the system reports it (the device list; on Linux
  ///    the bridge's latency_timer in sysfs), else kUnknownLatencyTimerMs;
  ///  - at least the longest reply start seen on this link (longestReplyStart:
  ///    from a request handed over to its reply's first byte in, or to a
  ///    reply of it that came after its read gave up and was found waiting
  ///    at the next request), and a quarter more;
  ///  - never less than kLeastReplyWait, never more than kLongestReplyWait,
  ///    the board's contract for a reply.
  /// On the slowest bridge of the factory setting (16 ms timer, 1 ms USB
  /// frames, 111111 baud) a 13-byte reply begins within 20.6 ms, so the
  /// wait is 50 ms (41.2 ms doubled, raised to the least); a bridge set to a
  /// 32 ms timer waits 74 ms; a board seen answering 60 ms after its request
  /// waits 75 ms. A silent board costs one wait for the read it misses and
  /// one for the identification read that follows: "Board Error!" shows two
  /// waits after the missed request, within half a second for any bridge
  /// whose reply starts within 200 ms.
  std::chrono::milliseconds ReplyWait(std::size_t n) const;
  /// The longest reply start seen on this link (zero before any).
  std::chrono::nanoseconds longestReplyStart() const { return longestReplyStart_; }
  /// The board's contract: a reply is in within this (13 bytes).
  static constexpr std::chrono::milliseconds kLongestReplyWait{900};
  /// The least reply wait: room for the PC's own scheduling on a busy system
  /// (a reply that is merely late counts as silence, and costs a tick's
  /// values).
  static constexpr std::chrono::milliseconds kLeastReplyWait{50};
  /// The time a board takes to turn a request round, allowed generously.
  static constexpr std::chrono::milliseconds kBoardTurnaround{1};
  /// A bridge whose latency timer is not known is taken to hold its replies
  /// as long as one of the factory setting does.
  static constexpr int kUnknownLatencyTimerMs = 16;

  /// The gate asked before every transfer; nullptr (the default): none.
  void setTransferGate(TransferGate* gate) { gate_ = gate; }

  void setObserver(LinkObserver* observer) { observer_ = observer; }
  LinkObserver* observer() const { return observer_; }
  BytePort& port() { return port_; }
  DeviceList& devices() { return devices_; }
  Pauser& pauser() { return pauser_; }
  const PortSettings& settings() const { return settings_; }

 private:
  BytePort& port_;
  DeviceList& devices_;
  Pauser& pauser_;
  LinkObserver* observer_;
  TransferGate* gate_ = nullptr;
  PortSettings settings_{};
  PortHandle portHandle_ = kClosedHandle;
  PortHandle openedPort_ = kClosedHandle;
  PortHandle acceptedPort_ = kClosedHandle;
  PortHandle nextHandle_ = 1;
  std::string portPath_;
  PortError lastOpenError_;
  OpenOutcome lastOutcome_ = OpenOutcome::kNotRun;
  std::uint32_t lastIdRead_ = 0;
  std::optional<int> latencyTimerMs_;
  bool promptSilence_ = false;
  bool silenceEndsSequence_ = false;
  BlockCheck blockCheck_ = BlockCheck::kLearning;
  bool blockCheckDropped_ = false;
  int blockCarried_ = 0;     // learning: replies in a row that carried the checksum, varied
  int blockWithout_ = 0;     // learning: replies that did not
  std::array<std::uint16_t, kBlockWordCount> blockLastWords_{};  // the words of the last one that carried it
  std::uint32_t blockOutcomes_ = 0;  // checking: the last replies with right tags, bit set: refused
  int blockOutcomeCount_ = 0;
  std::size_t blockRepliesRefused_ = 0;
  std::chrono::nanoseconds longestReplyStart_{};
  Pauser::Moment lastRequestAt_{};  // when the last read request was handed over
  bool lastRequestAnswered_ = true;  // its reply had begun when its read ended
  Pauser::Moment bytesInAt_{};  // see BytesInAt()
  std::chrono::microseconds listedBridgeFrame_{};  // DeviceList::BridgeFrame of the port opened last

  /// Whether a complete reply of the buffer's size passed its check and
  /// answers the request.
  using ReplyCheck = bool (*)(const std::uint8_t* reply, const BoardFrame& request);

  PortHandle EndSearch(OpenOutcome outcome);
  bool HeldBack(TransferKind kind);
  TransferResult Receive(std::uint8_t* buf, std::size_t n, std::size_t& received, ReplyCheck check,
                         const BoardFrame* request);
  /// How a reply that passed is taken: at once, or, right after a read
  /// whose reply never came, only when a second read gives the same reply.
  enum class Confirm { kNever, kAfterAMissedReply };
  TransferResult Exchange(const BoardFrame& request, std::uint8_t* buf, std::size_t n, std::size_t& received,
                          ReplyCheck check, Confirm confirm = Confirm::kNever);
  void DiscardStaleInput();
  void NoteReplyStart(std::size_t replyBytes);
  TransferResult JudgeBlockLastByte(std::span<const std::uint8_t, kBlockReplySize> buf);
  void NoteBlockOutcome(bool refused);
  bool HandleIsCurrent() const;
  void Report(LinkVerdict verdict);
  TransferResult EndTransfer(TransferKind kind, TransferResult result);
  LineTiming Line() const;
  void NoteHandedOver(std::size_t n);
  TransferResult WriteWith(FrameCommand command, unsigned address, std::uint32_t value);
  RegisterRead ReadWith(FrameCommand command, unsigned address);
};

}  // namespace motavik
