// A board that falls silent, timed on a modelled clock: the panel engine on
// the simulated board behind a timed line and USB bridge (sim/bridge_port.h),
// its ticks driven as the 333 ms timer drives them. How long each tick holds
// the window is the modelled time it takes; nothing here sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/frame_codec.h"
#include "kit/sim_rig.h"
#include "model/register_model.h"
#include "panel/controls.h"
#include "sim/bridge_port.h"
#include "sim/sim_device_list.h"

namespace motavik {
namespace {

using namespace std::chrono_literals;
using sim::BridgeOptions;
using Time = sim::ModelTime;
using testing::EngineRig;

constexpr Time kTimerPeriod = 333ms;

double Ms(Time t) { return std::chrono::duration<double, std::milli>(t).count(); }

struct Line {
  std::string name;
  BridgeOptions bridge;
};

// No bridge at all, the bridge as it leaves the factory (16 ms timer, the
// slowest), and one whose driver was asked for low latency.
const Line kLines[] = {
    {"no bridge", BridgeOptions{}},
    {"16 ms bridge", sim::kTypicalBridge},
    {"low-latency bridge", BridgeOptions{16, true, 1000, 50}},
};

/// The engine on the simulated board behind a timed bridge, started and
/// settled, on a modelled clock; its ticks come every 333 ms unless a tick
/// ran longer.
struct TimedPanel {
  explicit TimedPanel(const BridgeOptions& bridge) : port(board, clock, bridge), pauser(clock, &traffic), rig(port, devices, pauser) {
    devices.Add({std::string(kBridgeDescription), port.path()});
    devices.SetBridgeFrame(port.path(), std::chrono::microseconds(bridge.usbFrameUs));
    port.SetTraffic(&traffic);
    rig.Settle();
    lastTickStart = clock.Now();
  }

  /// Waits for the timer, then runs one tick: returns how long the tick held
  /// the window.
  Time Tick() {
    clock.AdvanceTo(lastTickStart + kTimerPeriod);
    lastTickStart = clock.Now();
    traffic.clear();
    rig.engine.PollingCycle();
    return clock.Now() - lastTickStart;
  }

  /// Identification reads in the traffic of the last tick.
  int IdReads() const {
    const BoardFrame id = EncodeFrame(FrameCommand::kRead, address::kBoardId, 0);
    int n = 0;
    for (const sim::TimedEvent& e : traffic)
      if (e.kind == sim::TimedEvent::Kind::kRequest && std::equal(e.bytes.begin(), e.bytes.end(), id.begin(), id.end()))
        ++n;
    return n;
  }

  /// The pauses the last tick's sequences asked for, all told.
  Time Pauses() const {
    Time sum{};
    for (const sim::TimedEvent& e : traffic)
      if (e.kind == sim::TimedEvent::Kind::kPause) sum += std::chrono::milliseconds(e.ms);
    return sum;
  }

  std::string LinkState() const { return rig.surface.Text(control::kLinkState); }

