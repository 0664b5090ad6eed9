// A recording printed by `q7215ctl monitor --csv` against the simulated
// board reads back as the panel's own: every row, each as it was printed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "files/recording_reader.h"

using namespace motavik;

namespace {

TEST(RecordingReplay, MonitorCsvReadsBackRowByRow) {
  sim::SimBoard board;
  sim::PtyServer server{board};
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string command =
      std::string(Q7215CTL_PATH) + " --port " + server.slavePath() + " monitor --csv --count 20 --interval 0";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = ::pclose(pipe);
  server.Stop();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

  const RecordingRead read = ParseRecording(out);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.records.size(), 20u);
  EXPECT_TRUE(read.note.empty());
  // Written again, the rows are the lines monitor printed.
  std::string again = ReadbackCsvHeader() + "\n";
  for (const ReadbackRecord& r : read.records) again += ReadbackCsvRow(r) + "\n";
  EXPECT_EQ(again, out);
}

}  // namespace
