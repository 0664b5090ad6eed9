// Serves a SimBoard on a pseudo-terminal, so that a real serial-port client
// (termios, QSerialPort, q7215ctl) can talk to the simulated board through
// the slave path (for example /dev/pts/7). POSIX only.
//
// A background thread waits on the master side with poll(), feeds what the
// client writes into the board, writes the board's replies back and advances
// the board's time in real time (steady clock). The slave side is kept in raw
// mode and held open by the server, so the client can open and close it at
// will. A pty ignores the line speed: any baud rate the client sets, the
// board's 111111 included, is accepted.
//
// Unplug() closes the pty: the slave path disappears and an open client sees
// a hang-up (reads fail with EIO or end of file). Replug() creates a new pty,
// with a new path. A bound SimDeviceList follows both.
//
// At wire speed the line and, when given, the USB bridge in front of the
// board are modelled (bridge_model.h): a reply reaches the client when the
// model says, on the bridge's latency-timer grid. A pseudo-terminal cannot
// tell the server that its client asked for low latency, so
// BridgeOptions::lowLatency says whether the driver would have taken it; nor
// can a client's drain wait for the modelled line (a pty's drain returns at
// once): WaitUntilBytesIn does that wait for whoever needs it.
//
// Start, Stop, Unplug, Replug and the accessors may be called from any one
// controlling thread; the destructor stops and joins the server thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "board/device_list.h"
#include "sim/bridge_model.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::sim {

struct PtyServerOptions {
  /// Paces the exchange as the board's wire would: 11 bits per byte (start,
  /// 8 data, 2 stop) at 111111 baud, about 99 us. A request takes its bytes'
  /// time to reach the board, and its reply its own bytes' time to come back.
  bool wireSpeed = false;
  /// The USB bridge in front of the board, at wire speed only (none by default).
  BridgeOptions bridge{};
};

class PtyServer {
 public:
  explicit PtyServer(SimBoard& board, PtyServerOptions options = {});
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  /// Creates the pty and starts serving. False (with the reason in `error`)
  /// when no pty can be had. Harmless when already serving.
  bool Start(std::string* error = nullptr);
  /// Stops serving and closes the pty; the slave path disappears.
  void Stop();
  bool serving() const;

  /// The slave path clients open; empty while unplugged or stopped.
  std::string slavePath() const;

  /// The board's cable is pulled: as Stop(), and the bound list loses the entry.
  void Unplug();
  /// The cable comes back: a new pty with a new path; the bound list follows.
  bool Replug(std::string* error = nullptr);

  /// Keeps an entry {description, slave path} in `list` while serving.
  void BindDeviceList(SimDeviceList* list, std::string description = std::string(kBridgeDescription));

  // Simulator controls, passed to the board.
  void SetFaults(const FaultSettings& faults) { board_.SetFaults(faults); }
  FaultSettings faults() const { return board_.faults(); }
  /// The chip reports a reset (POR) until cleared by command 5.
  void ReportReset() { board_.ReportReset(); }

  SimBoard& board() { return board_; }
  const PtyServerOptions& options() const { return options_; }

  /// Waits until the first `bytes` bytes that clients wrote since the server
  /// was made are in at the board, as a serial port's drain waits for its
  /// line (at once without wire speed). False when `timeout` passed first.
  bool WaitUntilBytesIn(std::size_t bytes, std::chrono::milliseconds timeout);

 private:
  void Serve();
  void CloseFds();

  SimBoard& board_;
  PtyServerOptions options_;
  mutable std::mutex mutex_;  // guards path_, list_, description_ and the fds while not serving
  std::string path_;
  std::string lastPath_;  // the path before the last unplug
  SimDeviceList* list_ = nullptr;
  std::string description_;
  int master_ = -1;
  int slave_ = -1;     // held open so the master never sees a hang-up
  int wakeRead_ = -1;  // self-pipe that ends the server's poll
  int wakeWrite_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  // Bytes taken in from clients, and when the modelled line has them all in.
  std::mutex lineMutex_;
  std::condition_variable lineChanged_;
  std::size_t bytesTakenIn_ = 0;
  std::chrono::steady_clock::time_point lineFreeAt_{};
};

}  // namespace motavik::sim
