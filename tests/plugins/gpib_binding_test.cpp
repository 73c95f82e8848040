// The GPIB binding against the instrument simulator library: loading by name, the error rule
// and replies delimited by the byte count.
#include "platform/gpib.h"

#include <gtest/gtest.h>

#include "gpibsim_fixture.h"

namespace {

class GpibBindingTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GpibUnload(); }
  GpibSim sim_;
};

TEST_F(GpibBindingTest, LoadResults) {
  EXPECT_EQ(platform::GpibLoad(), 0);
  EXPECT_TRUE(platform::GpibLoaded());
  platform::GpibUnload();
  EXPECT_FALSE(platform::GpibLoaded());
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"load", "unload"}));

  setenv("TELLAVIX_GPIB_LIBRARY", "/nonexistent/libgpib.so.0", 1);
  EXPECT_EQ(platform::GpibLoad(), 1);
  EXPECT_FALSE(platform::GpibLoaded());

  // A library without ibclr is unloaded again.
  sim_.ClearLog();
  setenv("TELLAVIX_GPIB_LIBRARY", GPIBSIM_NOCLR_PATH, 1);
  EXPECT_EQ(platform::GpibLoad(), 2);
  EXPECT_FALSE(platform::GpibLoaded());
  EXPECT_EQ(sim_.Log(), (std::vector<std::string>{"load", "unload"}));
  // Calls without a binding fail instead of crashing.
  EXPECT_TRUE(platform::GpibFailed(platform::ibclr(1)));
  EXPECT_EQ(platform::ibdev(0, 3, 0, 13, 1, 0), -1);
}

TEST_F(GpibBindingTest, TheErrorBitAloneMarksAFailure) {
  EXPECT_TRUE(platform::GpibFailed(0x8000));
  EXPECT_TRUE(platform::GpibFailed(0xC000));
  EXPECT_FALSE(platform::GpibFailed(0x7FFF));
  sim_.Configure("fail clear 1\ntimeout read 1\n");
  ASSERT_EQ(platform::GpibLoad(), 0);
  const int d = platform::ibdev(0, 3, 0, 13, 1, 0);
  ASSERT_GT(d, 0);
  EXPECT_TRUE(platform::GpibFailed(platform::ibclr(d)));
  EXPECT_FALSE(platform::GpibFailed(platform::ibclr(d)));
  std::string reply;
  EXPECT_TRUE(platform::GpibFailed(platform::ibrd(d, reply)));
  EXPECT_EQ(reply, "");
  // No device at the address.
  EXPECT_EQ(platform::ibdev(0, 9, 0, 13, 1, 0), -1);
  EXPECT_TRUE(platform::GpibFailed(platform::GpibStatus()));
}

TEST_F(GpibBindingTest, ARepliesEndsAtItsByteCountAndTakesAtMost99Bytes) {
  const std::string longValue(150, '7');
  sim_.Configure("pressure " + longValue + "\n");
  ASSERT_EQ(platform::GpibLoad(), 0);
  const int d = platform::ibdev(0, 3, 0, 13, 1, 0);
  std::string reply;
  ASSERT_FALSE(platform::GpibFailed(platform::ibwrt(d, ":SENS:PRES?")));
  ASSERT_FALSE(platform::GpibFailed(platform::ibrd(d, reply)));
  EXPECT_EQ(reply, ":SENS:PRES?" + std::string(88, '7'));
  // A shorter reply after a longer one is only itself.
  ASSERT_FALSE(platform::GpibFailed(platform::ibwrt(d, ":UNIT?")));
  ASSERT_FALSE(platform::GpibFailed(platform::ibrd(d, reply)));
  EXPECT_EQ(reply, ":UNIT?     MBAR\r\n");
  const auto calls = sim_.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[2].substr(0, 14), "ibrd 1 99 -> o");
}

}  // namespace
