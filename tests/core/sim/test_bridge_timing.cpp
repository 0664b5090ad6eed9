// The line and USB bridge model, and the board sequences on it with a
// modelled clock: every pause a sequence takes is the board's to use in full,
// counted from the moment the request before it is in at the board, whatever
// the port's driver does when drained.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_sequences.h"
#include "board/frame_codec.h"
#include "board/nvm_write.h"
#include "kit/forwarding_port.h"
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
      {"--late-rate", "0.25", true, {.faults = {.lateRate = 0.25}}},
      {"--late-rate", "1.5", false, {}},
      {"--late-ms", "1300", true, {.faults = {.lateMs = 1300}}},
      {"--late-ms", "0", false, {}},
      {"--stale-rate", "1", true, {.faults = {.staleRate = 1.0}}},
      {"--id-run-rate", "0.5", true, {.faults = {.idRunRate = 0.5}}},
      {"--block-last-byte", "0x29", true, {.faults = {.blockLastByte = sim::BlockLastByte::kConstant}}},
      {"--block-last-byte", "7", true,
       {.faults = {.blockLastByte = sim::BlockLastByte::kConstant, .blockLastValue = 7}}},
      {"--block-last-byte", "random", true, {.faults = {.blockLastByte = sim::BlockLastByte::kRandom}}},
      {"--block-last-byte", "checksum", true, {}},
      {"--block-last-byte", "0x100", false, {}},
      {"--block-last-byte", "", false, {}},
      {"--drop-rate", "0.05", true, {.faults = {.dropRate = 0.05}}},
      {"--silent-after", "0", true, {.faults = {.silentAfterFrames = 0}}},
      {"--once-fault", "short", true, {.faults = {.onceFault = sim::ReplyFault::kShort}}},
      {"--once-fault", "late", false, {}},
      {"--once-at-frame", "0", false, {}},
      {"--nvm-bad-register", "29", true, {.faults = {.nvmBadRegister = 29}}},
      {"--nvm-bad-register", "30", false, {}},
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
    const std::string_view value = listed.valueName.empty()                 ? ""
                                   : listed.value == sim::SimValue::kChoice ? listed.choices.substr(0, listed.choices.find('|'))
                                                                            : "1";
    EXPECT_TRUE(sim::ApplySimOption(listed.name, value, o)) << listed.name;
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

// ---- When the link's pauses begin --------------------------------------------

/// The timed port, with a driver that reports `held` bytes still queued,
/// and that may not see the bridge in front of it (as a pseudo-terminal
/// cannot see a simulated one).
class HoldingPort final : public ForwardingPort {
 public:
  explicit HoldingPort(BytePort& inner) : ForwardingPort(inner) {}
  std::size_t held = 0;
  bool seesTheBridge = true;

  LineTiming Timing() const override {
    LineTiming t = ForwardingPort::Timing();
    if (!seesTheBridge) t.handOver = {};
    return t;
  }
  std::size_t QueuedOutput() override { return held; }

};

