// The board link's byte port on a Windows COM port, with the Win32 serial
// API and no other library: what q7215ctl uses on Windows. Every call
// blocks until it is done or its time-out passes.
//
// Open: "COM5", "com5" and "\\.\COM12" name COM ports (WindowsDevicePath);
// Windows lets one program at a time open a COM port, so a port another
// program holds is refused as busy. Configure: the queue sizes (SetupComm),
// the five time-outs as COMMTIMEOUTS, and the rate, 8 data bits, no parity
// and two stop bits in the DCB; every other line setting is left as the
// driver reports it. A read then ends as the driver's time-outs say: the
// total time-out, or the interval after the first byte. QueuedOutput is the
// driver's count of bytes not yet sent (ClearCommError); Timing assumes the
// board's USB bridge, whose frame may hold written bytes up to 1 ms; Purge
// empties both queues (PurgeComm). Windows only.
#pragma once

#include "board/byte_port.h"

namespace motavik {

class Win32BytePort final : public BytePort {
 public:
  Win32BytePort() = default;
  ~Win32BytePort() override;
  Win32BytePort(const Win32BytePort&) = delete;
  Win32BytePort& operator=(const Win32BytePort&) = delete;

  /// Errors: kNotFound (no such port, or a file or device that is no serial
  /// port), kBusy (another program has it open), kPermission, kOther; the
  /// message is the system's reason.
  bool Open(const std::string& path, PortError* error) override;
  bool Configure(const PortSettings& settings) override;
  void ClearErrors() override;
  bool Write(const std::uint8_t* data, std::size_t n) override;
  long Read(std::uint8_t* buf, std::size_t n) override;
  /// The first byte is read under time-outs of its own (the bound as the
  /// total, the usual interval), the rest under the port's.
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override;
  void Purge() override;
  std::size_t DiscardInput() override;
  LineTiming Timing() const override;
  std::size_t QueuedOutput() override;
  /// Open, and the line settings can still be read (GetCommState).
  bool IsUsable() override;
  void Close() override;
  bool IsOpen() const override;

 private:
  void* handle_ = nullptr;  // the port's HANDLE; nullptr while closed
  PortSettings settings_{};
  /// Sets the port's read time-outs: total = perByteMs x n + constantMs.
  bool SetReadTimeouts(int perByteMs, int constantMs);
};

}  // namespace motavik
