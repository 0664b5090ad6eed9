// Programs the integration tests run as their users would: started with
// standard output and error in files, SIGINT, SIGTERM and SIGHUP as by
// default, and waited for with a deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace motavik::testing {

/// How long a program may take to reach a frame or to end before a test
/// gives up on it: generous, for a slow shared machine; only a hung program
/// reaches it.
inline constexpr std::chrono::milliseconds kChildDeadline = std::chrono::seconds(60);

/// Starts `program` with `args` (without argv[0]), standard output to
/// `out` (empty: closed, as by >&-), standard error to `err`, standard input
/// from the descriptor `in` (-1: /dev/null); `environment` ("NAME=value") is added to this process's
/// environment. SIGINT, SIGTERM and SIGHUP are as by default, nothing
/// blocked. -1 when it cannot be started.
inline pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                        const std::string& err, int in = -1, const std::vector<std::string>& environment = {}) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  if (in >= 0)
    posix_spawn_file_actions_adddup2(&files, in, STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out.empty())
    posix_spawn_file_actions_addclose(&files, STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t byDefault, none;
  sigemptyset(&byDefault);
  sigaddset(&byDefault, SIGINT);
  sigaddset(&byDefault, SIGTERM);
  sigaddset(&byDefault, SIGHUP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &byDefault);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> names = environment;
  std::vector<char*> envp;
  for (std::string& e : names) envp.push_back(e.data());
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

/// The exit status, or minus the signal that ended the process.
inline int Ended(int status) { return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status); }

/// Waits for the child `pid` to end, at most kChildDeadline (on its pidfd:
/// no polling); a child still running then is killed. The status as Ended()
/// gives it; nothing when it had to be killed.
inline std::optional<int> AwaitExit(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&ended, 1, static_cast<int>(kChildDeadline.count()))) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    if (ready == 0) {
      ::kill(pid, SIGKILL);
      int ignored = 0;
      ::waitpid(pid, &ignored, 0);
      return std::nullopt;
    }
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
  return Ended(status);
}

}  // namespace motavik::testing
