// The board sequences over the real serial port against the simulated board
// on a pseudo-terminal, with real pauses: how close each comes to what the
// line and the sequence's own pauses allow.
//
// The bound of one run is what the same traffic takes on the ideal line:
// every byte at 11 bits / 111111 baud, each request and reply one after the
// other, each pause starting once the request before it is in at the board
// (the board's pause is counted from there), and a write that needs no
// answer overlapping whatever follows it up to its next pause. Nothing can
// be faster, so a ratio below 1 is a bug (in the sequence, the simulation or
// the bound) and the run says so.
//
// WIRE_BENCH_PROFILE picks the line in front of the board:
//   wire       (default) the line alone, replies passed on as they arrive
//   bridge16   the typical USB bridge: 16 ms latency timer, 1 ms USB frames,
//              50 us turnaround
//   bridge1    the same bridge with low latency taken: the timer at 1 ms
// WIRE_BENCH_INSTANT=1 serves the board without any line delay: what is left
// is the port's and the pseudo-terminal's own overhead plus the pauses.
//
// A pseudo-terminal's drain returns at once, so the port here waits for the
// server's modelled line instead, as a serial driver's drain waits for its
// UART.
//
// The floor is what the same sequence takes in the line and bridge model
// alone, on a modelled clock with no time spent in the program (the
// in-process timed port): what no program could beat on that line and
// bridge with this traffic.
//
// Counters per run: bound_ms, ratio (measured / bound, over all runs),
// median_ratio (that of the median run), floor_ms,
// floor_ratio (floor / bound), wire_bytes, pause_ms, below_bound (1 when a
// run fell below its bound).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_sequences.h"
#include "kit/pty_rig.h"
#include "panel/controls.h"
#include "sim/bridge_model.h"
#include "sim/bridge_port.h"

namespace motavik {
namespace {

using Clock = std::chrono::steady_clock;
using sim::BridgeTimeline;

/// The same traffic on the ideal line, timed by the line model.
class IdealBound {
 public:
  void Written(std::size_t n) { lastIn_ = line_.Request(now_, n).last; }
  void Paused(int ms) { now_ = std::max(now_, line_.RequestLineFree()) + std::chrono::milliseconds(ms); }
  void Received(std::size_t n) {
    if (n == 0) return;
    deliveries_.clear();
    line_.Reply(lastIn_, n, deliveries_);
    now_ = std::max(now_, deliveries_.back().at);
  }
  double Ms() const {
    return std::chrono::duration<double, std::milli>(std::max(now_, line_.RequestLineFree())).count();
  }

 private:
  BridgeTimeline line_;
  BridgeTimeline::Time now_{};
  BridgeTimeline::Time lastIn_{};
  std::vector<BridgeTimeline::Delivery> deliveries_;
};

/// The serial port to the pseudo-terminal board, feeding the bound, counting
/// what crossed, and draining as a UART would.
class BenchPort final : public BytePort {
 public:
  BenchPort(BytePort& inner, sim::PtyServer& server) : inner_(inner), server_(server) {}

  bool Open(const std::string& path, PortError* error) override { return inner_.Open(path, error); }
  bool Configure(const PortSettings& settings) override { return inner_.Configure(settings); }
  void ClearErrors() override { inner_.ClearErrors(); }
  bool Write(const std::uint8_t* data, std::size_t n) override {
    if (!inner_.Write(data, n)) return false;
    written_ += n;
    wireBytes += static_cast<long>(n);
    if (bound) bound->Written(n);
    return true;
  }
  long Read(std::uint8_t* buf, std::size_t n) override {
    const long got = inner_.Read(buf, n);
    if (got >= 0) wireBytes += got;
    if (got != static_cast<long>(n)) ++missing;
    if (bound && got > 0) bound->Received(static_cast<std::size_t>(got));
    return got;
  }
  void Purge() override { inner_.Purge(); }
  void Drain() override {
    inner_.Drain();
    server_.WaitUntilBytesIn(written_, std::chrono::seconds(2));
  }
  bool IsUsable() override { return inner_.IsUsable(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }

  IdealBound* bound = nullptr;
  long wireBytes = 0;
  long missing = 0;

 private:
  BytePort& inner_;
  sim::PtyServer& server_;
  std::size_t written_ = 0;  // since the server started: it counts the same
};

class BenchPauser final : public Pauser {
 public:
  void Pause(int ms) override {
    sleeper_.Pause(ms);
    totalMs += ms;
    if (bound) bound->Paused(ms);
  }
  IdealBound* bound = nullptr;
  long totalMs = 0;

