// The GPIB bus thread's waits on the GUI thread.
#include "plugins/gpib_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <thread>

#include "common/hang_limit.h"

namespace {

// A run start reached from a queued call (a deferred start) waits for the bus while an answer
// queued before that call is still untaken: the wait must take it, not spin for ever.
TEST(GpibBusTest, AWaitInsideAQueuedCallTakesTheAnswersQueuedBeforeIt) {
  QObject context;
  plugins::GpibBus bus(&context);
  bool answered = false;
  bool waited = false;
  bool rescued = false;
  QTimer::singleShot(0, &context, [&] {
    // Only if the wait never ends by itself: the answer is taken by hand and the test fails.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
      rescued = true;
      QCoreApplication::sendPostedEvents(&context, QEvent::MetaCall);
    });
    rescue.start(testwait::kHangLimit);
    bus.WaitIdle();
    waited = true;
  });
  std::atomic<bool> second{false};
  bus.Post([] {}, [&] { answered = true; });
  bus.Post([&] { second = true; });
  // The first job's answer is queued once the second job runs: behind the queued call.
  while (!second) std::this_thread::yield();
  ASSERT_TRUE(
      testwait::Eventually([&] { return waited; }, [] { QCoreApplication::processEvents(); }));
  EXPECT_TRUE(answered);
  EXPECT_FALSE(rescued);
  EXPECT_TRUE(bus.Idle());
}

}  // namespace
