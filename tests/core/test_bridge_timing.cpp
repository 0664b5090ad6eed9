// The line and USB bridge model, and the board sequences on it with a
// modelled clock: every pause a sequence takes is the board's to use in full,
// counted from the moment the request before it is in at the board.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "board/board_sequences.h"
#include "board/frame_codec.h"
#include "kit/sim_rig.h"
#include "panel/controls.h"
#include "sim/bridge_model.h"
#include "sim/bridge_port.h"
#include "sim/sim_options.h"

namespace motavik::testing {
namespace {

using sim::BridgeOptions;
using sim::BridgeTimeline;
using namespace std::chrono_literals;
using Time = BridgeTimeline::Time;

Time Bytes(std::size_t n) { return BridgeTimeline::ByteTime(n); }

// ---- The model ---------------------------------------------------------------

TEST(BridgeTimeline, ByteTimeIsElevenBitsAt111111Baud) {
  EXPECT_EQ(Bytes(1), 99000ns);  // 99.000099 us
  EXPECT_EQ(Bytes(13), 1287001ns);
  EXPECT_NEAR(sim::WireSeconds(49), 49 * 11 / 111111.0, 1e-12);
}

TEST(BridgeTimeline, RequestsQueueOnTheLineAndStartOnUsbFrames) {
  struct Case {
    std::string name;
    int usbFrameUs;
    Time handed;
    Time begins;  // the first byte starts out
  };
  const Case cases[] = {
      {"no frames: at once", 0, 300us, 300us},
      {"next frame boundary", 1000, 300us, 1ms},
      {"on a boundary: the next frame", 1000, 2ms, 3ms},
      {"125 us frames", 125, 300us, 375us},
  };
  for (const Case& c : cases) {
    BridgeTimeline line({.usbFrameUs = c.usbFrameUs});
    const BridgeTimeline::Crossing in = line.Request(c.handed, 13);
    EXPECT_EQ(in.first, c.begins + Bytes(1)) << c.name;
    EXPECT_EQ(in.last, c.begins + Bytes(13)) << c.name;
    EXPECT_EQ(line.RequestLineFree(), in.last) << c.name;
  }
  BridgeTimeline line;
  line.Request(0ns, 13);
  EXPECT_EQ(line.Request(100us, 13).last, Bytes(13) + Bytes(13)) << "a second request waits for the line";
}

TEST(BridgeTimeline, RepliesReachThePcOnTheLatencyTimersGrid) {
  struct Case {
    std::string name;
    BridgeOptions bridge;
    Time in;
    std::size_t bytes;
    std::vector<BridgeTimeline::Delivery> expected;
  };
  const Time in = Bytes(13);
  const Case cases[] = {
      {"no bridge: when the last byte is in", {}, in, 13, {{in + Bytes(13), 13}}},
      {"turnaround first", {.turnaroundUs = 50}, in, 13, {{in + 50us + Bytes(13), 13}}},
      {"16 ms timer", {.latencyTimerMs = 16}, in, 13, {{16ms, 13}}},
      // The reply crosses from 1.29 to 2.57 ms: what is in by 2 ms goes then.
      {"low latency: 1 ms", {.latencyTimerMs = 16, .lowLatency = true}, in, 13, {{2ms, 7}, {3ms, 6}}},
      {"a block reply waits for the timer", {.latencyTimerMs = 16}, in, 49, {{16ms, 49}}},
      // Bytes in by 1 ms go at 1 ms, the rest at 2 ms.
      {"a tick in the middle of a reply", {.latencyTimerMs = 1, .turnaroundUs = 0}, 500us, 13,
       {{1ms, 5}, {2ms, 8}}},
      // 62 bytes make a packet, sent when its last byte is in; the rest waits.
      {"a full packet goes at once", {.latencyTimerMs = 16}, 0ns, 100, {{Bytes(62), 62}, {16ms, 38}}},
  };
  for (const Case& c : cases) {
    BridgeTimeline line(c.bridge);
    std::vector<BridgeTimeline::Delivery> out;
    line.Reply(c.in, c.bytes, out);
    ASSERT_EQ(out.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].at, c.expected[i].at) << c.name << ", delivery " << i;
      EXPECT_EQ(out[i].bytes, c.expected[i].bytes) << c.name << ", delivery " << i;
    }
  }
}

TEST(BridgeTimeline, LowLatencyLeavesABridgeWithoutTimerAlone) {
  EXPECT_EQ((BridgeOptions{.latencyTimerMs = 16, .lowLatency = true}).EffectiveLatencyTimerMs(), 1);
  EXPECT_EQ((BridgeOptions{.latencyTimerMs = 16}).EffectiveLatencyTimerMs(), 16);
  EXPECT_EQ((BridgeOptions{.lowLatency = true}).EffectiveLatencyTimerMs(), 0);
}

