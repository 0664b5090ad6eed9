// q7215ctl and the paths it is given: dump -o refuses an empty name and a
// file the user may not write (as the shell's > would); simulate
// --port-file writes only where nothing or a regular file is and removes
// only the file it wrote; a closed standard output is said to be closed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/child_process.h"
#include "board/frame_codec.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"
#include "kit/cli_rig.h"

using namespace motavik;
using namespace motavik::testing;

namespace {

/// What a child writes to standard error, read as it comes: a FIFO opened
/// for reading before the child starts, so the child's open of it does not
/// wait.
class ErrorStream {
 public:
  explicit ErrorStream(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) == 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~ErrorStream() {
    if (fd_ >= 0) ::close(fd_);
  }
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;

  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }

  /// Reads until `wanted` has come (true), or the writer closed it or the
  /// deadline passed (false). An empty `wanted` reads to the end.
  bool ReadUntil(std::string_view wanted = {}) {
    const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
    while (wanted.empty() || text_.find(wanted) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      if (fd_ < 0 || left.count() <= 0) return false;
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
      char chunk[512];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n == 0 && (ready.revents & POLLHUP) != 0) return wanted.empty();
      if (n > 0) text_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  std::string path_;
  std::string text_;
  int fd_ = -1;
};

class Q7215ctlFiles : public ::testing::Test, protected motavik::testing::CliRig {
 protected:
  Q7215ctlFiles() : CliRig("q7215ctl_files") {}
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Serve(&error)) << error;
  }

  /// q7215ctl with `args`; `out` empty: standard output closed.
  ToolResult Run(const std::vector<std::string>& args, std::string out = "{dir}/stdout") {
    if (out == "{dir}/stdout") out = dir + "/stdout";
    return Finish(SpawnChild(Q7215CTL_PATH, args, out, dir + "/stderr"), out);
  }
};

TEST_F(Q7215ctlFiles, DumpRefusesAnEmptyNameAndAFileTheUserMayNotWrite) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dump", "-o", ""},
                                                std::vector<std::string>{"dump", "--output="}}) {
    const std::size_t frames = board.FramesReceived();
    std::vector<std::string> all = {"--port", server.slavePath()};
    all.insert(all.end(), args.begin(), args.end());
    const ToolResult r = Run(all);
    EXPECT_EQ(r.exit, 2) << r.err;
    EXPECT_NE(r.err.find("q7215ctl dump: --output: needs the name of a file, not an empty one"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "") << "an empty name is not standard output";
    EXPECT_EQ(board.FramesReceived(), frames) << "nothing is sent";
  }

  // A file without write permission in a folder anyone may write: the
  // shell's > refuses it, and so does dump. Root may write any file, as the
  // shell lets it: the refusal is checked as an ordinary user.
  const std::string kept = dir + "/keep.rst";
  std::ofstream(kept) << "kept\n";
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(server.slavePath().c_str(), 0666), 0);
  std::vector<std::string> asUser;
  std::string program = Q7215CTL_PATH;
  if (::geteuid() == 0) {
    asUser = {"--reuid=65534", "--regid=65534", "--clear-groups", Q7215CTL_PATH};
    program = "/usr/bin/setpriv";
    ASSERT_TRUE(std::filesystem::exists(program)) << "setpriv runs the refusal as an ordinary user";
  }
  for (const std::string& a : {std::string("--port"), server.slavePath(), std::string("dump"), std::string("-o"), kept})
    asUser.push_back(a);
  const ToolResult refused = Finish(SpawnChild(program, asUser, dir + "/stdout", dir + "/stderr"), dir + "/stdout");
  EXPECT_EQ(refused.exit, 2) << refused.err;
  EXPECT_NE(refused.err.find("cannot save to " + kept + ": Permission denied"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadFile(kept), "kept\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

/// What stands at the port file's path before the simulator starts.
enum class Before { kNothing, kSomeonesFile, kLink, kFifo, kFolder, kDevice };
/// What happens to it while the simulator serves.
enum class Meanwhile { kNothing, kRewritten, kReplacedAlike };

struct PortFileCase {
  const char* name;
  Before before;
  Meanwhile meanwhile;
  /// The refusal on standard error (exit status 1); empty: it serves.
  std::string refusal;
  /// Whether the port file is gone once the simulator stopped.
  bool removed;
};

TEST_F(Q7215ctlFiles, ThePortFileIsWrittenOnlyWhereNothingOrARegularFileIsAndOnlyItIsRemoved) {
  const PortFileCase cases[] = {
      {"nothing there", Before::kNothing, Meanwhile::kNothing, "", true},
      {"someone's file", Before::kSomeonesFile, Meanwhile::kNothing, "", true},
      {"rewritten while serving", Before::kNothing, Meanwhile::kRewritten, "", false},
      {"replaced while serving by a file alike", Before::kNothing, Meanwhile::kReplacedAlike, "", false},
      {"a symbolic link", Before::kLink, Meanwhile::kNothing, "it is a symbolic link, not a regular file", false},
      {"a FIFO", Before::kFifo, Meanwhile::kNothing, "it is a pipe, not a regular file", false},
      {"a folder", Before::kFolder, Meanwhile::kNothing, "it is a folder, not a regular file", false},
      {"a device node", Before::kDevice, Meanwhile::kNothing, "it is a device, not a regular file", false},
  };
  for (const PortFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/sim.port";
    const std::string target = dir + "/target";
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::remove_all(target, ignored);
    switch (c.before) {
      case Before::kNothing: break;
      case Before::kSomeonesFile: std::ofstream(path) << "someone's\n"; break;
      case Before::kLink:
        std::ofstream(target) << "target\n";
        std::filesystem::create_symlink(target, path);
        break;
      case Before::kFifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case Before::kFolder: std::filesystem::create_directory(path); break;
      case Before::kDevice:
        // A node of its own, like /dev/null: never the system's.
        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
          std::printf("[ not run  ] %s: making a device node needs root\n", c.name);
          continue;
        }
        break;
    }
    const std::filesystem::file_status kind = std::filesystem::symlink_status(path);

    const std::string errPath = dir + "/stderr.fifo";
    std::filesystem::remove(errPath, ignored);
    ErrorStream err(errPath);
    const pid_t simulator =
        SpawnChild(Q7215CTL_PATH, {"simulate", "--port-file", path}, dir + "/stdout", err.path());
    ASSERT_GT(simulator, 0);
    if (c.refusal.empty()) {
      // It says it serves once the port file is written.
      ASSERT_TRUE(err.ReadUntil("serving the simulated board")) << err.text();
      const std::string port = ReadFile(dir + "/stdout");
      EXPECT_EQ(ReadFile(path), port);
      EXPECT_EQ(port.rfind("/dev/pts/", 0), 0u) << port;
      if (c.meanwhile == Meanwhile::kRewritten) std::ofstream(path) << "changed\n";
      if (c.meanwhile == Meanwhile::kReplacedAlike) {
        std::ofstream(target) << port;
        std::filesystem::rename(target, path);
      }
      ::kill(simulator, SIGTERM);
    }
    err.ReadUntil();
    const std::optional<int> exit = AwaitExit(simulator);
    ASSERT_TRUE(exit.has_value());
    if (!c.refusal.empty()) {
      EXPECT_EQ(*exit, 1) << err.text();
      EXPECT_NE(err.text().find("q7215ctl simulate: --port-file: cannot save to " + path + ": " + c.refusal),
                std::string::npos)
          << err.text();
      EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind.type()) << "left as it was";
      if (c.before == Before::kLink) {
        EXPECT_EQ(ReadFile(target), "target\n");
      }
      continue;
    }
    EXPECT_EQ(*exit, 0) << err.text();
    EXPECT_EQ(std::filesystem::exists(path), !c.removed);
    if (c.meanwhile == Meanwhile::kRewritten) {
      EXPECT_EQ(ReadFile(path), "changed\n");
    }
  }
}

TEST_F(Q7215ctlFiles, AHangUpWithTheLogGoneStillStopsAtTheSafePointWithItsStatus) {
  // The terminal and whatever read standard error went away together: the
  // note cannot be delivered, but the command still stops where it may, and
  // its exit status says why.
  sim::SimBoard slow;
  sim::PtyServer wire(slow, {.wireSpeed = true});
  std::string error;
  ASSERT_TRUE(wire.Start(&error)) << error;
  const std::vector<std::uint32_t> before = [&] {
    std::vector<std::uint32_t> regs;
    for (int n = 0; n < kRegisterCount; ++n) regs.push_back(slow.Register(n));
    return regs;
  }();
  std::optional<ErrorStream> log(std::in_place, dir + "/log.fifo");
  const pid_t pid =
      SpawnChild(Q7215CTL_PATH, {"--port", wire.slavePath(), "set", "RUN=1"}, dir + "/stdout", log->path());
  ASSERT_GT(pid, 0);
  log.reset();  // nobody reads standard error any more
  const bool reached = wire.WaitUntilBytesIn(20 * kFrameSize, kChildDeadline);  // in its read
  if (reached) ::kill(pid, SIGHUP);
  const std::optional<int> exit = AwaitExit(pid);
  ASSERT_TRUE(reached);
  EXPECT_EQ(exit, std::optional<int>(128 + SIGHUP)) << "not ended by SIGPIPE";
  for (int n = 0; n < kRegisterCount; ++n) EXPECT_EQ(slow.Register(n), before[static_cast<std::size_t>(n)]) << "Reg" << n;
}

TEST_F(Q7215ctlFiles, AClosedStandardOutputIsSaidToBeClosed) {
  const std::vector<std::vector<std::string>> commands = {
      {"simulate", "--print-port"},
      {"--port", server.slavePath(), "get", "SG"},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const ToolResult r = Run(args, "");
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find(": cannot write to standard output: it is closed\n"), std::string::npos) << r.err;
  }
}

}  // namespace
