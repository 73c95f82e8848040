/*
 * Opens a nonblocking pseudo-terminal master and exposes its slave as COM1 through a symlink in a
 * ports folder under the scratch folder, with TELLAVIX_PORTS pointing there. Send writes at the
 * master, then waits on the slave descriptor's FIONREAD count; TakeSent drains the master,
 * DropInput the slave.
 */
#include "common/pty_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/fuzz_support.h"

namespace fuzz {

PtyPort::PtyPort() {
  // O_NONBLOCK lets TakeSent stop when the master has nothing left and makes a full write return
  // short, so Send sleeps and retries.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    Fail(__FILE__, __LINE__, "no pseudo-terminal");
  const char* slave = ::ptsname(master_);
  if (!slave) Fail(__FILE__, __LINE__, "ptsname");
  const std::string folder = ScratchFolder() + "/ports";
  std::filesystem::create_directories(folder);
  std::error_code ec;
  // Fails when COM1 already exists, so a second PtyPort in the same process ends the run.
  std::filesystem::create_symlink(slave, folder + "/COM1", ec);
  if (ec) Fail(__FILE__, __LINE__, "cannot link COM1: " + ec.message());
  ::setenv("TELLAVIX_PORTS", folder.c_str(), 1);
}

int PtyPort::Waiting(int slaveFd) {
  int n = 0;
  if (::ioctl(slaveFd, FIONREAD, &n) != 0) Fail(__FILE__, __LINE__, "FIONREAD");
  return n;
}

void PtyPort::Send(int slaveFd, std::string_view bytes) {
  if (bytes.size() > 1024) Fail(__FILE__, __LINE__, "more than a pseudo-terminal holds");
  // Counted before writing: with 10 bytes waiting and 5 sent, the wait ends at 15.
  const int want = Waiting(slaveFd) + static_cast<int>(bytes.size());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // No bound in time: the check must not depend on the machine's speed, and libFuzzer's own
  // time-out ends a run that hangs here.
  while (Waiting(slaveFd) < want) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void PtyPort::DropInput(int slaveFd) {
  char buffer[256];
  while (Waiting(slaveFd) > 0)
    if (::read(slaveFd, buffer, sizeof buffer) <= 0) break;
}

std::string PtyPort::TakeSent() {
  std::string out;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace fuzz
