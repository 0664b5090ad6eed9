// The command line's test rig: the simulated board served on a
// pseudo-terminal in this process, a folder of the test's own, and q7215ctl
// run against the board as its users run it (through the shell, or started
// directly with its outputs in files), with what it printed, its exit status
// and the chip's registers afterwards.
//
// Header only, POSIX only (pseudo-terminals, the shell): the integration
// tests include it, with Q7215CTL_PATH defined as the program to run.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/child_process.h"
#include "model/register_model.h"
#include "sim/pty_server.h"
#include "sim/sim_board.h"

namespace motavik::testing {

// ---- Files and texts ---------------------------------------------------------

/// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// The lines of `text`, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// `text` in single quotes for the shell.
inline std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// A folder of its own under /tmp, removed with all it holds when the
/// object goes; empty path() when it could not be made.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "_XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// ---- The chip ------------------------------------------------------------------

using Registers = std::array<std::uint32_t, kRegisterCount>;

/// The chip's 31 registers as the simulated board holds them.
inline Registers ChipRegisters(const sim::SimBoard& board) {
  Registers regs{};
  for (int n = 0; n < kRegisterCount; ++n) regs[n] = board.Register(n);
  return regs;
}

/// The image a full read of the chip gives: Reg30 from the demand readback.
inline Config ChipImage(const sim::SimBoard& board) {
  Config c{};
  for (int n = 0; n < kRegisterCount; ++n) c[n] = static_cast<std::int32_t>(board.Register(n));
  c[30] = static_cast<std::int32_t>(board.ReadAddress(37));
  return c;
}

// ---- Running q7215ctl -----------------------------------------------------------

/// What a run left: its exit status (kNotEnded when it did not end before
/// the deadline; minus the signal that ended it), standard output and error.
struct ToolResult {
  static constexpr int kNotEnded = INT_MIN;
  int exit = kNotEnded;
  std::string out;
  std::string err;
};

/// Runs a shell command line whose standard error goes to `errPath`; its
/// standard output is read through a pipe to the end.
inline ToolResult RunShellLine(const std::string& line, const std::string& errPath) {
  const std::string command = line + " 2>" + Quoted(errPath);
  ToolResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char chunk[512];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) r.out.append(chunk, n);
  const int status = ::pclose(pipe);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(errPath);
  return r;
}

/// The simulated board on a pseudo-terminal, the test's folder, and
/// q7215ctl run against the board. Nothing is served until Serve().
class CliRig {
 public:
  explicit CliRig(std::string_view name, sim::PtyServerOptions options = {})
      : server(board, options), folder_(name), dir(folder_.path()) {}
  CliRig(const CliRig&) = delete;
  CliRig& operator=(const CliRig&) = delete;

  /// Serves the board; false, saying why in `error`, when it cannot or when
  /// the test's folder could not be made.
  bool Serve(std::string* error) {
    if (dir.empty()) {
      *error = "no folder for the test under /tmp";
      return false;
    }
    return server.Start(error);
  }

  std::string port() const { return server.slavePath(); }
  Registers Chip() const { return ChipRegisters(board); }
  Config ChipImage() const { return testing::ChipImage(board); }

  /// Runs q7215ctl with `args` (a shell's words), after --port and the
  /// board's port when `onBoard`; standard error through dir/stderr.
  ToolResult RunTool(const std::string& args, bool onBoard = true) const {
    return RunShellLine(std::string(Q7215CTL_PATH) + (onBoard ? " --port " + port() : "") + " " + args,
                        dir + "/stderr");
  }

  /// Starts q7215ctl with `args`, after --port and the board's port when
  /// `onBoard`, standard output to dir/stdout and error to dir/stderr
  /// (SpawnChild).
  pid_t Launch(std::vector<std::string> args, bool onBoard = true, int in = -1) const {
    if (onBoard) args.insert(args.begin(), {"--port", port()});
    return SpawnChild(Q7215CTL_PATH, args, dir + "/stdout", dir + "/stderr", in);
  }

  /// Waits for `pid` to end (at most kChildDeadline) and reads its outputs:
  /// standard output from `out` (empty: none), standard error from
  /// dir/stderr.
  ToolResult Finish(pid_t pid, const std::string& out) const {
    ToolResult r;
    const std::optional<int> ended = AwaitExit(pid);
    if (ended) r.exit = *ended;
    if (!out.empty()) r.out = ReadFile(out);
    r.err = ReadFile(dir + "/stderr");
    return r;
  }
  ToolResult Finish(pid_t pid) const { return Finish(pid, dir + "/stdout"); }

  sim::SimBoard board;
  sim::PtyServer server;

 private:
  TempFolder folder_;

 public:
  const std::string dir;  // the test's folder; removed with all it holds at the end
};

}  // namespace motavik::testing
