/*
 * Serves a test controller on a pseudo-terminal whose slave is linked as COMn in the port folder.
 * A service thread started by the constructor polls the master. It collects incoming bytes into
 * CR-ended lines, answers RFOFF and RFON, and writes queued sends one at a time once each is due.
 * pending_, received_, answerRF_ and stop_ are shared with the test under mutex_, and changed_
 * wakes the Wait calls whenever a line arrives or a send has gone. The destructor stops and joins
 * the thread before removing the link and closing the master.
 */
#include "controller.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace boxsim {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "boxsim: " + what);
}

// While no program holds the port the master cannot be polled (it reports the hang-up at once).
constexpr int kIdlePollMs = 10;
// Sends wait this long after the program opened the port.
constexpr std::chrono::milliseconds kSettle{50};

// Retries a would-block or interrupted write after waiting up to kIdlePollMs for room; a zero or
// failed write drops the remaining bytes.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, kIdlePollMs);
    } else {
      return;  // the line went down: nobody hears the rest
    }
  }
}

}  // namespace

// For example "500:INIT\r" gives a 500 ms delay and the bytes INIT plus CR. At most nine digits
// keeps stoi within int, and a trailing lone backslash reads as '\0' and throws.
ControllerStep ParseControllerStep(std::string_view text) {
  const auto colon = text.find(':');
  const std::string_view ms = text.substr(0, colon);
  if (colon == std::string_view::npos || ms.empty() ||
      ms.find_first_not_of("0123456789") != std::string_view::npos || ms.size() > 9)
    throw std::invalid_argument("boxsim: controller step needs MS:TEXT: " + std::string(text));
  ControllerStep step;
  step.delay = std::chrono::milliseconds(std::stoi(std::string(ms)));
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] != '\\') {
      step.bytes.push_back(text[i]);
      continue;
    }
    const char e = ++i < text.size() ? text[i] : '\0';
    if (e == 'r') {
      step.bytes.push_back('\r');
    } else if (e == 'n') {
      step.bytes.push_back('\n');
    } else if (e == '\\') {
      step.bytes.push_back('\\');
    } else {
      throw std::invalid_argument("boxsim: unknown escape in controller step: " +
                                  std::string(text));
    }
  }
  return step;
}

TestController::TestController(const std::string& portFolder, int comNumber)
    : comNumber_(comNumber) {
  if (comNumber < 1 || comNumber > 127) {
    throw std::invalid_argument("boxsim: COM" + std::to_string(comNumber) + " is not in 1..127");
  }
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) ThrowErrno("posix_openpt");
  try {
    // Non-blocking is required: Serve drains the master until read fails with EAGAIN.
    if (fcntl(master_, F_SETFL, O_NONBLOCK) != 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0)
      ThrowErrno("fcntl on the master");
    if (grantpt(master_) != 0) ThrowErrno("grantpt");
    if (unlockpt(master_) != 0) ThrowErrno("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) ThrowErrno("ptsname_r");
    devicePath_ = name;
    // Raw from the start: a line sent before the program sets the port up is not echoed back.
    termios tio{};
    if (tcgetattr(master_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(master_, TCSANOW, &tio);
    }

    link_ = portFolder + "/COM" + std::to_string(comNumber);
    struct stat st {};
    if (lstat(link_.c_str(), &st) == 0) {
      // Only a link whose device is gone (a simulator that was killed) is ours to replace.
      struct stat target {};
      // stat follows the link, so it succeeding means the target still exists and the name is not
      // ours.
      if (!S_ISLNK(st.st_mode) || stat(link_.c_str(), &target) == 0)
        throw std::runtime_error("boxsim: " + link_ + " is in the way");
      if (unlink(link_.c_str()) != 0) ThrowErrno("unlink " + link_);
    }
    if (symlink(devicePath_.c_str(), link_.c_str()) != 0) ThrowErrno("symlink " + link_);
    // If the thread cannot start the link is removed here, and the outer handler closes the
    // master.
    try {
      thread_ = std::thread(&TestController::Serve, this);
    } catch (...) {
      unlink(link_.c_str());
      throw;
    }
  } catch (...) {
    close(master_);
    throw;
  }
}

TestController::~TestController() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Joining before close keeps the thread from touching a closed descriptor.
  thread_.join();
  unlink(link_.c_str());
  close(master_);
}

void TestController::Send(const std::string& bytes, std::chrono::milliseconds delay) {
  if (delay.count() < 0) throw std::invalid_argument("boxsim: negative delay");
  std::lock_guard lock(mutex_);
  pending_.push_back({bytes, delay});
}

void TestController::SendLine(const std::string& line, std::chrono::milliseconds delay) {
  Send(line + "\r", delay);
}

bool TestController::WaitSent(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // A send is popped only after its write, so an empty queue means every byte has been written.
  return changed_.wait_for(lock, timeout, [this] { return pending_.empty(); });
}

void TestController::SetAnswerRF(bool answer) {
  std::lock_guard lock(mutex_);
  answerRF_ = answer;
}

std::vector<ControllerLine> TestController::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void TestController::ClearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

bool TestController::WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void TestController::Take(const char* bytes, std::size_t count) {
  // One timestamp per read: lines completed in the same chunk share their arrival time.
  const auto now = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\n') continue;
    if (c != '\r') {
      line_.push_back(c);
      continue;
    }
    bool answer = false;
    {
      std::lock_guard lock(mutex_);
      received_.push_back({line_, now});
      answer = answerRF_;
      changed_.notify_all();
    }
    // Written outside the lock, after the line is recorded, so the test sees the command before
    // the answer.
    if (answer && (line_ == "RFOFF" || line_ == "RFON")) WriteAll(master_, line_ + ":OK\r");
    line_.clear();
  }
}

void TestController::Serve() {
  char buffer[4096];
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, kIdlePollMs);
    // Without a program on the slave the master reports POLLHUP; pending input still counts as up.
    bool up = !(p.revents & POLLHUP) || (p.revents & POLLIN);
    for (;;) {
      // Drains everything available; EIO or end of file also marks the line down.
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        Take(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (!(n < 0 && errno == EAGAIN)) up = false;  // EIO: no program holds the port
        break;
      }
    }
    if (!up) {
      // On the transition to closed, a partial line is discarded with the port's stale input.
      if (lineUp_) {
        // A real port drops its unread input and its exclusive flag at the last close; a
        // pseudo-terminal keeps both until the master goes.
        const int fd = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ioctl(fd, TIOCNXCL);
          tcflush(fd, TCIFLUSH);
          close(fd);
        }
        line_.clear();
      }
      lineUp_ = false;
      // The next send's due time is recomputed after the program reopens, so the settle delay
      // applies again.
      dueSet_ = false;
      // poll returns at once during a hang-up, so this sleep keeps the loop from spinning.
      if (p.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
      continue;
    }
    if (!lineUp_) upAt_ = Clock::now();
    lineUp_ = true;

    std::string out;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) continue;
      if (!dueSet_) {
        // The program sets its side up after its open; what comes meanwhile may be flushed.
        nextDue_ = std::max(Clock::now(), upAt_ + kSettle) + pending_.front().delay;
        dueSet_ = true;
      }
      if (Clock::now() < nextDue_) continue;
      out = pending_.front().bytes;
    }
    // Written outside the lock so Send and the Wait calls are not held up by a slow write.
    WriteAll(master_, out);
    dueSet_ = false;
    std::lock_guard lock(mutex_);
    pending_.pop_front();
    changed_.notify_all();
  }
}

}  // namespace boxsim
