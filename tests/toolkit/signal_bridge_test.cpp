// Signals caught as calls in the event loop, and the handling they had before given back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <vector>

#include "common/hang_limit.h"
#include "toolkit/signal_bridge.h"

namespace {

volatile std::sig_atomic_t g_before = 0;

void Before(int) {
  g_before = g_before + 1;
}

TEST(SignalBridge, CaughtSignalsAreCalledInTheEventLoopAndTheOldHandlingComesBack) {
  struct sigaction mine {
  }, saved{};
  mine.sa_handler = Before;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &mine, &saved), 0);
  std::vector<int> seen;
  {
    const toolkit::SignalBridge bridge({SIGINT, SIGTERM},
                                       [&seen](int sig) { seen.push_back(sig); });
    ASSERT_TRUE(bridge.Installed());
    raise(SIGTERM);
    raise(SIGINT);
    raise(SIGTERM);
    // Nothing runs inside the handler: the calls come from the loop, in the signals' order.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(testwait::Eventually([&seen] { return seen.size() == 3; },
                                     [] { QCoreApplication::processEvents(); }));
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGTERM}));
    EXPECT_EQ(g_before, 0);
  }
  raise(SIGINT);
  EXPECT_EQ(g_before, 1);
  struct sigaction term {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &term), 0);
  EXPECT_EQ(term.sa_handler, SIG_DFL);
  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