// ---- The command-line options ------------------------------------------------

TEST(SimOptions, EachNameSetsItsField) {
  struct Case {
    std::string name, value;
    bool ok;
    sim::SimulateOptions expected;
  };
  sim::SimulateOptions bridge;
  bridge.wireSpeed = true;
  bridge.bridge = sim::kTypicalBridge;
  const Case cases[] = {
      {"--wire-speed", "", true, {.wireSpeed = true}},
      {"--latency-timer", "16", true, {.wireSpeed = true, .bridge = {.latencyTimerMs = 16}}},
      {"--latency-timer", "0", false, {}},
      {"--latency-timer", "256", false, {}},
      {"--latency-timer", "16ms", false, {}},
      {"--low-latency", "", true, {.bridge = {.lowLatency = true}}},
      {"--usb-frame-us", "1000", true, {.wireSpeed = true, .bridge = {.usbFrameUs = 1000}}},
      {"--usb-frame-us", "-1", false, {}},
      {"--turnaround-us", "50", true, {.wireSpeed = true, .bridge = {.turnaroundUs = 50}}},
      {"--bridge", "", true, bridge},
      {"--deterministic", "", true, {.board = {.deterministic = true}}},
      {"--noise-seed", "4294967295", true, {.board = {.seed = 4294967295u}}},
      {"--noise-seed", "4294967296", false, {}},
      {"--latency", "16", false, {}},
  };
  for (const Case& c : cases) {
    sim::SimulateOptions o;
    std::string error;
    EXPECT_EQ(sim::ApplySimOption(c.name, c.value, o, &error), c.ok) << c.name << " " << c.value;
    EXPECT_EQ(o, c.expected) << c.name << " " << c.value;
    EXPECT_EQ(error.empty(), c.ok) << c.name << " " << c.value;
  }
  for (const sim::SimOption& listed : sim::SimOptions()) {
    sim::SimulateOptions o;
    EXPECT_TRUE(sim::ApplySimOption(listed.name, listed.valueName.empty() ? "" : "1", o)) << listed.name;
  }
}

