// The step capture over the board services on the in-process simulated
// board: it never starts a stopped motor unasked, it steps between two
// samples and says when, and a motor it started is stopped again however
// the capture ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/services/told_notices.h"
#include "board/device_list.h"
#include "model/field_catalogue.h"
#include "services/step_capture.h"
#include "sim/loopback_port.h"
#include "sim/sim_board.h"
#include "sim/sim_device_list.h"

using namespace motavik;
using namespace motavik::services;

namespace {

using Told = motavik::services_test::ToldNotices;

/// Asks the job to stop once the motor has run for a while.
struct StopWhileRunning final : StopSource {
  explicit StopWhileRunning(const sim::SimBoard& b) : board(b) {}
  const sim::SimBoard& board;
  mutable int asked = 0;
  bool StopRequested() const override {
    const Field& run = FieldByName("RUN");
    return run.Read(static_cast<std::int32_t>(board.Register(run.reg))) == 1 && ++asked > 20;
  }
};

class StepCaptureOnTheSimulatedBoard : public ::testing::Test {
 protected:
  void Open(const StopSource* stop = nullptr) {
    session_ = std::make_unique<BoardSession>(told_, stop);
    auto devices = std::make_unique<sim::SimDeviceList>(
        std::vector<sim::SimDeviceList::Entry>{{std::string(kBridgeDescription), sim::kLoopbackPath}});
    auto port = std::make_unique<sim::LoopbackPort>(board_);
    port->BindDeviceList(devices.get());
    ASSERT_TRUE(session_->Open(std::move(port), std::move(devices)));
  }
  std::uint32_t Chip(const char* name) const {
    const Field& f = FieldByName(name);
    return f.Read(static_cast<std::int32_t>(board_.Register(f.reg)));
  }
  StepRequest Request(bool run) const {
    StepRequest r;
    r.startCode = 30;
    r.endCode = 80;
    r.before = std::chrono::milliseconds(60);
    r.after = std::chrono::milliseconds(150);
    r.run = run;
    r.spinUpLongest = std::chrono::milliseconds(100);  // the in-process motor keeps its speed
    return r;
  }

  sim::SimBoard board_{sim::SimBoardOptions{true, 1}};
  Told told_;
  std::unique_ptr<BoardSession> session_;
};

TEST_F(StepCaptureOnTheSimulatedBoard, AStoppedMotorIsRefusedAndNothingIsSent) {
  Open();
  const std::uint32_t demand = Chip("DI");
  const StepCapture c = CaptureStep(*session_, Request(false));
  EXPECT_EQ(c.end, StepCapture::End::kNotRun);
  EXPECT_TRUE(c.samples.empty());
  EXPECT_EQ(Chip("RUN"), 0u);
  EXPECT_EQ(Chip("DI"), demand);
  ASSERT_FALSE(told_.notices.empty());
  EXPECT_NE(told_.notices.back().text.find("not running"), std::string::npos);
}

TEST_F(StepCaptureOnTheSimulatedBoard, StepsBetweenTwoSamplesAndStopsTheMotorItStarted) {
  Open();
  const StepCapture c = CaptureStep(*session_, Request(true));
  ASSERT_EQ(c.end, StepCapture::End::kDone) << told_.All();
  EXPECT_FALSE(told_.Failed());
  EXPECT_TRUE(c.motorStarted);
  EXPECT_EQ(Chip("RUN"), 0u) << "the motor the capture started is stopped after it";
  EXPECT_EQ(Chip("DI"), 80u) << "the end value stays";
  ASSERT_GE(c.samples.size(), 4u);
  EXPECT_LT(c.samples.front().time, c.stepTime);
  EXPECT_GT(c.samples.back().time, c.stepTime);
  EXPECT_GE(c.samples.back().time, 0.06 + 0.15 - 0.05) << "samples until the end of the after-time";
  EXPECT_EQ(c.lost, 0u);
  EXPECT_EQ(c.metrics.samples, c.samples.size());
}

TEST_F(StepCaptureOnTheSimulatedBoard, ARunningMotorIsLeftRunning) {
  Open();
  const Field& run = FieldByName("RUN");
  board_.SetRegister(run.reg, static_cast<std::uint32_t>(run.Update(static_cast<std::int32_t>(board_.Register(run.reg)), 1)));
  const StepCapture c = CaptureStep(*session_, Request(false));
  EXPECT_EQ(c.end, StepCapture::End::kDone) << told_.All();
  EXPECT_FALSE(c.motorStarted);
  EXPECT_EQ(Chip("RUN"), 1u);
}

TEST_F(StepCaptureOnTheSimulatedBoard, AStopRequestStillStopsTheMotorItStarted) {
  StopWhileRunning stop(board_);
  Open(&stop);
  const StepCapture c = CaptureStep(*session_, Request(true));
  EXPECT_EQ(c.end, StepCapture::End::kStopped);
  EXPECT_TRUE(c.motorStarted);
  EXPECT_EQ(Chip("RUN"), 0u);
}

TEST_F(StepCaptureOnTheSimulatedBoard, ABoardFallingSilentEndsItAndCountsTheLostSamples) {
  Open();
  sim::FaultSettings f;
  f.silentAfterFrames = 60;  // past the chip read (43 frames) and the start (2), within the sampling
  board_.SetFaults(f);
  const StepCapture c = CaptureStep(*session_, Request(true));
  EXPECT_EQ(c.end, StepCapture::End::kFailed);
  EXPECT_TRUE(told_.Failed());
  EXPECT_EQ(Chip("RUN"), 0u) << "the stop goes out even to a silent board";
}

TEST_F(StepCaptureOnTheSimulatedBoard, SamplesLostToASilentBoardAreCounted) {
  Open();
  const Field& run = FieldByName("RUN");
  board_.SetRegister(run.reg, static_cast<std::uint32_t>(run.Update(static_cast<std::int32_t>(board_.Register(run.reg)), 1)));
  sim::FaultSettings f;
  // Past the chip read (43 frames), the start value (2) and the wait for a
  // steady speed (at most 8 samples of 2 frames in its 100 ms), within the
  // sampling.
  f.silentAfterFrames = 75;
  board_.SetFaults(f);
  const StepCapture c = CaptureStep(*session_, Request(false));
  EXPECT_EQ(c.end, StepCapture::End::kFailed);
  EXPECT_EQ(c.lost, kStepSilentReads);
  EXPECT_FALSE(c.samples.empty());
  EXPECT_TRUE(told_.Failed());
}

}  // namespace
