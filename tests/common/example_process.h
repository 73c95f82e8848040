// An example of examples/ (an IPC peer or a library host) run as a user runs it: a child process
// that takes command lines on its standard input and answers each on its standard output with
// "WORD -> RESULT" and the outputs, two blanks in front ("  ByteOut1 3", "  row ...");
// a library host also prints "* row N" whenever its host function runs. Every wait gives up only
// at the hang limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/hang_limit.h"

extern char** environ;

namespace exampletest {

// One command's answer: its result and its output lines, "name value" each.
struct Answer {
  int result = -1;
  std::vector<std::pair<std::string, std::string>> outputs;
  // The value of the first output of that name ("" when there is none).
  std::string Value(const std::string& name) const {
    for (const auto& [n, v] : outputs)
      if (n == name) return v;
    return {};
  }
  std::vector<std::string> Values(const std::string& name) const {
    std::vector<std::string> all;
    for (const auto& [n, v] : outputs)
      if (n == name) all.push_back(v);
    return all;
  }
};

class ExampleProcess {
 public:
  ExampleProcess() = default;
  ExampleProcess(const ExampleProcess&) = delete;
  ExampleProcess& operator=(const ExampleProcess&) = delete;
  ~ExampleProcess() { Kill(); }

  // argv[0] is the file to run; env holds NAME=VALUE entries that replace or join the test's.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& mine : env)
        replaced =
            replaced || entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
      if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
      return false;
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls here. The example dies with the test, even a killed one.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    signal(SIGPIPE, SIG_IGN);
    return pid_ > 0;
  }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; in_ >= 0 && done < text.size();) {
      const ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void CloseInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // Sends a command line and returns its answer once it is whole; oneRowPerRead: FREAD answers
  // one row (a library host), else all of them after ByteOut4 (an IPC peer). Nothing at the hang
  // limit or when the output ended.
  std::optional<Answer> Command(const std::string& line, bool oneRowPerRead) {
    Send(line);
    const std::string word = line.substr(0, line.find(' '));
    const std::optional<std::string> header = NextLine();
    if (!header || header->rfind(word + " -> ", 0) != 0) return std::nullopt;
    Answer answer;
    answer.result = std::atoi(header->c_str() + word.size() + 4);
    if (answer.result != 0) return answer;
    int expected = 0;
    if (word == "FEXISTS" || word == "FSENT") expected = 1;
    if (word == "IDREAD") expected = 3;
    if (word == "READLSE") expected = 4;
    if (word == "FREAD") expected = 1;
    for (int k = 0; k < expected; ++k) {
      const std::optional<std::string> out = NextLine();
      if (!out || out->rfind("  ", 0) != 0) return std::nullopt;
      const std::size_t blank = out->find(' ', 2);
      answer.outputs.emplace_back(out->substr(2, blank - 2),
                                  blank == std::string::npos ? "" : out->substr(blank + 1));
      if (word == "FREAD" && k == 0) {
        const int rows = std::atoi(answer.outputs[0].second.c_str());
        expected += oneRowPerRead ? (rows > 0 ? 2 : 0) : 1 + 2 * rows;
      }
    }
    return answer;
  }

  // The next line of standard output that is not a host function's "* row N".
  std::optional<std::string> NextLine() {
    for (;;) {
      std::optional<std::string> line = RawLine();
      if (!line || line->rfind("* row ", 0) != 0) return line;
      ++rows_;
    }
  }
  // Reads on until the host function has run `rows` times in all.
  bool AwaitRows(int rows) {
    while (rows_ < rows) {
      const std::optional<std::string> line = RawLine();
      if (!line) return false;
      if (line->rfind("* row ", 0) == 0)
        ++rows_;
      else
        early_.push_back(*line);  // kept for NextLine
    }
    return true;
  }
  int Rows() const { return rows_; }

  // The exit status once the process ended; nothing at the hang limit.
  std::optional<int> ExitStatus() {
    const auto end = std::chrono::steady_clock::now() + testwait::kHangLimit;
    while (pid_ > 0) {
      Drain(0);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        Drain(0);
        return status;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      Drain(10);
    }
    return std::nullopt;
  }
  const std::string& Errors() {
    Drain(0);
    return errText_;
  }
  // Everything read from standard output so far, "* row" lines included.
  const std::string& Output() const { return outText_; }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    for (int* fd : {&in_, &out_, &err_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

 private:
  std::optional<std::string> RawLine() {
    if (!early_.empty()) {
      std::string line = early_.front();
      early_.erase(early_.begin());
      return line;
    }
    const auto end = std::chrono::steady_clock::now() + testwait::kHangLimit;
    for (;;) {
      const auto at = pending_.find('\n');
      if (at != std::string::npos) {
        std::string line = pending_.substr(0, at);
        pending_.erase(0, at + 1);
        return line;
      }
      if (out_ < 0 || std::chrono::steady_clock::now() > end) return std::nullopt;
      Drain(50);
    }
  }
  // Reads what both outputs hold, waiting up to ms for something; a full pipe would stop the
  // example.
  void Drain(int ms) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? pending_ : errText_).append(buf, static_cast<std::size_t>(n));
        if (i == 0) outText_.append(buf, static_cast<std::size_t>(n));
      } else {
        close(i == 0 ? out_ : err_);
        (i == 0 ? out_ : err_) = -1;
      }
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string pending_, outText_, errText_;
  std::vector<std::string> early_;
  int rows_ = 0;
};

}  // namespace exampletest
