#include "core/board_link.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/register_model.h"

namespace motavik {

namespace {

// Room for one 13-byte frame; replies are read into the same buffer.
constexpr std::size_t kRegisterBufferSize = 20;

constexpr std::string_view kMissingByteEcho = "** ";

// "%.2X " per byte: the echo of a frame sent or received. Bytes at or past
// `received` did not arrive and show as "** ".
std::string EchoText(const std::uint8_t* buf, std::size_t n, std::size_t received) {
  std::string text;
  text.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    if (i < received) {
      char group[4];
      std::snprintf(group, sizeof group, "%.2X ", static_cast<unsigned>(buf[i]));
      text += group;
    } else {
      text += kMissingByteEcho;
    }
  }
  return text;
}

struct SearchFailure {
  OpenOutcome outcome;
  PortError::Kind kind;
  std::string_view message;  // kBridgeToken stands for the bridge's description
};

constexpr std::string_view kBridgeToken = "{bridge}";

// What the user is told when the search ends before a port could be opened.
constexpr std::array<SearchFailure, 4> kSearchFailures{{
    {OpenOutcome::kListFailed, PortError::Kind::kOther, "the list of USB serial devices cannot be read"},
    {OpenOutcome::kQueryFailed, PortError::Kind::kOther, "a USB serial device cannot be queried"},
    {OpenOutcome::kNoBridge, PortError::Kind::kNotFound, "no USB bridge described \"{bridge}\" is attached"},
    {OpenOutcome::kNoPortPath, PortError::Kind::kNotFound, "the board's USB bridge has no serial port"},
}};

}  // namespace

BoardLink::BoardLink(BytePort& port, DeviceList& devices, Pauser& pauser, LinkTextSink* texts)
    : port_(port), devices_(devices), pauser_(pauser), texts_(texts) {}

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

  // 9-12: line settings, queues and time-outs; a setting that cannot be
  // applied is not an error (the board may still answer). Both queues purged.
  (void)port_.Configure(settings_);
  port_.Purge();

  lastOutcome_ = OpenOutcome::kOpened;
  return openedPort_;
}

PortHandle BoardLink::CheckLink(PortHandle h) {
  const std::uint32_t v = ReadRegister(address::kBoardId);
  lastIdRead_ = v;
  if (h == acceptedPort_ && v == 0) {
    // The accepted port gave no answer. While the port itself is still open
    // the board has gone silent: say so rather than leave "OKAY!" standing.
    // Before any port was accepted (no bridge at start-up) the text stays.
    portHandle_ = kClosedHandle;
    if (h != kClosedHandle && texts_) texts_->SetLinkState(link_text::kBoardError);
    return kClosedHandle;
  }
  if (h == kClosedHandle) {
    portHandle_ = kClosedHandle;
    if (texts_) texts_->SetLinkState(link_text::kNoCable);
    return kClosedHandle;
  }
  if (v != BoardId) {
    // The port stays open in OpenedPort; the next OpenLink hands it back.
    portHandle_ = kClosedHandle;
    if (texts_) texts_->SetLinkState(link_text::kBoardError);
    return kClosedHandle;
  }
  if (texts_) texts_->SetLinkState(link_text::kOkay);
  acceptedPort_ = h;
  return h;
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

void BoardLink::SetComIndicator(std::string_view text) {
  if (texts_) texts_->SetComIndicator(text);
}

int BoardLink::SendBytes(const std::uint8_t* buf, std::size_t n) {
  SetComIndicator(link_text::kSending);
  if (!HandleIsCurrent()) {
    portHandle_ = kClosedHandle;
    return 1;
  }
  port_.ClearErrors();
  if (!port_.Write(buf, n)) {
    // The port itself stays open in OpenedPort.
    portHandle_ = kClosedHandle;
    return 1;
  }
  if (texts_) texts_->SetTxEcho(EchoText(buf, n, n));
  SetComIndicator(link_text::kIdle);
  return 0;
}

int BoardLink::ReceiveBytes(std::uint8_t* buf, std::size_t n) {
  std::size_t received = 0;
  return ReceiveBytes(buf, n, received);
}

int BoardLink::ReceiveBytes(std::uint8_t* buf, std::size_t n, std::size_t& receivedOut) {
  receivedOut = 0;
  SetComIndicator(link_text::kReceiving);
  std::memset(buf, 0, n);
  if (!HandleIsCurrent()) {
    // Already closed: OpenedPort is left as it is.
    portHandle_ = kClosedHandle;
    return 1;
  }
  const long received = port_.Read(buf, n);
  if (received < 0) {
    // The device is gone: close the port so the next OpenLink searches anew.
    port_.Close();
    portHandle_ = kClosedHandle;
    openedPort_ = kClosedHandle;
    return 1;
  }
  receivedOut = static_cast<std::size_t>(received);
  // Anything arriving late belongs to no request: throw it away.
  port_.Purge();
  if (texts_) texts_->SetRxEcho(EchoText(buf, n, static_cast<std::size_t>(received)));
  SetComIndicator(link_text::kIdle);
  return 0;
}

// ---- Register transfers -----------------------------------------------------

int BoardLink::WriteWith(FrameCommand command, unsigned address, std::uint32_t value) {
  const BoardFrame frame = EncodeFrame(command, address, value);
  return SendBytes(frame.data(), frame.size());
}

RegisterRead BoardLink::ReadWith(FrameCommand command, unsigned address) {
  std::array<std::uint8_t, kRegisterBufferSize> buf{};
  EncodeFrame(static_cast<std::uint8_t>(command), address, 0,
              std::span<std::uint8_t, kFrameSize>(buf.data(), kFrameSize));
  // The receive runs whatever the send did, and clears the buffer first, so a
  // failed or unanswered read decodes to 0 and a short one has zero nibbles.
  const bool hadPort = HandleIsCurrent();
  const int sendFailed = SendBytes(buf.data(), kFrameSize);
  std::size_t received = 0;
  const int receiveFailed = ReceiveBytes(buf.data(), kFrameSize, received);
  RegisterRead read;
  read.value = DecodeValue(std::span<const std::uint8_t, kFrameSize>(buf.data(), kFrameSize));
  if (!hadPort)
    read.result = TransferResult::kNoPort;
  else if (sendFailed)
    read.result = TransferResult::kWriteFailed;
  else if (receiveFailed)
    read.result = TransferResult::kReadFailed;
  else if (received < kFrameSize)
    read.result = TransferResult::kShortReply;
  else
    read.result = TransferResult::kOk;
  return read;
}

int BoardLink::WriteRegister(unsigned address, std::uint32_t value) {
  return WriteWith(FrameCommand::kWrite, address, value);
}

int BoardLink::WriteRegisterLive(unsigned address, std::uint32_t value) {
  return WriteWith(FrameCommand::kWriteLive, address, value);
}

std::uint32_t BoardLink::ReadRegister(unsigned address) { return TryReadRegister(address).value; }

std::uint32_t BoardLink::ReadRegisterLive(unsigned address) {
  return TryReadRegisterLive(address).value;
}

RegisterRead BoardLink::TryReadRegister(unsigned address) {
  return ReadWith(FrameCommand::kRead, address);
}

RegisterRead BoardLink::TryReadRegisterLive(unsigned address) {
  return ReadWith(FrameCommand::kReadLive, address);
}

}  // namespace motavik
