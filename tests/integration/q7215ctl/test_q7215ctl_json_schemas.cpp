// Every JSON output of q7215ctl, made against the board on a
// pseudo-terminal, checked against its schema in docs/json (by
// check_json_schemas.py, with Python's jsonschema): standard output of
// each command's --json, and what --json says on standard error when a
// command fails or has something to note.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/settings_file.h"
#include "kit/cli_rig.h"
#include "model/field_catalogue.h"
#include "sim/sim_board.h"

#include <nlohmann/json.hpp>

using namespace motavik;
using namespace motavik::testing;

namespace {

/// Where a command's JSON goes.
enum class Stream { kOut, kErr };

struct JsonCase {
  const char* schema;  // docs/json/SCHEMA.schema.json
  std::string args;    // after $Q; the board's port is added unless the args name one
  int exit;
  Stream stream = Stream::kOut;
  bool lines = false;  // one JSON value per line (monitor)
};

class Q7215ctlJsonSchemas : public ::testing::Test, protected CliRig {
 protected:
  Q7215ctlJsonSchemas() : CliRig("q7215ctl_json_schemas") {}
  void SetUp() override {
#ifndef Q7215CTL_SCHEMA_PYTHON
    GTEST_SKIP() << "no Python with jsonschema was found when the build was configured";
#endif
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
  }

  std::string SaveFile(const std::string& name, const SettingsValues& values) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << FormatSettingsFile(values);
    return path;
  }

  /// Runs the checker on the NAME=FILE pairs; its output, and whether
  /// every file passed.
  bool Check(const std::vector<std::string>& pairs, std::string& said) const {
#ifdef Q7215CTL_SCHEMA_PYTHON
    std::string line = std::string(Q7215CTL_SCHEMA_PYTHON) + " " + Quoted(Q7215CTL_SCHEMA_CHECKER) + " " +
                       Quoted(Q7215CTL_SCHEMA_DIR);
    for (const std::string& p : pairs) line += " " + Quoted(p);
    const ToolResult r = RunShellLine(line, dir + "/checker.err");
    said = r.out + r.err;
    return r.exit == 0;
#else
    (void)pairs;
    said = "no checker";
    return false;
#endif
  }
};

TEST_F(Q7215ctlJsonSchemas, EveryOutputMatchesItsSchema) {
  board.SetRegister(21, 0x0CC);
  SettingsValues file;
  file.config = ChipImage();
  FieldByName("SG").Set(file.config, 9);
  file.npp = 7;
  const std::string motor = SaveFile("motor.rst", file);
  const std::string other = SaveFile("other.rst", SettingsValues{ChipImage(), 5, 4});
  std::ofstream(dir + "/part.rst", std::ios::binary) << "Config[0]  is: 04C \r\n";

  const std::vector<JsonCase> cases = {
      {"id", "id --json", 0},
      {"list", "list --json --port /nonexistent/ttyQ7215", 0},
      {"get", "get SG DI MASK_WD --json", 0},
      {"set", "set SG=6 CM=current --json", 0},
      {"dump", "dump --json --pole-pairs 7", 0},
      {"status", "status --json --rshunt 0", 0},
      {"monitor", "monitor --json --count 3 --interval 0", 0, Stream::kOut, true},
      {"tune", "tune --max-speed 3000 --pole-pairs 4 --accel-percent 10 --pwm-code 0 --json", 0},
      {"diff", "diff " + motor + " --json", 0},
      {"diff", "diff " + motor + " --against " + other + " --json --port /nonexistent/ttyQ7215", 0},
      {"diff", "load --dry-run " + motor + " --json", 0},
      {"load", "load " + motor + " --json", 0},
      {"read", "read 0 21 41 255 --json", 0},
      {"write", "write 21 0x0AA --json", 0},
      {"nvm-write", "nvm-write --dsr 0 --json", 0},
      {"step", "step --from 300 --to 800 --run --before 0.1 --after 0.3 --json", 0},
      {"export", "export --format json", 0},
      {"export", "export --json --from " + motor + " --port /nonexistent/ttyQ7215", 0},
      // Standard error: a failure, a usage error, and notes of a success.
      {"error", "get SG --json --port /nonexistent/ttyQ7215", 1, Stream::kErr},
      {"error", "get NOSUCH --json", 2, Stream::kErr},
      {"error", "nvm-write --json", 2, Stream::kErr},
      {"error", "export --json --from " + dir + "/none.rst", 2, Stream::kErr},
      {"error", "load " + dir + "/part.rst --json", 0, Stream::kErr},
  };
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const JsonCase& c = cases[i];
    const bool ownPort = c.args.find("--port") != std::string::npos;
    const ToolResult r = RunTool(c.args, !ownPort);
    ASSERT_EQ(r.exit, c.exit) << c.args << ": " << r.err;
    const std::string path = dir + "/" + std::to_string(i) + "-" + c.schema + (c.lines ? ".jsonl" : ".json");
    const std::string& text = c.stream == Stream::kOut ? r.out : r.err;
    ASSERT_FALSE(text.empty()) << c.args << " printed no JSON";
    std::ofstream(path, std::ios::binary) << text;
    pairs.push_back(std::string(c.schema) + "=" + path);
  }
  std::string said;
  EXPECT_TRUE(Check(pairs, said)) << said;
}

TEST_F(Q7215ctlJsonSchemas, ALinkFailureNamesItsSequenceAndHowItsTransfersEnded) {
  // The identification is answered, nothing after it.
  sim::FaultSettings silentAfterId;
  silentAfterId.silentAfterFrames = 1;
  server.SetFaults(silentAfterId);
  const ToolResult r = RunTool("get SG --json");
  ASSERT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string path = dir + "/link.json";
  std::ofstream(path, std::ios::binary) << r.err;
  std::string said;
  EXPECT_TRUE(Check({"error=" + path}, said)) << said << r.err;
  const nlohmann::json error = nlohmann::json::parse(r.err, nullptr, false)["error"];
  EXPECT_EQ(error["kind"], "link") << r.err;
  EXPECT_TRUE(error["sequence"].is_string()) << r.err;
  EXPECT_GE(error["transfers"]["missing"].get<int>(), 1) << r.err;
}

TEST_F(Q7215ctlJsonSchemas, TheSchemasRefuseANameOutsideTheVocabulary) {
  // The schemas name every key, so an output that renames one fails: the
  // old names among them.
  const ToolResult id = RunTool("id --json");
  ASSERT_EQ(id.exit, 0) << id.err;
  std::string renamed = id.out;
  renamed.replace(renamed.find("\"id_hex\""), 8, "\"idHex\"");
  const std::string path = dir + "/renamed.json";
  std::ofstream(path, std::ios::binary) << renamed;
  std::string said;
  EXPECT_FALSE(Check({"id=" + path}, said));
  EXPECT_NE(said.find("'idHex' was unexpected"), std::string::npos) << said;
}

}  // namespace
