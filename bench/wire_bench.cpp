// The board sequences over the real serial port against the simulated board
// on a pseudo-terminal, with real pauses: how close each comes to what the
// line and the sequence's own pauses allow, and whether the board got every
// pause in full.
//
// The port is the panel's own (PosixBytePort) and the link its own: the
// bench only counts what passes, so the pauses are timed by the link's own
// rule over the pseudo-terminal's own driver (whose drain would return at
// once). The board takes each request when its last byte has crossed the
// modelled line (99 us a byte) and the server records when; the pause the
// board got after a request is the quiet from its last byte being in to the
// first bit of the next request. Every pause of every run is checked against
// the pause the sequence asked for. The line starts each request when the
// port's write had returned, or when the server read it if that was sooner:
// a server thread that runs late on a busy machine would otherwise start
// the line late and shorten the pause it measures.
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
// The floor is what the same sequence takes in the line and bridge model
// alone, on a modelled clock with no time spent in the program (the
// in-process timed port), with the link's rule: what no program could beat on
// that line and bridge with this traffic. drain4_ms is the same model with
// the rule of pausing from the return of a drain that polls every 4 ms, as a
// USB bridge's driver does.
//
// Counters per run: bound_ms, ratio (measured / bound, over all runs),
// median_ratio (that of the median run), floor_ms, floor_ratio (floor /
// bound), drain4_ms, wire_bytes, pause_ms, below_bound (1 when a run fell
// below its bound), pauses (checked at the board), short_pauses (the board
// got less than asked), least_margin_us (the least of pause got - pause
// asked), late_us_median and late_us_max (how late the server's replies went
// out against the model, over the runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_sequences.h"
#include "board/frame_codec.h"
#include "board/nvm_write.h"
#include "kit/forwarding_port.h"
#include "kit/pty_rig.h"
#include "model/field_catalogue.h"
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

/// Forwards everything to the serial port, feeding the bound and counting
/// what crossed and the frames written. Tells the server when each write had
/// returned, so that its board's time line does not move with the server
/// thread's own delays on a busy machine.
class BenchPort final : public ForwardingPort {
 public:
  BenchPort(BytePort& inner, sim::PtyServer& server) : ForwardingPort(inner), server_(server) {}

  bool Write(const std::uint8_t* data, std::size_t n) override {
    if (!ForwardingPort::Write(data, n)) return false;
    bytesWritten_ += n;
    server_.NoteWritten(bytesWritten_, Clock::now());
    wireBytes += static_cast<long>(n);
    framesWritten += n / kFrameSize;
    if (bound) bound->Written(n);
    return true;
  }

  IdealBound* bound = nullptr;
  long wireBytes = 0;
  long missing = 0;
  std::size_t framesWritten = 0;  // since the server started: it cuts the same frames

 private:
  long Received(std::uint8_t*, std::size_t n, long got) override {
    if (got >= 0) wireBytes += got;
    if (got != static_cast<long>(n)) ++missing;
    if (bound && got > 0) bound->Received(static_cast<std::size_t>(got));
    return got;
  }

  sim::PtyServer& server_;
  std::size_t bytesWritten_ = 0;  // since the server started: it counts the same
};

/// One pause a sequence asked for, after its `frames`-th frame.
struct AskedPause {
  std::size_t frames = 0;
  int ms = 0;
};

/// Sleeps as the link asks, noting each pause, after which frame it came,
/// and feeding the bound.
class BenchPauser final : public Pauser {
 public:
  explicit BenchPauser(const BenchPort& port) : port_(port) {}
  Moment Now() const override { return sleeper_.Now(); }
  void PauseFrom(Moment from, int ms) override {
    sleeper_.PauseFrom(from, ms);
    totalMs += ms;
    asked.push_back({port_.framesWritten, ms});
    if (bound) bound->Paused(ms);
  }
  IdealBound* bound = nullptr;
  long totalMs = 0;
  std::vector<AskedPause> asked;

 private:
  const BenchPort& port_;
  SleepingPauser sleeper_;
};

/// The pauses the board got against those asked: a pause after frame k runs
/// from frame k's last byte in to frame k + 1's first bit; pauses asked one
/// after another (10 ms, then 600 ms) add up. Pauses with no request after
/// them yet are left out.
struct PausesAtTheBoard {
  long checked = 0;
  long shortOnes = 0;
  double leastMarginUs = std::numeric_limits<double>::infinity();

  void Check(const std::vector<AskedPause>& asked, const std::vector<sim::BoardIntake>& intake) {
    for (std::size_t i = 0; i < asked.size();) {
      const std::size_t k = asked[i].frames;
      int ms = 0;
      for (; i < asked.size() && asked[i].frames == k; ++i) ms += asked[i].ms;
      if (k == 0 || k >= intake.size()) continue;
      const double gotUs = std::chrono::duration<double, std::micro>(intake[k].start - intake[k - 1].in).count();
      const double marginUs = gotUs - ms * 1000.0;
      ++checked;
      if (marginUs < 0) ++shortOnes;
      leastMarginUs = std::min(leastMarginUs, marginUs);
    }
  }
};

using Sequence = std::function<void(testing::EngineRig&)>;

