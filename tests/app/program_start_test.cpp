// The program binary as a user starts it: without a display, and with "+SMALL" under a real
// window manager (Xvfb and openbox, when the machine has them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/hang_limit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a loaded machine; a passing test never waits for it.
constexpr auto kLimit = testwait::kHangLimit;

// Variables to set, or with no value to remove, for a child's environment.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

std::vector<std::string> Environment(const Env& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& [n, v] : changes) changed = changed || n == name;
    if (!changed) out.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

// A child process; its standard error is kept (and its output too, when asked), and it is ended
// with the test.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Env& env, int extraFd = -1) {
    std::vector<std::string> envText = Environment(env);
    std::vector<char*> args, vars;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& v : envText) vars.push_back(v.data());
    vars.push_back(nullptr);
    int err[2], out[2];
    if (pipe2(err, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      if (extraFd >= 0) fcntl(extraFd, F_SETFD, 0);  // handed on
      execve(args[0], args.data(), vars.data());
      _exit(127);
    }
    close(err[1]);
    close(out[1]);
    err_ = err[0];
    out_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      if (!Wait(kLimit)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (err_ >= 0) close(err_);
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  // The wait status once it ended within the time; nothing otherwise.
  std::optional<int> Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      Drain();
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        Drain();
        return status;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  const std::string& Errors() {
    Drain();
    return errText_;
  }
  const std::string& Output() {
    Drain();
    return outText_;
  }

 private:
  void Drain() {
    for (auto [fd, text] : {std::pair{err_, &errText_}, std::pair{out_, &outText_}}) {
      pollfd p{fd, POLLIN, 0};
      char buf[4096];
      while (fd >= 0 && poll(&p, 1, 0) > 0) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text->append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  pid_t pid_ = -1;
  int err_ = -1;
  int out_ = -1;
  std::string errText_;
  std::string outText_;
};

// What a command prints on standard output, once it ended.
std::string OutputOf(const std::vector<std::string>& argv, const Env& env) {
  Child child(argv, env);
  if (!child.Started() || !child.Wait(kLimit)) return {};
  return child.Output();
}

std::string Which(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-start-XXXXXX";
    home_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(home_); }
  std::string home_;
};

// Without a display a person's program says what it needs in one line and ends with 1; a
// display that is named but does not answer is no display either.
TEST_F(ProgramStartTest, WithoutADisplayTheProgramSaysItNeedsOne) {
  const std::string needs =
      "Tellavix needs a display: set DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen to "
      "run it without one\n";
  struct Case {
    const char* what;
    std::string argument;
    Env env;
    std::string line;
  };
  const Env none = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}};
  std::vector<Case> cases = {
      {"no display", "", none, needs},
      {"no display, switches", "+SMALL+NRZ", none, needs},
  };
  // A display number that nothing serves.
  if (!fs::exists("/tmp/.X11-unix/X9753")) {
    cases.push_back({"display not reached",
                     "",
                     {{"DISPLAY", ":9753"}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}},
                     "Tellavix needs a display (\":9753\" cannot be reached): set DISPLAY or "
                     "WAYLAND_DISPLAY, or QT_QPA_PLATFORM=offscreen to run it without one\n"});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.env.push_back({"TELLAVIX_HOME", home_});
    Child program({TELLAVIX_PROGRAM, c.argument}, c.env);
    ASSERT_TRUE(program.Started());
    const std::optional<int> status = program.Wait(kLimit);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ":\n"
                                    << program.Errors();
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(program.Errors(), c.line);
    // Nothing was written in the program's folder.
    EXPECT_TRUE(fs::is_empty(home_));
  }
}

// "+SMALL" under a window manager: after the configuration is loaded, the window's frame (its
// title bar included) stands at the top-left corner of the screen's free area, 800 x 600 inside.
TEST_F(ProgramStartTest, SmallPutsTheFrameAtTheTopLeftUnderAWindowManager) {
  const std::string xvfb = Which("Xvfb"), openbox = Which("openbox"), xprop = Which("xprop"),
                    xwininfo = Which("xwininfo");
  if (xvfb.empty() || openbox.empty() || xprop.empty() || xwininfo.empty())
    GTEST_SKIP() << "needs Xvfb, openbox, xprop and xwininfo (scripts/setup installs them)";

  // A display of its own: Xvfb writes its number once it serves.
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  Child server({xvfb, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1280x1024x24",
                "-nolisten", "tcp"},
               {}, ready[1]);
  close(ready[1]);
  std::string number;
  pollfd p{ready[0], POLLIN, 0};
  char buf[32];
  while (number.find('\n') == std::string::npos &&
         poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kLimit).count())) > 0) {
    const ssize_t n = read(ready[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos)
    GTEST_SKIP() << "Xvfb did not start: " << server.Errors();
  const std::string display = ":" + number.substr(0, number.find('\n'));
  const Env x = {{"DISPLAY", display}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}};

  Child manager({openbox, "--sm-disable"}, x);
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (OutputOf({xprop, "-root", "_NET_SUPPORTING_WM_CHECK"}, x).find("window id") ==
         std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "no window manager: " << manager.Errors();
    std::this_thread::sleep_for(50ms);
  }
  // The free area: _NET_WORKAREA = x, y, width, height.
  int areaX = 0, areaY = 0;
  const std::string workArea = OutputOf({xprop, "-root", "_NET_WORKAREA"}, x);
  if (const auto at = workArea.find('='); at != std::string::npos)
    std::sscanf(workArea.c_str() + at + 1, " %d, %d", &areaX, &areaY);

  // The configuration it loads at its start: one that no longer exists still counts as a load.
  const std::string cfg = home_ + "/Gone.cfg";
  std::ofstream(home_ + "/LastConfiguration.dat", std::ios::binary) << cfg;
  Env env = x;
  env.push_back({"TELLAVIX_HOME", home_});
  Child program({TELLAVIX_PROGRAM, "+SMALL"}, env);
  ASSERT_TRUE(program.Started());
  const std::string title = "Tellavix v1604.30 - " + cfg;

  // Where the window manager has the window: its inside, and its frame's edges.
  std::string seen;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), end)
        << "the frame never stood at " << areaX << "," << areaY << "; last seen: " << seen << "\n"
        << program.Errors();
    const std::string info = OutputOf({xwininfo, "-name", title}, x);
    const std::string extents = OutputOf({xprop, "-name", title, "_NET_FRAME_EXTENTS"}, x);
    int left = -1, right = -1, top = -1, bottom = -1, inX = 0, inY = 0, width = 0, height = 0;
    auto field = [&](const char* label, int& value) {
      if (const auto at = info.find(label); at != std::string::npos)
        value = std::atoi(info.c_str() + at + std::string(label).size());
    };
    field("Absolute upper-left X:", inX);
    field("Absolute upper-left Y:", inY);
    field("Width:", width);
    field("Height:", height);
    if (const auto at = extents.find('='); at != std::string::npos)
      std::sscanf(extents.c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
    seen = "inside " + std::to_string(inX) + "," + std::to_string(inY) + " " +
           std::to_string(width) + "x" + std::to_string(height) + ", frame edges " +
           std::to_string(left) + "," + std::to_string(top);
    // Framed (a title bar above it), sized, and the frame at the corner.
    if (top > 0 && width == 800 && height == 600 && inX - left == areaX && inY - top == areaY)
      break;
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace
