// A chip that keeps resetting: the board reports the reset bit again after
// every pause, so every polling tick finds it and latches again. The engine
// must run the same latch sequence every tick, keep its displays in step with
// the image, and hold on to nothing more as the ticks go by.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "model/field_catalogue.h"
#include "kit/engine_rig.h"

namespace motavik::testing {
namespace {

constexpr int kStormTicks = 1000;
// Ticks before the footprint is taken: the first storm ticks may still
// settle (maps and strings reach their steady sizes).
constexpr int kWarmUpTicks = 10;
// Heap growth allowed over the storm; one leaked pointer per tick is above it.
constexpr long kHeapSlackBytes = 4096;

/// Bytes the process holds on the heap, where the C library can tell (0 when
/// it cannot, for example under a sanitizer's allocator).
long HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  return static_cast<long>(mallinfo2().uordblks);
#else
  return 0;
#endif
}

/// Everything the surface and the wiring keep, as sizes.
struct Footprint {
  std::size_t controlsWritten = 0;  // distinct controls whose text was ever set
  std::size_t listEntries = 0;      // entries of every bound list
  std::size_t messages = 0;
  std::size_t questions = 0;
  std::size_t queuedReplyBytes = 0;
  bool operator==(const Footprint&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Footprint& f) {
    return os << "{controls written " << f.controlsWritten << ", list entries " << f.listEntries
              << ", messages " << f.messages << ", questions " << f.questions << ", queued reply bytes "
              << f.queuedReplyBytes << "}";
  }
};

class ResetStorm : public PanelEngineTest {
 protected:
  /// From now on the board reports a reset after every pause.
  void KeepReportingResets() {
    storm_ = [this] {
      board.ReportReset();
      pauser.RunAfterNextPause(storm_);
    };
    pauser.RunAfterNextPause(storm_);
  }

  Footprint Measure() const {
    Footprint f;
    f.controlsWritten = surface.TextWriteCounts().size();
    for (const Control& c : AllControls())
      if (c.role == Role::kList) f.listEntries += surface.Entries(c.id).size();
    f.messages = surface.Messages().size();
    f.questions = surface.Questions().size();
    f.queuedReplyBytes = port.queued();
    return f;
  }

  /// The displays agree with the image and the board words.
  void ExpectDisplaysInStep(int tick) {
    for (int n = 0; n < kRegisterCount; ++n) {
      char text[16];
      std::snprintf(text, sizeof text, "0x %.3X", static_cast<unsigned>(config()[n] & DataMask(n)));
      ASSERT_EQ(surface.Text(control::RegisterLabel(n)), text) << "Reg" << n << ", tick " << tick;
      ASSERT_EQ(board.Register(n), static_cast<std::uint32_t>(config()[n] & DataMask(n)))
          << "the chip holds the image: Reg" << n << ", tick " << tick;
    }
    for (const char* name : {"SG", "SGL", "PW"}) {
      const Field& f = FieldByName(name);
      ASSERT_EQ(surface.SelectedIndex(control::OfField(name)), static_cast<int>(f.Get(config())))
          << name << ", tick " << tick;
    }
    ASSERT_EQ(surface.Text(control::kLinkState), "OKAY!") << "tick " << tick;
    ASSERT_EQ(engine.ControlColour(control::OfFlag("POR")), colour::kRed) << "POR shown, tick " << tick;
  }

 private:
  std::function<void()> storm_;
};

TEST_F(ResetStorm, EveryTickLatchesAgainAndNothingGrows) {
  Settle();
  KeepReportingResets();
  engine.PollingCycle();  // the poll of this tick reads the first reported reset

  Footprint settled;
  long heapSettled = 0;
  std::size_t eventsPerTick = 0;
  for (int tick = 0; tick < kStormTicks; ++tick) {
    events.clear();
    recorder.Clear();
    engine.PollingCycle();

    // The whole latch, every time: 500 ms, ReadLive 29, Clear twice, full read, poll.
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.front(), sim::PortEvent::Pause(500)) << "tick " << tick;
    ASSERT_EQ(FramesOf(events).front(), (SentFrame{FrameCommand::kReadLive, 29, 0})) << "tick " << tick;
    ASSERT_EQ(CommandsOf(events), (std::vector<std::uint32_t>{5, 5, 1, 6})) << "tick " << tick;
    ASSERT_EQ(state().statusLatched, 0);
    ASSERT_TRUE(words()[slot::kLatched43] & kResetReportBit) << "tick " << tick;
    ASSERT_TRUE(words()[slot::kStatus43] & kResetReportBit) << "the next tick latches again";
    ExpectDisplaysInStep(tick);

    if (tick == kWarmUpTicks) {
      settled = Measure();
      heapSettled = HeapInUse();
      eventsPerTick = events.size();
    } else if (tick > kWarmUpTicks) {
      ASSERT_EQ(events.size(), eventsPerTick) << "the same traffic every tick, tick " << tick;
    }
  }
  EXPECT_EQ(Measure(), settled) << "the surface and the port hold no more than after the first ticks";
  EXPECT_LE(HeapInUse() - heapSettled, kHeapSlackBytes)
      << "heap grew over " << kStormTicks - kWarmUpTicks << " storm ticks";
}

}  // namespace
}  // namespace motavik::testing
