#include "toolkit/signal_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

// The pipe's write end, read by the handler: a lock-free atomic is safe to read there.
std::atomic<int> g_writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void WriteSignal(int sig) {
  const int savedErrno = errno;
  const int fd = g_writeEnd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char number = static_cast<unsigned char>(sig);
    // A full pipe holds wake-ups enough already: the byte may be lost.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
  }
  errno = savedErrno;
}

}  // namespace

struct SignalBridge::State {
  int pipe[2] = {-1, -1};
  std::vector<std::pair<int, struct sigaction>> previous;
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void(int)> onSignal;
};

SignalBridge::SignalBridge(std::initializer_list<int> caught, std::function<void(int)> onSignal)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.onSignal = std::move(onSignal);
  if (::pipe2(s.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    s.pipe[0] = s.pipe[1] = -1;
    return;
  }
  s.notifier = std::make_unique<QSocketNotifier>(s.pipe[0], QSocketNotifier::Read);
  QObject::connect(s.notifier.get(), &QSocketNotifier::activated, s.notifier.get(), [&s] {
    unsigned char numbers[64];
    for (;;) {
      const ssize_t n = ::read(s.pipe[0], numbers, sizeof numbers);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) s.onSignal(numbers[i]);
    }
  });
  g_writeEnd.store(s.pipe[1]);
  for (const int sig : caught) {
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts go on, as they would without the handler.
    action.sa_flags = SA_RESTART;
    struct sigaction before {};
    if (::sigaction(sig, &action, &before) == 0) s.previous.emplace_back(sig, before);
  }
}

SignalBridge::~SignalBridge() {
  State& s = *state_;
  for (const auto& [sig, before] : s.previous) ::sigaction(sig, &before, nullptr);
  if (s.pipe[1] < 0) return;
  g_writeEnd.store(-1);
  s.notifier.reset();
  ::close(s.pipe[0]);
  ::close(s.pipe[1]);
}

bool SignalBridge::Installed() const {
  return state_->pipe[1] >= 0;
}

}  // namespace toolkit
