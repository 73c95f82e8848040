// A peer of the program: starts `tellavix` as a child process on a block the caller created,
// posts commands into it, each awaited up to the hang limit, and reads what the program says on
// standard error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "common/hang_limit.h"
#include "common/ipc_post.h"

extern char** environ;

namespace ipctest {

class ProgramPeer {
 public:
  // The environment (TELLAVIX_HOME, TELLAVIX_PORTS, TELLAVIX_SM, QT_QPA_PLATFORM) is the
  // caller's.
  explicit ProgramPeer(IpcBlock& block) : block_(&block) {}
  ProgramPeer(const ProgramPeer&) = delete;
  ProgramPeer& operator=(const ProgramPeer&) = delete;
  ~ProgramPeer() { Kill(); }

  bool Start(const std::string& firstArgument) {
    std::string program = TELLAVIX_PROGRAM;
    std::string arg = firstArgument;
    char* argv[] = {program.data(), arg.data(), nullptr};
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls here. The program dies with its peer, even a killed one.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(err[1], STDERR_FILENO);
      execve(argv[0], argv, environ);
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
    return pid_ > 0;
  }

  // The answer of one command; nothing after the time-out or when the program is gone.
  std::optional<std::uint8_t> Post(const std::string& word, const Inputs& inputs = {},
                                   std::chrono::milliseconds timeout = testwait::kHangLimit) {
    if (!AwaitAnswer(*block_, timeout, [] { Sleep(); })) return std::nullopt;
    PostOnly(*block_, word, inputs);
    return AwaitAnswer(*block_, timeout, [this] {
      Drain();  // a full pipe would stop the program
      if (Alive()) Sleep();
    });
  }

  // The block Post writes into from now on: the program's own, with "+IPC+SIMU".
  void UseBlock(IpcBlock& block) { block_ = &block; }
  // Sends the program a signal; false when it is gone.
  bool Signal(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

  bool Alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  // The program's wait status once it has ended; nothing when it still runs after the time-out.
  std::optional<int> ExitStatus(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      Drain();
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  // Standard error until it holds text (or the time-out passed).
  std::string ErrorOutputWith(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (errText_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[512];
      const ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) break;
      errText_.append(buf, static_cast<std::size_t>(n));
    }
    return errText_;
  }

  void Drain() {
    pollfd p{err_, POLLIN, 0};
    char buf[4096];
    while (err_ >= 0 && poll(&p, 1, 0) > 0) {
      const ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) break;
      errText_.append(buf, static_cast<std::size_t>(n));
    }
  }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (err_ >= 0) close(err_);
    err_ = -1;
  }

 private:
  IpcBlock* block_;
  pid_t pid_ = -1;
  int err_ = -1;
  std::string errText_;
};

}  // namespace ipctest
