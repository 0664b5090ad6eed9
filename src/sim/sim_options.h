// How a simulated board is served, as one plain set of options, and the
// command-line options that set them, for the programs that serve one
// (q7215ctl simulate, motavik2 --simulate).
//
// Options (each takes its value as the next argument or after '='):
//   --wire-speed         pace requests and replies as on the wire at 111111 baud
//   --latency-timer MS   the USB bridge holds replies for its latency timer
//                        (1..255 ms; 16 is the driver's default); implies
//                        --wire-speed
//   --low-latency        the driver was asked for low latency: the bridge's
//                        timer runs at 1 ms (a pseudo-terminal cannot pass the
//                        request on, so this says it was taken)
//   --usb-frame-us US    written bytes leave the bridge on USB frame
//                        boundaries of US microseconds (1000 at full speed);
//                        implies --wire-speed
//   --turnaround-us US   the board starts a reply US microseconds after the
//                        request is in; implies --wire-speed
//   --bridge             the typical bridge: 16 ms timer, 1000 us frames,
//                        50 us turnaround; implies --wire-speed
//   --deterministic      readbacks without noise
//   --noise-seed N       seeds the readback noise (default 1)
// and the board's faults of the line (the others are the programs' own):
//   --late-rate F        a fraction F of the replies goes out late
//   --late-ms MS         how late (1..5000 ms, default 80)
//   --stale-rate F       a fraction F of the register replies repeats the
//                        reply before (a stale buffer)
//   --id-run-rate F      a fraction F of the identification replies begins a
//                        run of two damaged alike
//   --block-last-byte B  the block reply's last byte: "checksum" (default),
//                        "random", or the byte B (0x29, 41) every time
// kSimOptions lists them with their value names and help texts, and
// ApplySimOption sets one.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "sim/bridge_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"

namespace motavik::sim {

struct SimulateOptions {
  SimBoardOptions board{};  // deterministic, seed
  FaultSettings faults{};   // the board's faults
  bool wireSpeed = false;
  BridgeOptions bridge{};   // latencyTimerMs, lowLatency, usbFrameUs, turnaroundUs

  PtyServerOptions server() const { return {wireSpeed, bridge}; }
  bool operator==(const SimulateOptions&) const = default;
};

/// One command-line option of a simulated board.
struct SimOption {
  std::string_view name;       // "--latency-timer"
  std::string_view valueName;  // "MS"; empty for a flag
  std::string_view help;       // one line, for --help
  bool fault = false;          // sets one of the board's faults (SimulateOptions::faults)
};

/// Every option ApplySimOption knows, in the order --help lists them.
std::span<const SimOption> SimOptions();

/// Sets option `name` (as listed) from `value` (ignored for a flag). False
/// with a message in `error` for an unknown name or a bad value; `options`
/// is then unchanged.
bool ApplySimOption(std::string_view name, std::string_view value, SimulateOptions& options,
                    std::string* error = nullptr);

}  // namespace motavik::sim