  sim::SimBoard board;
  sim::ModelClock clock;
  sim::SimDeviceList devices;
  sim::BridgePort port;
  sim::TimedTraffic traffic;
  sim::ClockPauser pauser;
  EngineRig rig;
  Time lastTickStart{};
};

struct Poll {
  std::string name;
  bool acquisitionShown;
};
const Poll kPolls[] = {{"status poll", false}, {"acquisition block", true}};

// While the board is silent each tick holds the window for one reply wait
// (two in the tick it falls silent: the poll's read, then the link check),
// the identification is read once a tick, never again after silence, and
// "Board Error!" is shown within a second of the board falling silent.
TEST(SilentBoard, TicksHoldTheWindowForAReplyWaitAndBoardErrorComesWithinASecond) {
  for (const Line& line : kLines) {
    for (const Poll& poll : kPolls) {
      SCOPED_TRACE(line.name + ", " + poll.name);
      TimedPanel p(line.bridge);
      if (poll.acquisitionShown) p.rig.surface.ShowWindow(kDataAcquisition);
      const Time healthy = p.Tick();
      ASSERT_EQ(p.LinkState(), "OKAY!");
      const Time wait = p.rig.link.ReplyWait(kFrameSize);
      EXPECT_EQ(wait, BoardLink::kLeastReplyWait) << "every line here answers well within it";

      // Silent from right after a tick: the longest the panel can take to see it.
      const Time silentFrom = p.clock.Now();
      p.board.SetFaults({.silent = true});
      // How long each tick held the window, and how much of that were the
      // pauses its sequences ask for whatever the board does.
      std::vector<Time> held;
      std::vector<Time> paused;
      Time boardErrorAt{};
      for (int tick = 0; tick < 6; ++tick) {
        held.push_back(p.Tick());
        paused.push_back(p.Pauses());
        EXPECT_EQ(p.IdReads(), 1) << "tick " << tick;
        if (boardErrorAt == Time{} && p.LinkState() == "Board Error!") boardErrorAt = p.clock.Now();
      }
      ASSERT_NE(boardErrorAt, Time{}) << "the silence is never told";
      EXPECT_LE(boardErrorAt - silentFrom, 1000ms) << Ms(boardErrorAt - silentFrom) << " ms";
      // Beyond the waits, a few request frames on the line.
      EXPECT_LE(held.front() - paused.front(), 2 * wait + 5ms) << Ms(held.front()) << " ms, the tick it fell silent";
      EXPECT_LE(held.front(), 2 * wait + 20ms) << Ms(held.front()) << " ms, the tick it fell silent";
      for (std::size_t t = 1; t < held.size(); ++t) {
        EXPECT_LE(held[t] - paused[t], wait + 5ms) << Ms(held[t]) << " ms, silent tick " << t;
        EXPECT_LE(held[t], wait + 20ms) << Ms(held[t]) << " ms, silent tick " << t;
      }
      EXPECT_EQ(p.LinkState(), "Board Error!");
      EXPECT_FALSE(p.rig.link.IsPortHandleOpen());
      EXPECT_LT(healthy, held.front()) << "a healthy tick is no slower than a silent one";

      // Answering again: taken back at the next tick's check.
      p.board.SetFaults({});
      p.Tick();
      EXPECT_EQ(p.LinkState(), "OKAY!");
      EXPECT_TRUE(p.rig.link.IsPortHandleOpen());
    }
  }
}

// With a board that answers, the reply wait changes nothing: the same frames
// in the same modelled time as a link that waits each read's whole time-out.
TEST(SilentBoard, AHealthyTickIsTheSameWithPromptSilence) {
  for (const Line& line : kLines) {
    for (const Poll& poll : kPolls) {
      SCOPED_TRACE(line.name + ", " + poll.name);
      std::vector<std::vector<std::uint8_t>> frames[2];
      Time took[2];
      for (int prompt = 0; prompt < 2; ++prompt) {
        TimedPanel p(line.bridge);
        p.rig.link.setPromptSilence(prompt == 1);
        if (poll.acquisitionShown) p.rig.surface.ShowWindow(kDataAcquisition);
        p.Tick();  // the window shown
        took[prompt] = p.Tick();
        for (const sim::TimedEvent& e : p.traffic)
          if (e.kind == sim::TimedEvent::Kind::kRequest) frames[prompt].push_back(e.bytes);
        EXPECT_EQ(p.LinkState(), "OKAY!");
      }
      EXPECT_EQ(frames[0], frames[1]);
      EXPECT_EQ(took[0], took[1]) << Ms(took[0]) << " ms against " << Ms(took[1]) << " ms";
      EXPECT_FALSE(frames[1].empty());
    }
  }
}

/// A device list of one bridge whose latency timer it knows.
class TimerDeviceList final : public DeviceList {
 public:
  TimerDeviceList(std::string path, std::optional<int> timerMs) : path_(std::move(path)), timerMs_(timerMs) {}
  bool CreateList(unsigned& count) override {
    count = 1;
    return true;
  }
  bool Description(unsigned, std::string& description) override {
    description = kBridgeDescription;
    return true;
  }
  bool PortPath(unsigned, std::string& path) override {
    path = path_;
    return true;
  }
  std::optional<int> LatencyTimerMs(const std::string&) const override { return timerMs_; }
  std::optional<std::chrono::microseconds> BridgeFrame(const std::string&) const override { return 1000us; }

 private:
  std::string path_;
  std::optional<int> timerMs_;
};

// The reply wait follows the line: twice the latest a reply begins, at least
// the least wait.
TEST(SilentBoard, TheReplyWaitFollowsTheBridgesLatencyTimer) {
  struct Case {
    std::optional<int> timerMs;
    std::size_t replyBytes;
    std::chrono::milliseconds wait;
  };
  // 1 ms frame, (13 + n) bytes of 99 us, 1 ms turnaround, the timer; doubled.
  const Case cases[] = {
      {std::nullopt, kFrameSize, 50ms},     // taken as 16 ms: 2 x 20.6 ms, raised to 50
      {1, kFrameSize, 50ms},                // 2 x 5.6 ms
      {32, kFrameSize, 74ms},               // 2 x 36.6 ms
      {64, kFrameSize, 138ms},              // 2 x 68.6 ms
      {64, kBlockReplySize, 145ms},         // 2 x 72.1 ms
  };
  for (const Case& c : cases) {
    sim::SimBoard board;
    sim::ModelClock clock;
    sim::BridgePort port(board, clock);
    TimerDeviceList devices(port.path(), c.timerMs);
    sim::ClockPauser pauser(clock);
    BoardLink link(port, devices, pauser);
    ASSERT_NE(link.OpenLink(), kClosedHandle);
    EXPECT_EQ(link.ReplyWait(c.replyBytes), c.wait) << "timer " << c.timerMs.value_or(-1) << ", " << c.replyBytes << " bytes";
  }
}

}  // namespace
}  // namespace motavik