 private:
  SleepingPauser sleeper_;
};

/// The same sequence on the in-process board behind the modelled line and
/// bridge, on a modelled clock: its time in ms, once settled.
double FloorMs(const sim::BridgeOptions& bridge, const std::function<void(testing::EngineRig&)>& sequence) {
  sim::SimBoard board;
  sim::ModelClock clock;
  sim::SimDeviceList devices;
  sim::BridgePort port(board, clock, bridge);
  devices.Add({std::string(kBridgeDescription), port.path()});
  sim::ClockPauser pauser(clock);
  testing::EngineRig rig(port, devices, pauser);
  rig.Settle();
  rig.engine.PollingCycle();
  // Over several runs: the moment a run starts on the bridge's grids varies.
  constexpr int kRuns = 20;
  const auto start = clock.Now();
  for (int i = 0; i < kRuns; ++i) sequence(rig);
  return std::chrono::duration<double, std::milli>(clock.Now() - start).count() / kRuns;
}

sim::PtyServerOptions ServerOptions() {
  const char* instant = std::getenv("WIRE_BENCH_INSTANT");
  if (instant && *instant) return {};
  const char* p = std::getenv("WIRE_BENCH_PROFILE");
  const std::string_view profile = p ? p : "wire";
  sim::BridgeOptions bridge{};
  if (profile == "bridge16" || profile == "bridge1") bridge = sim::kTypicalBridge;
  if (profile == "bridge1") bridge.lowLatency = true;
  return {.wireSpeed = true, .bridge = bridge};
}

/// The engine on the simulated board on a pseudo-terminal, started and
/// settled. One for the whole run: the benchmarks share it.
struct WireRig : testing::PtyBoard {
  WireRig() : PtyBoard(ServerOptions()), port(serial, server), rig(port, devices, pauser) {
    std::string error;
    if (!server.Start(&error)) {
      std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
      return;
    }
    rig.Settle();  // the first tick takes the power-on reset and sends every register once
    rig.engine.PollingCycle();
    ready = rig.link.IsPortHandleOpen();
  }

  BenchPort port;
  BenchPauser pauser;
  testing::EngineRig rig;
  bool ready = false;
};

// Made on first use, destroyed before the application object.
std::unique_ptr<WireRig> gRig;

WireRig& Rig() {
  if (!gRig) gRig = std::make_unique<WireRig>();
  return *gRig;
}

/// Runs `sequence` once per iteration, timing it and its bound.
void MeasureAgainstBound(benchmark::State& state, const char* name,
                         const std::function<void(testing::EngineRig&)>& sequence) {
  WireRig& w = Rig();
  if (!w.ready) {
    state.SkipWithError("the simulated board did not answer");
    return;
  }
  double measuredMs = 0;
  double boundMs = 0;
  double lowestRatio = 1e9;
  std::vector<double> ratios;
  const long bytesBefore = w.port.wireBytes;
  const long pausesBefore = w.pauser.totalMs;
  const long missingBefore = w.port.missing;
  for (auto _ : state) {
    IdealBound bound;
    w.port.bound = &bound;
    w.pauser.bound = &bound;
    const auto start = Clock::now();
    sequence(w.rig);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    w.port.bound = nullptr;
    w.pauser.bound = nullptr;
    state.SetIterationTime(ms / 1000.0);
    measuredMs += ms;
    boundMs += bound.Ms();
    lowestRatio = std::min(lowestRatio, ms / bound.Ms());
    ratios.push_back(ms / bound.Ms());
  }
  if (w.port.missing != missingBefore) state.SkipWithError("a reply was missing");
  const double runs = static_cast<double>(state.iterations());
  if (runs == 0) return;
  state.counters["bound_ms"] = boundMs / runs;
  state.counters["ratio"] = measuredMs / boundMs;
  // The median run: a busy machine's stalls move the mean, not the median.
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<long>(ratios.size() / 2), ratios.end());
  state.counters["median_ratio"] = ratios[ratios.size() / 2];
  const double floorMs = FloorMs(w.server.options().bridge, sequence);
  state.counters["floor_ms"] = floorMs;
  state.counters["floor_ratio"] = floorMs / (boundMs / runs);
  state.counters["wire_bytes"] = static_cast<double>(w.port.wireBytes - bytesBefore) / runs;
  state.counters["pause_ms"] = static_cast<double>(w.pauser.totalMs - pausesBefore) / runs;
  const bool below = lowestRatio < 1.0;
  state.counters["below_bound"] = below ? 1 : 0;
  if (below)
    std::fprintf(stderr, "%s: a run took %.3f x its bound, below 1: a bug in the sequence, the simulation or the bound\n",
                 name, lowestRatio);
}

void BM_WireFullRead(benchmark::State& state) {
  MeasureAgainstBound(state, "full read", [](testing::EngineRig& r) { r.engine.OnClick(control::kUpdateIcToGuiButton); });
}
BENCHMARK(BM_WireFullRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WireFullWrite(benchmark::State& state) {
  MeasureAgainstBound(state, "full write", [](testing::EngineRig& r) { r.engine.OnClick(control::kUpdateGuiToIcButton); });
}
BENCHMARK(BM_WireFullWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WireIdleTick(benchmark::State& state) {
  MeasureAgainstBound(state, "idle tick", [](testing::EngineRig& r) { r.engine.PollingCycle(); });
}
BENCHMARK(BM_WireIdleTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_WireBlockRead(benchmark::State& state) {
  MeasureAgainstBound(state, "block read", [](testing::EngineRig& r) { ReadAcquisitionBlock(r.link, r.engine.board()); });
}
BENCHMARK(BM_WireBlockRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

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
