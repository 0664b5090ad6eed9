// The board link's byte port on a real serial device (QSerialPort), used
// synchronously on the calling thread: every call blocks until it is done or
// its time-out passes; no event loop is needed.
//
// Line: the rate, 8 data bits, no parity and two stop bits of PortSettings;
// flow control is left as the driver has it. A read of n bytes waits at most
// readPerByteMs x n + readConstantMs in total, and once the first byte came,
// ends when readIntervalMs pass without another; ReadWithin also ends it when
// no byte came within its bound. A write of n bytes waits at
// most writePerByteMs x n + writeConstantMs. The driver's queue sizes have no
// counterpart here and are left to the driver.
#pragma once

#include <QSerialPort>

#include "board/byte_port.h"

namespace motavik {

/// QSerialPort wants an application object on the calling thread: makes a
/// core application named `name` when there is none (a program without
/// windows, a test). Harmless when one exists.
void EnsureCoreApplication(const char* name);

class SerialBytePort final : public BytePort {
 public:
  SerialBytePort();
  ~SerialBytePort() override;

  /// Opens exclusively, and locks the open device (flock), so that no other
  /// program gets it through another of its names nor as the superuser.
  /// Errors: kNotFound (no such device, or a file that is none), kPermission
  /// (no access rights), kBusy (held by another program: "in use by NAME
  /// (process PID)" when the kernel tells), kOther; the message is the
  /// operating system's reason.
  /// Then asks the driver for low latency (a USB bridge passes replies on at
  /// once instead of holding them for its latency timer); a driver that
  /// refuses (a pseudo-terminal) is no error.
  bool Open(const std::string& path, PortError* error) override;
  /// Whether the driver took the low-latency request at the last Open.
  bool lowLatency() const { return lowLatency_; }
  /// Whether the device opened last sits on USB (a USB serial bridge).
  bool onUsb() const { return onUsb_; }
  /// False when the driver refused a setting (on a pseudo-terminal the rate is
  /// accepted and ignored).
  bool Configure(const PortSettings& settings) override;
  void ClearErrors() override;
  bool Write(const std::uint8_t* data, std::size_t n) override;
  long Read(std::uint8_t* buf, std::size_t n) override;
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override;
  void Purge() override;
  std::size_t DiscardInput() override;
  /// Each byte's time at the configured rate (start bit, data bits, stop
  /// bits); the hand-over is one USB frame (1 ms) when the device sits on USB
  /// (a bridge), else nothing.
  LineTiming Timing() const override;
  /// The driver's output queue (TIOCOUTQ): bytes it has not yet passed on.
  /// A pseudo-terminal reports none.
  std::size_t QueuedOutput() override;
  /// Open, no resource error, and the line settings can still be read.
  bool IsUsable() override;
  void Close() override;
  bool IsOpen() const override;

 private:
  bool lowLatency_ = false;
  bool onUsb_ = false;
  bool DeviceGone() const;

  QSerialPort serial_;
  PortSettings settings_{};
};

}  // namespace motavik