// A pause begins once the bytes before it are in by the link's reckoning:
// from the moment it handed them over, the USB frame they may wait for, then
// each byte's time, one write after another; never before the board has them
// in the model; at once after a complete reply.
TEST(LinkPauses, BeginOnceTheBytesAreInByTheLinksReckoning) {
  struct Case {
    std::string name;
    int usbFrameUs;
    std::size_t writes;     // 13-byte frames written back to back
    bool thenRead;          // a read of the identification after them
    std::size_t held;       // what the driver says it still holds at the pause
    std::size_t bytesUntil; // the pause begins this many bytes' time after the writes,
    bool frameFirst;        // and a USB frame more
    bool listed = false;    // the port does not see the bridge, the device list knows of it
  };
  const Case cases[] = {
      {"one frame on the plain line", 0, 1, false, 0, 13, false},
      {"behind a bridge: its USB frame first", 1000, 1, false, 0, 13, true},
      {"a bridge only the device list knows of", 1000, 1, false, 0, 13, true, true},
      {"two frames: the second after the first", 0, 2, false, 0, 26, false},
      {"a driver holding bytes back: they start now", 0, 1, false, 100, 100, false},
      {"the held bytes behind a bridge", 1000, 1, false, 100, 100, true},
      {"a complete reply: the board has the request", 1000, 1, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    sim::SimBoard board;
    sim::ModelClock clock;
    sim::SimDeviceList devices;
    sim::BridgePort timed(board, clock, {.usbFrameUs = c.usbFrameUs});
    HoldingPort port(timed);
    devices.Add({std::string(kBridgeDescription), timed.path()});
    if (c.listed) {
      port.seesTheBridge = false;
      devices.SetBridgeFrame(timed.path(), std::chrono::microseconds(c.usbFrameUs));
    }
    sim::TimedTraffic traffic;
    sim::ClockPauser pauser(clock, &traffic);
    BoardLink link(port, devices, pauser);
    link.Reconnect();
    ASSERT_TRUE(link.IsPortHandleOpen()) << c.name;
    clock.AdvanceTo(clock.Now() + 100ms);  // the line long free
    const Time at = clock.Now() + 300us;
    clock.AdvanceTo(at);
    for (std::size_t i = 0; i < c.writes; ++i) link.WriteCommand(15);
    if (c.thenRead) ReadBoardId(link);
    const Time readDone = clock.Now();
    port.held = c.held;
    traffic.clear();
    link.Pause(1);
    ASSERT_EQ(traffic.size(), 1u) << c.name;
    const Time begins = traffic[0].handed;
    if (c.thenRead) {
      EXPECT_EQ(begins, readDone) << c.name;
    } else {
      const Time frame = c.frameFirst ? Time(std::chrono::microseconds(c.usbFrameUs)) : Time(0);
      EXPECT_EQ(begins, at + frame + timed.Timing().perByte * static_cast<long>(c.bytesUntil)) << c.name;
    }
    EXPECT_GE(begins, timed.BytesIn()) << c.name << ": before the model has the bytes in";
    EXPECT_EQ(traffic[0].last, begins + 1ms) << c.name;
  }
}

// ---- The sequences on the timed line -------------------------------------------

/// What times the pauses: the link's own reckoning, or the rule of pausing
/// from the return of the port's drain.
enum class Rule { kLinkReckons, kDrainFirst };

/// The timed port behind a driver whose drain ends as `drain` says, and
/// whose output queue says what such a driver says: nothing for one whose
/// drain returns at once (a pseudo-terminal), the bytes not yet started out
/// for one that drains honestly (a driver that counts its transmitter's
/// queue), nothing once the bridge took them for one that polls (a USB
/// bridge's: the bridge takes every write whole).
class DriverPort final : public ForwardingPort {
 public:
  DriverPort(sim::BridgePort& inner, sim::ModelClock& clock, sim::DrainModel drain)
      : ForwardingPort(inner), bridge_(inner), clock_(clock), drain_(drain) {}

  bool Write(const std::uint8_t* data, std::size_t n) override {
    if (!ForwardingPort::Write(data, n)) return false;
    pending_.push_back({bridge_.BytesIn(), n});
    return true;
  }
  std::size_t QueuedOutput() override {
    while (!pending_.empty() && pending_.front().in <= clock_.Now()) pending_.pop_front();
    if (drain_.kind != sim::DrainModel::Kind::kHonest) return 0;
    // Of each write, the bytes after the one on the wire have not left.
    std::size_t queued = 0;
    for (const Pending& w : pending_)
      queued += std::min(w.bytes, static_cast<std::size_t>((w.in - clock_.Now()) / Bytes(1)));
    return queued;
  }

 private:
  struct Pending {
    Time in;  // the last byte of a write is in
    std::size_t bytes;
  };
  sim::BridgePort& bridge_;
  sim::ModelClock& clock_;
  sim::DrainModel drain_;
  std::deque<Pending> pending_;  // writes not yet all in
};

/// The engine on the simulated board behind the timed line and bridge, on a
/// modelled clock, the traffic recorded with its moments.
struct TimedRig {
  TimedRig(BridgeOptions bridge, sim::DrainModel drain, Rule rule = Rule::kLinkReckons)
      : port(board, clock, bridge), driver(port, clock, drain), byTheLink(clock, &traffic),
        byTheDrain(clock, port, drain, &traffic),
        rig(driver, devices, rule == Rule::kLinkReckons ? static_cast<Pauser&>(byTheLink) : byTheDrain) {
    devices.Add({std::string(kBridgeDescription), port.path()});
    port.SetTraffic(&traffic);
    rig.Settle();
    traffic.clear();
  }

  sim::SimBoard board;
  sim::ModelClock clock;
  sim::SimDeviceList devices;
  sim::BridgePort port;
  DriverPort driver;
  sim::TimedTraffic traffic;
  sim::ClockPauser byTheLink;
  sim::DrainFirstPauser byTheDrain;
  EngineRig rig;
};

/// The pauses the board got, against those asked: a pause runs from the last
/// byte of the request before it being in to the first bit of the next
/// request; pauses asked one after another add up.
struct PauseCheck {
  int checked = 0;
  std::vector<std::string> shortOnes;  // "after request N: X us of Y ms"
};

PauseCheck CheckPausesAtTheBoard(const sim::TimedTraffic& traffic) {
  PauseCheck check;
  const sim::TimedEvent* before = nullptr;
  std::size_t requests = 0;
  int asked = 0;
  for (const sim::TimedEvent& e : traffic) {
    if (e.kind == sim::TimedEvent::Kind::kPause) {
      asked += e.ms;
      continue;
    }
    if (before && asked > 0) {
      ++check.checked;
      const Time got = e.start - before->last;
      if (got < std::chrono::milliseconds(asked))
        check.shortOnes.push_back("after request " + std::to_string(requests) + ": " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(got).count()) +
                                  " us of " + std::to_string(asked) + " ms");
    }
    before = &e;
    ++requests;
    asked = 0;
  }
  return check;
}

