// The panel engine against the simulated board served on a pseudo-terminal,
// through the real serial port and real pauses: the soak, the wire benchmark
// and the integration tests set it up so. The port and the pauses are
// tallied (kit/tally_port.h), so a run can tell what crossed the wire and how
// long it paused.
#pragma once

#include "board/pauser.h"
#include "board/posix_byte_port.h"
#include "kit/sim_rig.h"
#include "kit/tally_port.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

namespace motavik::testing {

/// The simulated board on a pseudo-terminal, listed in a device list while it
/// is served, and the serial port to reach it. Nothing is served until
/// server.Start().
struct PtyBoard {
  explicit PtyBoard(sim::PtyServerOptions options = {}) : server(board, options) {
    server.BindDeviceList(&devices);
  }
  PtyBoard(const PtyBoard&) = delete;
  PtyBoard& operator=(const PtyBoard&) = delete;

  // The server keeps the list up to date until it is destroyed: the list
  // must outlive it.
  sim::SimBoard board;
  sim::SimDeviceList devices;
  sim::PtyServer server;
  PosixBytePort serial;
};

/// The tallying port and pauser in front of the pseudo-terminal board's
/// serial port and a pauser that sleeps.
struct TalliedPtyBoard : PtyBoard {
  using PtyBoard::PtyBoard;

  measure::TallyPort port{serial};
  SleepingPauser sleeper;
  measure::TallyPauser pauseTally{sleeper};
};

/// The engine rig on the pseudo-terminal board.
struct PtyRig : TalliedPtyBoard, EngineRig {
  explicit PtyRig(sim::PtyServerOptions options = {})
      : TalliedPtyBoard(options), EngineRig(port, devices, pauseTally) {}
};

}  // namespace motavik::testing
