// Serves a SimBoard on a pseudo-terminal, so that a real serial-port client
// (termios, the board's serial port, q7215ctl) can talk to the simulated board through
// the slave path (for example /dev/pts/7). POSIX only.
//
// A background thread sleeps until the client writes or the next modelled
// moment comes (nothing else wakes it), feeds what the client writes into
// the board, writes the board's replies back and moves the board's time in
// real time (steady clock). The slave side is kept in raw mode and held open
// by the server, so the client can open and close it at will. A pty ignores
// the line speed: any baud rate the client sets, the board's 111111
// included, is accepted.
//
// Unplug() closes the pty: the slave path disappears and an open client sees
// a hang-up (reads fail with EIO or end of file). Replug() creates a new pty,
// with a new path. A bound SimDeviceList follows both.
//
// At wire speed the line and, when given, the USB bridge in front of the
// board are modelled (bridge_model.h) from the moment the server reads the
// client's bytes: the board takes each request when its last byte has
// crossed the line (99 us a byte), and a reply reaches the client when the
// model says, on the bridge's latency-timer grid. A pseudo-terminal cannot
// tell the server that its client asked for low latency, so
// BridgeOptions::lowLatency says whether the driver would have taken it.
//
// The server can keep a record of when the board had each request (so the
// quiet time before each, the pause the board got, can be measured) and of
// how late each reply went out against its modelled moment.
//
// Start, Stop, Unplug, Replug and the accessors may be called from any one
// controlling thread; the destructor stops and joins the server thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/device_list.h"
#include "sim/bridge_model.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::sim {

/// One request as the board took it, on the steady clock: its first bit
/// arrived at `start`, its last byte was in at `in`. Requests are cut at the
/// 13-byte frame boundaries of everything the client wrote.
struct BoardIntake {
  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point in{};
  std::size_t bytes = 0;
};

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

  /// Keeps an entry {description, slave path} in `list` while serving, with
  /// the simulated bridge's USB frame (SimDeviceList::SetBridgeFrame).
  void BindDeviceList(SimDeviceList* list, std::string description = std::string(kBridgeDescription));

  // Simulator controls, passed to the board.
  void SetFaults(const FaultSettings& faults) { board_.SetFaults(faults); }
  FaultSettings faults() const { return board_.faults(); }
  /// The chip reports a reset (POR) until cleared by command 5.
  void ReportReset() { board_.ReportReset(); }

  SimBoard& board() { return board_; }
  const PtyServerOptions& options() const { return options_; }

  /// A client in this process tells that the first `bytes` bytes it wrote
  /// since Start were in the pseudo-terminal by `at` (its write had
  /// returned). The modelled line starts each request at the earlier of that
  /// moment and the moment the server read it, so that the server's own
  /// delays on a busy machine do not move the board's time line.
  void NoteWritten(std::size_t bytes, std::chrono::steady_clock::time_point at);

  /// Starts keeping the record of requests taken and of reply lateness
  /// (cleared), or stops keeping it.
  void RecordTiming(bool on);
  /// The requests the board took while recording, in order.
  std::vector<BoardIntake> Intake() const;
  /// How late each reply went out to the client against the moment the
  /// model had it arrive, while recording, in order (never negative).
  std::vector<std::chrono::nanoseconds> ReplyLateness() const;

  /// Waits until the board has taken the first `bytes` bytes that clients
  /// wrote since the server was made (at once without wire speed). False
  /// when `timeout` passed first.
  bool WaitUntilBytesIn(std::size_t bytes, std::chrono::milliseconds timeout);

 private:
  void Serve(std::chrono::steady_clock::time_point origin);
  void CloseFds();
  // Keep the bound list up to date; with mutex_ held.
  void ListPath();
  void UnlistPath();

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

  std::mutex notesMutex_;  // guards notes_
  struct WrittenNote {
    std::size_t bytes;
    std::chrono::steady_clock::time_point at;
  };
  std::deque<WrittenNote> notes_;

  std::mutex takenMutex_;  // guards bytesTaken_
  std::condition_variable takenChanged_;
  std::size_t bytesTaken_ = 0;
  mutable std::mutex recordMutex_;  // guards the record below
  bool recording_ = false;
  std::vector<BoardIntake> intake_;
  std::vector<std::chrono::nanoseconds> lateness_;
};

}  // namespace motavik::sim