std::string Where(const std::string& sequence, const BridgeOptions& bridge, const std::string& drain) {
  return sequence + ", timer " + std::to_string(bridge.EffectiveLatencyTimerMs()) + " ms, " + drain + " drain";
}

struct Sequence {
  std::string name;
  void (*run)(TimedRig&);
};

const Sequence kSequences[] = {
    {"full write", [](TimedRig& t) { t.rig.engine.OnClick(control::kUpdateGuiToIcButton); }},
    {"full read", [](TimedRig& t) { t.rig.engine.OnClick(control::kUpdateIcToGuiButton); }},
    {"idle tick", [](TimedRig& t) { t.rig.engine.PollingCycle(); }},
    {"block read", [](TimedRig& t) { ReadAcquisitionBlock(t.rig.link, t.rig.state()); }},
    {"Clear", [](TimedRig& t) { t.rig.engine.OnClick(control::kClearButton); }},
    {"NVM write", [](TimedRig& t) { WriteNvmAndVerify(t.rig.link, t.rig.state(), 0); }},
    {"page edit",
     [](TimedRig& t) {
       const ControlId list = control::OfField("SG");
       t.rig.surface.SelectIndex(list, t.rig.surface.SelectedIndex(list) ^ 1);
       t.rig.engine.OnSelectionChange(list);
     }},
    {"reset report", [](TimedRig& t) {
       t.board.ReportReset();
       t.rig.engine.PollingCycle();
     }},
};

struct NamedDrain {
  std::string name;
  sim::DrainModel drain;
};

const NamedDrain kDrains[] = {
    {"instant", {sim::DrainModel::Kind::kInstant}},
    {"honest", {sim::DrainModel::Kind::kHonest}},
    {"4 ms polling", {sim::DrainModel::Kind::kPolling, 4}},
};

const BridgeOptions kLowLatencyBridge{16, true, 1000, 50};
const BridgeOptions kLines[] = {BridgeOptions{}, sim::kTypicalBridge, kLowLatencyBridge};

/// Runs a sequence, then reads the identification, so that its last pause
/// too has a request after it.
void RunThenRead(TimedRig& t, const Sequence& s) {
  s.run(t);
  ReadBoardId(t.rig.link);
}

// Every pause of every sequence is the board's in full, on the plain line,
// behind the typical bridge at 16 ms and with low latency, whatever the
// driver's drain does; and a slow drain costs nothing, since the link never
// waits on it.
TEST(TimedSequences, TheBoardGetsEveryPauseInFullWhateverTheDrain) {
  for (const BridgeOptions& bridge : kLines) {
    for (const Sequence& s : kSequences) {
      std::optional<Time> took;
      for (const NamedDrain& d : kDrains) {
        const std::string where = Where(s.name, bridge, d.name);
        TimedRig t(bridge, d.drain);
        const Time start = t.clock.Now();
        RunThenRead(t, s);
        const PauseCheck check = CheckPausesAtTheBoard(t.traffic);
        EXPECT_GT(check.checked, 0) << where;
        EXPECT_TRUE(check.shortOnes.empty()) << where << ": " << check.shortOnes.front();
        if (!took) took = t.clock.Now() - start;
        EXPECT_EQ(t.clock.Now() - start, *took) << where << ": the drain changed the time";
      }
    }
  }
}

