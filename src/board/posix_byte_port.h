// The board link's byte port on a serial device of a POSIX system (a USB
// bridge's /dev/ttyUSB0, a link to it such as /dev/serial/by-id/..., a
// pseudo-terminal), on the system's own calls and no other library: what
// q7215ctl, the Python module and the panel use there (Windows has
// Win32BytePort). Every call blocks the calling thread until it is done or
// its time-out passes; no event loop is needed, and any thread may use it,
// one at a time. What differs between POSIX systems (the custom rate, low
// latency, the USB test, the lock's holder) is in serial_line.h.
//
// Open: a name without a folder ("ttyUSB0") is looked up in /dev. The device
// is opened without becoming the controlling terminal and without waiting
// for a carrier, exclusively (TIOCEXCL: nobody else may open it, the
// superuser aside) and locked (flock: no second program of this kind gets
// it, through another of its names or as the superuser either). Its line is
// put in raw mode: no echo, no line editing, no signals, no translation of
// bytes, the receiver on, modem lines ignored, and no flow control (neither
// RTS/CTS nor XON/XOFF: the board's line has none). Close leaves the line
// as it was configured: putting back the settings found, at once, could
// change the rate under the last bytes still on their way to the board.
//
// Configure: the rate (111111 included, set as a number where the system
// has a way to), the data bits, no parity and the stop bits of PortSettings;
// the queue sizes are the driver's and are not set. Reads wait on poll: a
// read of n bytes ends at readPerByteMs x n + readConstantMs, and once a
// byte came, when readIntervalMs pass without another; ReadWithin also ends
// it when no byte came within its bound (ReadDeadlines). A write of n bytes
// waits at most writePerByteMs x n + writeConstantMs for the driver to take
// them all, never for the line to send them. A signal ends no wait early.
//
// A device that vanished (unplugged, hung up: poll's POLLHUP or POLLERR, a
// read or write failing with EIO, ENXIO or ENODEV, end of file) makes every
// later Read fail with -1, Write with false and IsUsable false until the
// port is opened again; a read that timed out returns its short count and
// leaves the port usable.
#pragma once

#include <string>

#include "board/byte_port.h"

namespace motavik {

class PosixBytePort final : public BytePort {
 public:
  PosixBytePort();
  ~PosixBytePort() override;
  PosixBytePort(const PosixBytePort&) = delete;
  PosixBytePort& operator=(const PosixBytePort&) = delete;

  /// Errors: kNotFound (no such device, or a file or device that is no
  /// terminal: "not a serial device (it is a folder)", "not a serial device
  /// (no terminal)"), kPermission (no access rights), kBusy (held by another
  /// program: "in use by NAME (process PID)" when the system tells who, else
  /// "in use by another program"), kOther; the message is the system's
  /// reason. Then asks the driver for low latency (a USB bridge passes
  /// replies on at once instead of holding them for its latency timer); a
  /// driver that refuses (a pseudo-terminal) is no error.
  bool Open(const std::string& path, PortError* error) override;
  /// Whether the driver took the low-latency request at the last Open.
  bool lowLatency() const { return lowLatency_; }
  /// Whether the device opened last sits on USB (a USB serial bridge).
  bool onUsb() const { return onUsb_; }
  /// False when the port is closed, or the driver refused the frame or rate
  /// or keeps another than asked (read back after setting). A
  /// pseudo-terminal keeps any rate and sends at none.
  bool Configure(const PortSettings& settings) override;
  /// The driver keeps no error flags to clear (its counts of line errors
  /// are only read): nothing to do. A vanished device stays vanished.
  void ClearErrors() override;
  bool Write(const std::uint8_t* data, std::size_t n) override;
  long Read(std::uint8_t* buf, std::size_t n) override;
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override;
  /// Discards what the driver holds both ways (tcflush).
  void Purge() override;
  /// Discards what the driver has received (FIONREAD counts it, tcflush of
  /// the input drops it); the output stays queued.
  std::size_t DiscardInput() override;
  /// Each byte's time at the configured rate (start bit, data bits, stop
  /// bits), rounded up; the hand-over is one USB frame (1 ms) when the
  /// device sits on USB (a bridge), else nothing.
  LineTiming Timing() const override;
  /// The driver's output queue (TIOCOUTQ): bytes it has not yet passed on.
  /// A pseudo-terminal reports none.
  std::size_t QueuedOutput() override;
  /// Open, not vanished, and the line settings can still be read.
  bool IsUsable() override;
  /// Gives up the exclusive use and the lock, and closes.
  void Close() override;
  bool IsOpen() const override;

 private:
  int fd_ = -1;
  bool lowLatency_ = false;
  bool onUsb_ = false;
  bool vanished_ = false;
  PortSettings settings_{};

  /// Notes a failed call's error: a device gone for good makes the port
  /// vanished.
  void NoteFailure(int error);
};

}  // namespace motavik
