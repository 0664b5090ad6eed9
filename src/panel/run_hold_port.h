// In front of the board's port: while the run bit is held (a STOP cut into
// the sequence in progress), every register write to the run bit's register
// goes out with the run bit clear, whatever the sequence meant to send (the
// full write's Reg27, Load, Undo, tuning, the NVM steps). This is the one
// place that holds it: the last moment a frame can change, after the
// sequence computed its word and after the link's gate let the STOP in
// before it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/byte_port.h"

namespace motavik {

class RunHoldPort final : public BytePort {
 public:
  explicit RunHoldPort(BytePort& inner) : inner_(inner) {}

  /// Holds the run bit clear from now on (true) or lets frames go as they
  /// are (false). Called on the thread that writes.
  void Hold(bool on);
  bool held() const { return held_; }
  /// Whether a write of the run bit's register reached the port since the
  /// hold began (each with the run bit clear).
  bool runRegisterSentHeld() const { return sentHeld_; }

  bool Open(const std::string& path, PortError* error) override { return inner_.Open(path, error); }
  bool Configure(const PortSettings& settings) override { return inner_.Configure(settings); }
  void ClearErrors() override { inner_.ClearErrors(); }
  bool Write(const std::uint8_t* data, std::size_t n) override;
  long Read(std::uint8_t* buf, std::size_t n) override { return inner_.Read(buf, n); }
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override {
    return inner_.ReadWithin(buf, n, firstByte);
  }
  void Purge() override { inner_.Purge(); }
  LineTiming Timing() const override { return inner_.Timing(); }
  std::size_t QueuedOutput() override { return inner_.QueuedOutput(); }
  bool IsUsable() override { return inner_.IsUsable(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }

 private:
  BytePort& inner_;
  bool held_ = false;
  bool sentHeld_ = false;
};

}  // namespace motavik