// Pausing from the drain's return instead: a drain that returns at once
// leaves the board short, as on a pseudo-terminal (the 1 ms after each
// register of the full write, and command 2's 50 ms, overlap the writes
// queued on the line); an honest drain holds; a drain that polls every 4 ms
// holds too, but costs the full write a tick of it for every register.
TEST(TimedSequences, PausingFromTheDrainIsShortOrSlow) {
  const Sequence& fullWrite = kSequences[0];
  const BoardFrame command2 = EncodeFrame(FrameCommand::kWrite, address::kCommandRegister, 2);
  // From the start to command 2 being in at the board: the 31 registers and
  // their pauses, without the reads after, which wait for the bridge's timer.
  const auto untilCommand2 = [&](const TimedRig& t, Time start) {
    for (const sim::TimedEvent& e : t.traffic)
      if (e.kind == sim::TimedEvent::Kind::kRequest && std::equal(command2.begin(), command2.end(), e.bytes.begin()))
        return e.last - start;
    return Time::max();
  };
  for (const BridgeOptions& bridge : kLines) {
    TimedRig byTheLink(bridge, {});
    Time start = byTheLink.clock.Now();
    RunThenRead(byTheLink, fullWrite);
    const Time linkTook = untilCommand2(byTheLink, start);

    TimedRig instant(bridge, kDrains[0].drain, Rule::kDrainFirst);
    RunThenRead(instant, fullWrite);
    EXPECT_FALSE(CheckPausesAtTheBoard(instant.traffic).shortOnes.empty()) << Where("full write", bridge, "instant");

    TimedRig honest(bridge, kDrains[1].drain, Rule::kDrainFirst);
    RunThenRead(honest, fullWrite);
    EXPECT_TRUE(CheckPausesAtTheBoard(honest.traffic).shortOnes.empty()) << Where("full write", bridge, "honest");

    TimedRig polling(bridge, kDrains[2].drain, Rule::kDrainFirst);
    start = polling.clock.Now();
    RunThenRead(polling, fullWrite);
    EXPECT_TRUE(CheckPausesAtTheBoard(polling.traffic).shortOnes.empty()) << Where("full write", bridge, "polling");
    // Each register's drain of at least 4 ms against 1.3 ms of wire and at
    // most 1 ms of USB frame.
    EXPECT_GT(untilCommand2(polling, start), linkTook + 31 * 1ms) << Where("full write", bridge, "polling");
  }
}

// The modelled times of the sequences on the plain line are the wire's own:
// bytes x 11 / 111111 s plus the pauses, each pause after its request is in.
TEST(TimedSequences, OnThePlainLineASequenceTakesItsWireTimeAndPauses) {
  struct Case {
    std::size_t sequence;
    Time expected;
  };
  const Case cases[] = {
      // Command 6, 1 ms, three reads, and the identification read.
      {2, Bytes(13) + 1ms + 4 * Bytes(26)},
      // Command 3, 13 ms, a 13-byte request and its 49-byte reply.
      {3, Bytes(13) + 13ms + Bytes(13 + 49)},
      // Command 1, 100 ms, 42 reads.
      {1, Bytes(13) + 100ms + 42 * Bytes(26)},
      // 31 registers with 1 ms each, command 2, 50 ms, two reads, then the
      // read-back of the 31 (Reg30 at address 37), without pauses.
      {0, 31 * (Bytes(13) + 1ms) + Bytes(13) + 50ms + 2 * Bytes(26) + 31 * Bytes(26)},
  };
  for (const Case& c : cases) {
    TimedRig t(BridgeOptions{}, {});
    const Time start = t.clock.Now();
    kSequences[c.sequence].run(t);
    // Within a microsecond: the byte times are rounded to the nanosecond.
    using Us = std::chrono::duration<double, std::micro>;
    EXPECT_NEAR(Us(t.clock.Now() - start).count(), Us(c.expected).count(), 1.0) << kSequences[c.sequence].name;
  }
}

}  // namespace
}  // namespace motavik::testing
