// A port that hands every call to another: the base of the port wrappers of
// the tests and benchmarks, which override only what they watch or change.
//
// Both reads come back through Received(), so a wrapper that counts, checks
// or damages replies sees every one of them, whichever read the link used;
// Read and ReadWithin themselves go to the inner port unchanged (a real port
// keeps its early give-up on a reply that has not begun).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/byte_port.h"

namespace motavik {

class ForwardingPort : public BytePort {
 public:
  explicit ForwardingPort(BytePort& inner) : inner_(inner) {}

  bool Open(const std::string& path, PortError* error) override { return inner_.Open(path, error); }
  bool Configure(const PortSettings& settings) override { return inner_.Configure(settings); }
  void ClearErrors() override { inner_.ClearErrors(); }
  bool Write(const std::uint8_t* data, std::size_t n) override { return inner_.Write(data, n); }
  long Read(std::uint8_t* buf, std::size_t n) override { return Received(buf, n, inner_.Read(buf, n)); }
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override {
    return Received(buf, n, inner_.ReadWithin(buf, n, firstByte));
  }
  void Purge() override { inner_.Purge(); }
  std::size_t DiscardInput() override { return inner_.DiscardInput(); }
  LineTiming Timing() const override { return inner_.Timing(); }
  std::size_t QueuedOutput() override { return inner_.QueuedOutput(); }
  bool IsUsable() override { return inner_.IsUsable(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }

 protected:
  /// Called with what each read of `n` bytes into `buf` returned (the count,
  /// or -1); returns what the caller gets. `buf` holds the bytes received.
  virtual long Received(std::uint8_t* buf, std::size_t n, long got) {
    (void)buf;
    (void)n;
    return got;
  }

  BytePort& inner() const { return inner_; }

 private:
  BytePort& inner_;
};

}  // namespace motavik