TEST(SimOptions, LowLatencyAndTheTypicalBridgeCombineInEitherOrder) {
  sim::SimulateOptions a, b;
  ASSERT_TRUE(sim::ApplySimOption("--low-latency", "", a));
  ASSERT_TRUE(sim::ApplySimOption("--bridge", "", a));
  ASSERT_TRUE(sim::ApplySimOption("--bridge", "", b));
  ASSERT_TRUE(sim::ApplySimOption("--low-latency", "", b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.bridge.EffectiveLatencyTimerMs(), 1);
  EXPECT_EQ(a.server().bridge, a.bridge);
}

// ---- The sequences on the timed line -------------------------------------------

/// Forwards to another port but does not wait for the line to drain, as a
/// pseudo-terminal's drain does not.
class NoDrainPort final : public BytePort {
 public:
  explicit NoDrainPort(BytePort& inner) : inner_(inner) {}
  bool Open(const std::string& path, PortError* error) override { return inner_.Open(path, error); }
  bool Configure(const PortSettings& settings) override { return inner_.Configure(settings); }
  void ClearErrors() override { inner_.ClearErrors(); }
  bool Write(const std::uint8_t* data, std::size_t n) override { return inner_.Write(data, n); }
  long Read(std::uint8_t* buf, std::size_t n) override { return inner_.Read(buf, n); }
  void Purge() override { inner_.Purge(); }
  bool IsUsable() override { return inner_.IsUsable(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }

 private:
  BytePort& inner_;
};

/// The engine on the simulated board behind the timed line and bridge, on a
/// modelled clock, the traffic recorded with its moments.
struct TimedRig {
  explicit TimedRig(BridgeOptions bridge, bool drains = true)
      : port(board, clock, bridge), noDrain(port), pauser(clock, &traffic),
        rig(drains ? static_cast<BytePort&>(port) : noDrain, devices, pauser) {
    devices.Add({std::string(kBridgeDescription), port.path()});
    port.SetTraffic(&traffic);
    rig.Settle();
    traffic.clear();
  }

  sim::SimBoard board;
  sim::ModelClock clock;
  sim::SimDeviceList devices;
  sim::BridgePort port;
  NoDrainPort noDrain;
  sim::TimedTraffic traffic;
  sim::ClockPauser pauser;
  EngineRig rig;
};

bool IsCommand(const sim::TimedEvent& e, std::uint32_t code) {
  if (e.kind != sim::TimedEvent::Kind::kRequest || e.bytes.size() != kFrameSize) return false;
  const BoardFrame f = EncodeFrame(FrameCommand::kWrite, address::kCommandRegister, code);
  return std::equal(f.begin(), f.end(), e.bytes.begin());
}

/// From the last byte of command `code` reaching the board to the first byte
/// of the next request reaching it; nullopt when there is no such pair.
std::optional<Time> QuietAfterCommand(const sim::TimedTraffic& traffic, std::uint32_t code) {
  for (std::size_t i = 0; i < traffic.size(); ++i) {
    if (!IsCommand(traffic[i], code)) continue;
    for (std::size_t j = i + 1; j < traffic.size(); ++j)
      if (traffic[j].kind == sim::TimedEvent::Kind::kRequest) return traffic[j].first - traffic[i].last;
  }
  return std::nullopt;
}

struct Sequence {
  std::string name;
  std::uint32_t command;
  Time pause;
  void (*run)(EngineRig&);
};

const Sequence kSequences[] = {
    {"full write", 2, 50ms, [](EngineRig& r) { r.engine.OnClick(control::kUpdateGuiToIcButton); }},
    {"full read", 1, 100ms, [](EngineRig& r) { r.engine.OnClick(control::kUpdateIcToGuiButton); }},
    {"idle tick", 6, 1ms, [](EngineRig& r) { r.engine.PollingCycle(); }},
    {"block read", 3, 13ms, [](EngineRig& r) { ReadAcquisitionBlock(r.link, r.engine.board()); }},
    {"Clear", 5, 10ms, [](EngineRig& r) { r.engine.OnClick(control::kClearButton); }},
};

const BridgeOptions kLowLatencyBridge{16, true, 1000, 50};

// Each pause starts once the request before it is in at the board: on the
// plain line, behind the typical bridge at 16 ms and with low latency.
TEST(TimedSequences, TheBoardGetsEveryPauseAfterTheCommandIsIn) {
  for (const BridgeOptions& bridge : {BridgeOptions{}, sim::kTypicalBridge, kLowLatencyBridge}) {
    for (const Sequence& s : kSequences) {
      TimedRig t(bridge);
      s.run(t.rig);
      const std::string where = s.name + ", timer " + std::to_string(bridge.EffectiveLatencyTimerMs()) + " ms";
      const std::optional<Time> quiet = QuietAfterCommand(t.traffic, s.command);
      ASSERT_TRUE(quiet) << where;
      EXPECT_GE(*quiet, s.pause) << where;
      // And every pause of the sequence, the 1 ms after each register of the
      // full write included: it begins when the request before it is in.
      Time lastIn{};
      for (const sim::TimedEvent& e : t.traffic) {
        if (e.kind == sim::TimedEvent::Kind::kRequest) lastIn = e.last;
        else EXPECT_GE(e.handed, lastIn) << where << ": a pause began before its request was in";
      }
    }
  }
}

// Without the drain, a pause overlaps its command on the line: the full
// write's 31 registers back up the line, and the board gets less than its
// 50 ms after command 2. The check above would catch it.
TEST(TimedSequences, WithoutTheDrainTheFullWriteShortensTheBoardsPause) {
  TimedRig t(BridgeOptions{}, /*drains=*/false);
  kSequences[0].run(t.rig);
  const std::optional<Time> quiet = QuietAfterCommand(t.traffic, 2);
  ASSERT_TRUE(quiet);
  EXPECT_LT(*quiet, 50ms);
}

// The modelled times of the sequences on the plain line are the wire's own:
// bytes x 11 / 111111 s plus the pauses, each pause after its request is in.
TEST(TimedSequences, OnThePlainLineASequenceTakesItsWireTimeAndPauses) {
  struct Case {
    std::string name;
    void (*run)(EngineRig&);
    Time expected;
  };
  const Case cases[] = {
      // Command 6, 1 ms, three reads, and the identification read.
      {"idle tick", kSequences[2].run, Bytes(13) + 1ms + 4 * Bytes(26)},
      // Command 3, 13 ms, a 13-byte request and its 49-byte reply.
      {"block read", kSequences[3].run, Bytes(13) + 13ms + Bytes(13 + 49)},
      // Command 1, 100 ms, 42 reads.
      {"full read", kSequences[1].run, Bytes(13) + 100ms + 42 * Bytes(26)},
      // 31 registers with 1 ms each, command 2, 50 ms, two reads.
      {"full write", kSequences[0].run, 31 * (Bytes(13) + 1ms) + Bytes(13) + 50ms + 2 * Bytes(26)},
  };
  for (const Case& c : cases) {
    TimedRig t(BridgeOptions{});
    const Time start = t.clock.Now();
    c.run(t.rig);
    // Within a microsecond: the byte times are rounded to the nanosecond.
    using Us = std::chrono::duration<double, std::micro>;
    EXPECT_NEAR(Us(t.clock.Now() - start).count(), Us(c.expected).count(), 1.0) << c.name;
  }
}

}  // namespace
}  // namespace motavik::testing
