// What the board thread needs of the window system: a thread with an event
// dispatcher of its own (a Qt serial port waits on its notifiers there), and
// the port made on that thread at its first use and destroyed there when the
// thread ends (a Qt object is used only on the thread that made it).
#pragma once

#include <QThread>

#include <functional>
#include <memory>
#include <string>

#include "board/byte_port.h"
#include "panel/panel_host.h"

namespace motavik::qt {

/// Makes the board thread a QThread.
inline PanelHost::ThreadStarter BoardQThread() {
  return [](std::function<void()> body) -> std::function<void()> {
    QThread* thread = QThread::create(std::move(body));
    thread->setObjectName(QStringLiteral("board"));
    thread->start();
    return [thread] {
      thread->wait();
      delete thread;
    };
  };
}

/// A byte port made by `make` on the thread of its first use.
class PortMadeOnUse final : public BytePort {
 public:
  explicit PortMadeOnUse(std::function<std::unique_ptr<BytePort>()> make) : make_(std::move(make)) {}
  /// Destroys the port (on the thread that used it).
  void Release() { port_.reset(); }

  bool Open(const std::string& path, PortError* error) override { return Port().Open(path, error); }
  bool Configure(const PortSettings& settings) override { return Port().Configure(settings); }
  void ClearErrors() override { Port().ClearErrors(); }
  bool Write(const std::uint8_t* data, std::size_t n) override { return Port().Write(data, n); }
  long Read(std::uint8_t* buf, std::size_t n) override { return Port().Read(buf, n); }
  long ReadWithin(std::uint8_t* buf, std::size_t n, std::chrono::milliseconds firstByte) override {
    return Port().ReadWithin(buf, n, firstByte);
  }
  void Purge() override { Port().Purge(); }
  LineTiming Timing() const override { return Port().Timing(); }
  std::size_t QueuedOutput() override { return Port().QueuedOutput(); }
  bool IsUsable() override { return Port().IsUsable(); }
  void Close() override { Port().Close(); }
  bool IsOpen() const override { return port_ && port_->IsOpen(); }

 private:
  BytePort& Port() const {
    if (!port_) port_ = make_();
    return *port_;
  }

  std::function<std::unique_ptr<BytePort>()> make_;
  mutable std::unique_ptr<BytePort> port_;
};

}  // namespace motavik::qt
