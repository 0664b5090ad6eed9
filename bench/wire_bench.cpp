// The board sequences over the real serial port against the simulated board
// in wire-speed mode on a pseudo-terminal, with real pauses: how close each
// comes to what the wire and the sequence's own pauses allow.
//
// Physical limit of one run: every byte that crossed the wire (requests and
// replies) x 11 bits / 111111 baud, plus the pauses the sequence takes.
// Counters per run:
//   limit_ms    the physical limit
//   ratio       measured time / limit (1.00 is the wire itself)
//   wire_bytes  bytes written and received
//   pause_ms    pauses taken
// The reported time is the measured wall-clock time of one run.
//
// WIRE_BENCH_INSTANT=1 serves the board without wire delays: what is left is
// the port's and the pseudo-terminal's own overhead plus the pauses.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "board/board_sequences.h"
#include "kit/pty_rig.h"
#include "panel/controls.h"

namespace motavik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr ControlId kUpdateIcToGui = control::kUpdateIcToGuiButton;
constexpr ControlId kUpdateGuiToIc = control::kUpdateGuiToIcButton;

/// The engine on the simulated board over a pseudo-terminal at wire speed,
/// started and settled. One for the whole run: the benchmarks share it.
struct WireRig : testing::PtyRig {
  WireRig() : PtyRig(sim::PtyServerOptions{.wireSpeed = std::getenv("WIRE_BENCH_INSTANT") == nullptr}) {
    std::string error;
    if (!server.Start(&error)) {
      std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
      return;
    }
    Settle();  // the first tick takes the power-on reset and sends every register once
    engine.PollingCycle();
    ready = link.IsPortHandleOpen();
  }

  bool ready = false;
};

// Made on first use, destroyed before the application object.
std::unique_ptr<WireRig> gRig;

WireRig& Rig() {
  if (!gRig) gRig = std::make_unique<WireRig>();
  return *gRig;
}

constexpr double kBitsPerByte = 11.0;  // start bit, 8 data bits, two stop bits
constexpr double kBaud = 111111.0;

double WireMs(long bytes) { return static_cast<double>(bytes) * kBitsPerByte / kBaud * 1000.0; }

/// Runs `sequence` once per iteration, timing it and summing its limit.
void MeasureAgainstWire(benchmark::State& state, const std::function<void(WireRig&)>& sequence) {
  WireRig& rig = Rig();
  if (!rig.ready) {
    state.SkipWithError("the simulated board did not answer");
    return;
  }
  double measuredMs = 0;
  double limitMs = 0;
  long wireBytes = 0;
  long pauseMs = 0;
  for (auto _ : state) {
    const measure::PortTally before = rig.port.tally();
    const long pausesBefore = rig.pauseTally.totalMs();
    const auto start = Clock::now();
    sequence(rig);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    const measure::PortTally t = rig.port.tally() - before;
    const long pauses = rig.pauseTally.totalMs() - pausesBefore;
    measuredMs += ms;
    limitMs += WireMs(t.WireBytes()) + static_cast<double>(pauses);
    wireBytes += t.WireBytes();
    pauseMs += pauses;
    if (t.emptyReads + t.shortReads + t.failedReads > 0) state.SkipWithError("a reply was missing");
  }
  const double runs = static_cast<double>(state.iterations());
  if (runs == 0) return;
  state.counters["limit_ms"] = limitMs / runs;
  state.counters["ratio"] = measuredMs / limitMs;
  state.counters["wire_bytes"] = static_cast<double>(wireBytes) / runs;
  state.counters["pause_ms"] = static_cast<double>(pauseMs) / runs;
}

void BM_WireFullRead(benchmark::State& state) {
  MeasureAgainstWire(state, [](WireRig& r) { r.engine.OnClick(kUpdateIcToGui); });
}
BENCHMARK(BM_WireFullRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WireFullWrite(benchmark::State& state) {
  MeasureAgainstWire(state, [](WireRig& r) { r.engine.OnClick(kUpdateGuiToIc); });
}
BENCHMARK(BM_WireFullWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WireIdleTick(benchmark::State& state) {
  MeasureAgainstWire(state, [](WireRig& r) { r.engine.PollingCycle(); });
}
BENCHMARK(BM_WireIdleTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_WireBlockRead(benchmark::State& state) {
  MeasureAgainstWire(state, [](WireRig& r) { ReadAcquisitionBlock(r.link, r.engine.board()); });
}
BENCHMARK(BM_WireBlockRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace motavik

// The shared rig is destroyed before the application object it made.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  motavik::gRig.reset();
  return 0;
}