/// The same sequence on the in-process board behind the modelled line and
/// bridge, on a modelled clock, once settled: its time in ms, with the link's
/// own rule, or (drain given) pausing from the return of that drain.
double ModelMs(const sim::BridgeOptions& bridge, const Sequence& sequence, const sim::DrainModel* drain = nullptr) {
  sim::SimBoard board;
  sim::ModelClock clock;
  sim::SimDeviceList devices;
  sim::BridgePort port(board, clock, bridge);
  devices.Add({std::string(kBridgeDescription), port.path()});
  sim::ClockPauser byTheLink(clock);
  sim::DrainFirstPauser byTheDrain(clock, port, drain ? *drain : sim::DrainModel{});
  testing::EngineRig rig(port, devices, drain ? static_cast<Pauser&>(byTheDrain) : byTheLink);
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
  WireRig() : PtyBoard(ServerOptions()), port(serial, server), pauser(port), rig(port, devices, pauser) {
    std::string error;
    if (!server.Start(&error)) {
      std::fprintf(stderr, "no pseudo-terminal: %s\n", error.c_str());
      return;
    }
    server.RecordTiming(true);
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

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

/// Runs `sequence` once per iteration, timing it and its bound.
void MeasureAgainstBound(benchmark::State& state, const char* name, const Sequence& sequence) {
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
  const std::size_t askedBefore = w.pauser.asked.size();
  const std::size_t lateBefore = w.server.ReplyLateness().size();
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
  state.counters["median_ratio"] = Median(ratios);
  const sim::BridgeOptions& bridge = w.server.options().bridge;
  const double floorMs = ModelMs(bridge, sequence);
  state.counters["floor_ms"] = floorMs;
  state.counters["floor_ratio"] = floorMs / (boundMs / runs);
  const sim::DrainModel polling4{sim::DrainModel::Kind::kPolling, 4};
  state.counters["drain4_ms"] = ModelMs(bridge, sequence, &polling4);
  state.counters["wire_bytes"] = static_cast<double>(w.port.wireBytes - bytesBefore) / runs;
  state.counters["pause_ms"] = static_cast<double>(w.pauser.totalMs - pausesBefore) / runs;
  const bool below = lowestRatio < 1.0;
  state.counters["below_bound"] = below ? 1 : 0;
  if (below)
    std::fprintf(stderr, "%s: a run took %.3f x its bound, below 1: a bug in the sequence, the simulation or the bound\n",
                 name, lowestRatio);

  PausesAtTheBoard board;
  board.Check({w.pauser.asked.begin() + static_cast<long>(askedBefore), w.pauser.asked.end()}, w.server.Intake());
  state.counters["pauses"] = static_cast<double>(board.checked);
  state.counters["short_pauses"] = static_cast<double>(board.shortOnes);
  state.counters["least_margin_us"] = board.checked > 0 ? board.leastMarginUs : 0;
  if (board.shortOnes > 0)
    std::fprintf(stderr, "%s: the board got %ld of %ld pauses short (by up to %.1f us)\n", name, board.shortOnes,
                 board.checked, -board.leastMarginUs);

  const std::vector<std::chrono::nanoseconds> late = w.server.ReplyLateness();
  std::vector<double> lateUs;
  for (std::size_t i = lateBefore; i < late.size(); ++i)
    lateUs.push_back(std::chrono::duration<double, std::micro>(late[i]).count());
  state.counters["late_us_median"] = Median(lateUs);
  state.counters["late_us_max"] = lateUs.empty() ? 0 : *std::max_element(lateUs.begin(), lateUs.end());
}

void BM_WireFullRead(benchmark::State& state) {
  MeasureAgainstBound(state, "full read", [](testing::EngineRig& r) { r.engine.OnClick(control::kUpdateIcToGuiButton); });
}
BENCHMARK(BM_WireFullRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WireFullWrite(benchmark::State& state) {
  MeasureAgainstBound(state, "full write", [](testing::EngineRig& r) { r.engine.OnClick(control::kUpdateGuiToIcButton); });
}
BENCHMARK(BM_WireFullWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WireNvmWrite(benchmark::State& state) {
  MeasureAgainstBound(state, "NVM write", [](testing::EngineRig& r) {
    WriteNvmAndVerify(r.link, r.state(), /*dsr=*/0);
  });
}
BENCHMARK(BM_WireNvmWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WireIdleTick(benchmark::State& state) {
  MeasureAgainstBound(state, "idle tick", [](testing::EngineRig& r) { r.engine.PollingCycle(); });
}
BENCHMARK(BM_WireIdleTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_WirePageEdit(benchmark::State& state) {
  MeasureAgainstBound(state, "page edit", [](testing::EngineRig& r) {
    static constexpr const Field& gain = CatalogueField("SG");
    const ControlId list = control::OfField(gain.name);
    r.surface.SelectIndex(list, static_cast<int>(gain.Get(r.state().config)) ^ 1);
    r.engine.OnSelectionChange(list);
  });
}
BENCHMARK(BM_WirePageEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_WireClear(benchmark::State& state) {
  MeasureAgainstBound(state, "Clear", [](testing::EngineRig& r) { r.engine.OnClick(control::kClearButton); });
}
BENCHMARK(BM_WireClear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_WireBlockRead(benchmark::State& state) {
  MeasureAgainstBound(state, "block read", [](testing::EngineRig& r) { ReadAcquisitionBlock(r.link, r.state()); });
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
