// An abstract serial byte port. The board transactions and OpenLink use only
// this interface; PosixBytePort and Win32BytePort implement it on a system's
// serial devices, tests on fakes.
//
// All calls block the calling thread. Units are bytes and milliseconds.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace motavik {

/// Why an Open failed, in terms a user can act on.
struct PortError {
  enum class Kind { kNone, kNotFound, kPermission, kBusy, kOther };
  Kind kind = Kind::kNone;
  std::string message;  // the operating system's reason, human readable
};

/// Fixed line settings and time-outs of the board link.
struct PortSettings {
  std::uint32_t baudRate = 111111;  // not the standard 115200
  int dataBits = 8;
  int stopBits = 2;                 // no parity
  std::size_t inputQueue = 2048;
  std::size_t outputQueue = 2048;
  int readIntervalMs = 100;         // a read ends when this passes between two bytes
  int readPerByteMs = 50;           // total read time-out: per byte x n + constant
  int readConstantMs = 250;
  int writePerByteMs = 50;          // total write time-out: per byte x n + constant
  int writeConstantMs = 250;

  int ReadTimeoutMs(std::size_t n) const { return readPerByteMs * static_cast<int>(n) + readConstantMs; }
  int WriteTimeoutMs(std::size_t n) const { return writePerByteMs * static_cast<int>(n) + writeConstantMs; }
};

/// How long bytes written to a port take to be in at the other end of its
/// line, as far as the port can tell. All zero: no line, the bytes are there
/// the moment they are written (an in-process board).
struct LineTiming {
  /// One character on the line: start bit, data bits and stop bits at the
  /// line's rate.
  std::chrono::nanoseconds perByte{};
  /// The longest written bytes may wait before their first bit starts out
  /// with the line free: a USB bridge sends what it was handed with the next
  /// USB frame.
  std::chrono::nanoseconds handOver{};
  bool operator==(const LineTiming&) const = default;
};

class BytePort {
 public:
  virtual ~BytePort() = default;

  /// Opens `path` for reading and writing, exclusively. Any port open before
  /// is closed first. On failure returns false and fills `error` when given.
  virtual bool Open(const std::string& path, PortError* error) = 0;

  /// Applies the line settings, queue sizes and time-outs. A setting that
  /// cannot be applied is reported by false; callers may ignore it.
  virtual bool Configure(const PortSettings& settings) = 0;

  /// Clears any pending error state of the line (the driver's error flags);
  /// nothing is reported.
  virtual void ClearErrors() = 0;

  /// Writes all n bytes, waiting at most the write time-out. Returns false
  /// when the port is not open, the device is gone or the time-out passed.
  virtual bool Write(const std::uint8_t* data, std::size_t n) = 0;

  /// Reads up to n bytes into buf. Returns the count received (0..n): a short
  /// count is a completed read that ended by a time-out (the total read
  /// time-out, or the interval time-out after the first byte), not a failure.
  /// Returns -1 when the read failed (port not open, device gone).
  virtual long Read(std::uint8_t* buf, std::size_t n) = 0;

  /// As Read, but gives up when no byte has come within `firstByte` of the
  /// call (when that is sooner than the total time-out): a reply that has not
  /// begun by then is not coming. Once a byte came, the interval and total
  /// time-outs end the read as in Read. The default reads as Read does, for
  /// ports whose replies are there at once or never (the in-process ones).
  virtual long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) {
    (void)firstByte;
    return Read(buf, n);
  }

  /// Discards both queues, and anything still arriving at this moment.
  virtual void Purge() = 0;

  /// Discards what has arrived and not been read, and leaves the output
  /// alone (bytes written may still be on their way to the line); returns
  /// how many bytes it discarded (0 when the port cannot tell). The default
  /// purges both queues and tells nothing, for ports that take every write
  /// at once.
  virtual std::size_t DiscardInput() {
    Purge();
    return 0;
  }

  /// How long written bytes take to reach the other end (see LineTiming),
  /// for the line settings of the last Configure.
  virtual LineTiming Timing() const = 0;

  /// How many bytes written so far the driver still holds, not yet passed on
  /// to the line, as it reports them at this moment; 0 when it cannot tell.
  /// Never waits.
  virtual std::size_t QueuedOutput() = 0;

  /// True while the port is open and its device is present (the line
  /// settings can still be read). False once unplugged or hung up.
  virtual bool IsUsable() = 0;

  /// Closes the port; harmless when already closed.
  virtual void Close() = 0;

  virtual bool IsOpen() const = 0;
};

}  // namespace motavik
