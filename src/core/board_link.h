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

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/byte_port.h"
#include "core/device_list.h"
#include "core/frame_codec.h"
#include "core/pauser.h"

namespace motavik {

using PortHandle = std::int64_t;
inline constexpr PortHandle kClosedHandle = -1;

/// Texts the transfers and the link check set. The panel shows them in its
/// link fields and the register display's echo lines; the command line may
/// ignore them.
class LinkTextSink {
 public:
  virtual ~LinkTextSink() = default;
  /// "Sending", "Receiving", "Idle".
  virtual void SetComIndicator(std::string_view text) = 0;
  /// "%.2X " per byte of the last frame sent.
  virtual void SetTxEcho(std::string_view text) = 0;
  /// "%.2X " per byte received, "** " per byte that did not arrive.
  virtual void SetRxEcho(std::string_view text) = 0;
  /// "No Cable!", "Board Error!", "OKAY!".
  virtual void SetLinkState(std::string_view text) = 0;
};

namespace link_text {
inline constexpr std::string_view kSending = "Sending";
inline constexpr std::string_view kReceiving = "Receiving";
inline constexpr std::string_view kIdle = "Idle";
inline constexpr std::string_view kNoCable = "No Cable!";
inline constexpr std::string_view kBoardError = "Board Error!";
inline constexpr std::string_view kOkay = "OKAY!";
}  // namespace link_text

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

/// How one transfer ended.
enum class TransferResult {
  kOk,           // the bytes went out and, for a read, every byte came back
  kNoPort,       // no usable port: PortHandle was closed before the transfer
  kWriteFailed,  // the port refused the bytes
  kReadFailed,   // the port failed while reading (the device went away)
  kShortReply,   // the reply stopped short (possibly with no byte at all)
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
  BoardLink(BytePort& port, DeviceList& devices, Pauser& pauser, LinkTextSink* texts = nullptr);

  /// Returns OpenedPort while it is still usable; otherwise searches the
  /// device list from the highest index down for kBridgeDescription, opens and
  /// configures its port and returns the new handle, or kClosedHandle. The
  /// first failed query ends the search. A port found unusable is closed
  /// before it is forgotten. Shows nothing.
  PortHandle OpenLink();

  /// Reads the identification (address 255) through PortHandle and returns h
  /// when the board answered BoardId, else kClosedHandle; sets the link-state
  /// text as the board's answer warrants and marks PortHandle closed whenever
  /// the board is not accepted.
  PortHandle CheckLink(PortHandle h);

  /// PortHandle = OpenLink(); PortHandle = CheckLink(PortHandle).
  void Reconnect();

  /// 0 when the n bytes were handed to the port, 1 on failure (PortHandle is
  /// then marked closed; the port itself stays open).
  int SendBytes(const std::uint8_t* buf, std::size_t n);

  /// Clears buf[0..n-1], then reads up to n bytes. 0 when the read completed
  /// (possibly short: missing bytes stay 0), 1 on failure (an open port is
  /// then closed and both handles marked closed).
  int ReceiveBytes(std::uint8_t* buf, std::size_t n);
  /// As ReceiveBytes; `received` gets the number of bytes that came (0 on
  /// failure).
  int ReceiveBytes(std::uint8_t* buf, std::size_t n, std::size_t& received);

  int WriteRegister(unsigned address, std::uint32_t value);
  int WriteRegisterLive(unsigned address, std::uint32_t value);
  /// The decoded value; 0 when nothing came back, missing nibbles 0.
  std::uint32_t ReadRegister(unsigned address);
  std::uint32_t ReadRegisterLive(unsigned address);
  /// The same reads, telling whether the whole reply came back.
  RegisterRead TryReadRegister(unsigned address);
  RegisterRead TryReadRegisterLive(unsigned address);
  /// Writes a code to the command register (address 42).
  int WriteCommand(std::uint32_t code) { return WriteRegister(42, code); }

  void Pause(int ms) { pauser_.Pause(ms); }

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
  /// The identification CheckLink read last (0: no answer).
  std::uint32_t lastIdRead() const { return lastIdRead_; }

  void setTextSink(LinkTextSink* texts) { texts_ = texts; }
  BytePort& port() { return port_; }
  DeviceList& devices() { return devices_; }
  Pauser& pauser() { return pauser_; }
  const PortSettings& settings() const { return settings_; }

 private:
  BytePort& port_;
  DeviceList& devices_;
  Pauser& pauser_;
  LinkTextSink* texts_;
  PortSettings settings_{};
  PortHandle portHandle_ = kClosedHandle;
  PortHandle openedPort_ = kClosedHandle;
  PortHandle acceptedPort_ = kClosedHandle;
  PortHandle nextHandle_ = 1;
  std::string portPath_;
  PortError lastOpenError_;
  OpenOutcome lastOutcome_ = OpenOutcome::kNotRun;
  std::uint32_t lastIdRead_ = 0;

  PortHandle EndSearch(OpenOutcome outcome);
  bool HandleIsCurrent() const;
  void SetComIndicator(std::string_view text);
  int WriteWith(FrameCommand command, unsigned address, std::uint32_t value);
  RegisterRead ReadWith(FrameCommand command, unsigned address);
};

}  // namespace motavik
