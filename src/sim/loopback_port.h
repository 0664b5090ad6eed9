// In-process doubles for tests of the board link and the panel engine:
//
//  - LoopbackPort: a BytePort wired straight to a SimBoard. A write feeds the
//    board at once and queues its reply; a read takes what is queued. There
//    is no clock and no waiting: a read with fewer bytes queued than asked
//    returns the short count at once, as a real port would after its
//    time-out.
//  - RecordingPauser: a Pauser that sleeps not at all, records each pause,
//    and advances the board's time by it, so the board sees the same time
//    line as on a real wire. Its clock moves by its pauses only.
//  - PortEventLog: one shared, ordered record of the frames written and the
//    pauses taken, so a test can check a whole sequence, pauses included.
//
// Single-threaded: use from the test's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "board/byte_port.h"
#include "board/pauser.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::sim {

/// One entry of a PortEventLog: the bytes of one Write call, or one pause.
struct PortEvent {
  enum class Kind { kFrame, kPause };
  Kind kind = Kind::kFrame;
  std::vector<std::uint8_t> bytes;  // kFrame: the bytes written
  int ms = 0;                       // kPause: the pause in milliseconds

  static PortEvent Frame(std::vector<std::uint8_t> b) { return {Kind::kFrame, std::move(b), 0}; }
  static PortEvent Pause(int ms) { return {Kind::kPause, {}, ms}; }
  bool operator==(const PortEvent&) const = default;
};

using PortEventLog = std::vector<PortEvent>;

/// Path the loopback port answers to unless another is given.
inline constexpr const char* kLoopbackPath = "/dev/ttySIM0";

class LoopbackPort final : public BytePort {
 public:
  explicit LoopbackPort(SimBoard& board, std::string path = kLoopbackPath);

  // BytePort. Open fails with kNotFound while unplugged or for another path.
  bool Open(const std::string& path, PortError* error) override;
  bool Configure(const PortSettings& settings) override;
  void ClearErrors() override;
  bool Write(const std::uint8_t* data, std::size_t n) override;
  long Read(std::uint8_t* buf, std::size_t n) override;
  void Purge() override;
  std::size_t DiscardInput() override;
  /// No line: the board has the bytes the moment they are written.
  LineTiming Timing() const override { return {}; }
  std::size_t QueuedOutput() override { return 0; }
  bool IsUsable() override;
  void Close() override;
  bool IsOpen() const override;

  /// The device goes away: the list entry (if bound) is removed, queued bytes
  /// are lost, and a port open now stays dead (Read -1, Write false,
  /// IsUsable false) until it is closed and opened again after Replug().
  void Unplug();
  /// The device comes back under the same path; its list entry returns.
  void Replug();
  bool plugged() const { return plugged_; }

  /// Records every Write into `log` (nullptr: no record).
  void SetEventLog(PortEventLog* log) { log_ = log; }
  /// Keeps an entry {description, path} in `list` while plugged.
  void BindDeviceList(SimDeviceList* list, std::string description = std::string(kBridgeDescription));

  /// Makes the next Open calls fail with `kind` (kNone: open normally).
  void SetOpenFailure(PortError::Kind kind) { openFailure_ = kind; }
  /// Makes Write fail (a write time-out) while the port stays usable.
  void SetWriteFails(bool fails) { writeFails_ = fails; }

  const std::string& path() const { return path_; }
  std::size_t queued() const { return replies_.size(); }
  const PortSettings& lastSettings() const { return settings_; }
  unsigned openCount() const { return opens_; }
  unsigned purgeCount() const { return purges_; }
  unsigned clearErrorsCount() const { return clearErrors_; }

 private:
  bool Usable() const { return open_ && plugged_ && !stale_; }

  SimBoard& board_;
  std::string path_;
  std::deque<std::uint8_t> replies_;
  std::vector<std::uint8_t> scratch_;
  PortEventLog* log_ = nullptr;
  SimDeviceList* list_ = nullptr;
  std::string description_;
  PortSettings settings_{};
  PortError::Kind openFailure_ = PortError::Kind::kNone;
  bool writeFails_ = false;
  bool open_ = false;
  bool plugged_ = true;
  bool stale_ = false;  // opened before an unplug
  unsigned opens_ = 0;
  unsigned purges_ = 0;
  unsigned clearErrors_ = 0;
};

/// Records pauses instead of sleeping; advances `board` (if given) by each
/// pause and appends it to `log` (if given).
class RecordingPauser final : public Pauser {
 public:
  explicit RecordingPauser(PortEventLog* log = nullptr, SimBoard* board = nullptr)
      : log_(log), board_(board) {}

  Moment Now() const override { return now_; }
  /// Records `ms`; the board's time moves by the whole wait, from now.
  void PauseFrom(Moment from, int ms) override;

  const std::vector<int>& pauses() const { return pauses_; }
  long totalMs() const;
  void Clear() { pauses_.clear(); }

 private:
  PortEventLog* log_;
  SimBoard* board_;
  std::vector<int> pauses_;
  Moment now_{};
};

}  // namespace motavik::sim
