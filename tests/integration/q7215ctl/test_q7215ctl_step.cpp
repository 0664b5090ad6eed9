// q7215ctl step against the simulated board on a pseudo-terminal: the
// metrics as JSON and the samples as CSV, a stopped motor refused with
// nothing sent, and bad input refused before the board is touched.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "kit/cli_rig.h"
#include "model/field_catalogue.h"
#include "sim/sim_board.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

class Q7215ctlStep : public ::testing::Test, protected CliRig {
 protected:
  Q7215ctlStep() : CliRig("q7215ctl_step") {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
  }
  std::uint32_t ChipField(const char* name) const {
    const Field& f = FieldByName(name);
    return f.Read(static_cast<std::int32_t>(board.Register(f.reg)));
  }
};

TEST_F(Q7215ctlStep, WithRunItStepsPrintsTheMetricsAndStopsTheMotorAgain) {
  const std::string csv = dir + "/step.csv";
  const ToolResult r = RunTool("step --from 300 --to 800 --before 0.3 --after 0.6 --run --json --csv " + Quoted(csv));
  ASSERT_EQ(r.exit, 0) << r.err;
  const nlohmann::json m = nlohmann::json::parse(r.out);
  EXPECT_EQ(m["field"], "DI");
  EXPECT_EQ(m["to"]["code"], 800);
  EXPECT_TRUE(m["motor_started"].get<bool>());
  EXPECT_GT(m["samples"].get<int>(), 10);
  EXPECT_EQ(m["lost"], 0);
  EXPECT_NEAR(m["step_time_s"].get<double>(), 0.3, 0.05);
  EXPECT_TRUE(m["speed_after_rpm"].is_number());
  EXPECT_EQ(ChipField("RUN"), 0u) << "the motor the capture started is stopped";
  EXPECT_EQ(ChipField("DI"), 800u);
  const std::vector<std::string> lines = Lines(ReadFile(csv));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("t_s,time,word32", 0), 0u) << lines[0];
  EXPECT_EQ(static_cast<int>(lines.size()) - 1, m["samples"].get<int>());
}

TEST_F(Q7215ctlStep, AStoppedMotorIsRefusedWithNothingSent) {
  const Registers before = Chip();
  const ToolResult r = RunTool("step --from 300 --to 800 --after 0.2");
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_NE(r.err.find("not running"), std::string::npos) << r.err;
  EXPECT_EQ(Chip(), before);
}

struct BadStep {
  const char* name;
  const char* args;
  const char* says;
};

class Q7215ctlStepInput : public Q7215ctlStep, public ::testing::WithParamInterface<BadStep> {};

TEST_P(Q7215ctlStepInput, IsRefusedBeforeTheBoardIsTouched) {
  const Registers before = Chip();
  const ToolResult r = RunTool(GetParam().args);
  EXPECT_EQ(r.exit, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_EQ(Chip(), before);
}

void PrintTo(const BadStep& b, std::ostream* os) { *os << b.name; }

INSTANTIATE_TEST_SUITE_P(
    Cases, Q7215ctlStepInput,
    ::testing::Values(BadStep{"UnknownField", "step --field NOPE --from 1 --to 2", "NOPE"},
                      BadStep{"ValueOutOfRange", "step --from 300 --to 99999", "99999"},
                      BadStep{"NegativeBefore", "step --from 300 --to 800 --before -1", "--before"},
                      BadStep{"NotANumberAfter", "step --from 300 --to 800 --after nan", "--after"},
                      BadStep{"NoEndValue", "step --from 300", "--to"}),
    [](const ::testing::TestParamInfo<BadStep>& info) { return std::string(info.param.name); });

}  // namespace
