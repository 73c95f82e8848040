// The hooks up to the log and main windows, with and without the windows installed.
#include "toolkit/core/hooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Show returns how many times it has been called, so its first call gives 1, where no sink gives
// 0.
struct RecordingSink : toolkit::LogSink {
  void Add(std::string_view line) override { lines.emplace_back(line); }
  void Clear() override { lines.clear(); }
  int Show() override { return ++shown; }
  std::vector<std::string> lines;
  int shown = 0;
};

TEST(Hooks, LinesReachTheInstalledSinkAndStandardErrorWithout) {
  testing::internal::CaptureStderr();
  // Without a sink each line goes to standard error with a newline, and LogClear has nothing to
  // clear.
  LogAdd("before the log window");
  EXPECT_EQ(LogShow(), 0);
  LogClear();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "before the log window\n");

  RecordingSink sink;
  toolkit::SetLogSink(&sink);
  testing::internal::CaptureStderr();
  LogAdd("one");
  LogAdd("two");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(LogShow(), 1);
  LogClear();
  EXPECT_TRUE(sink.lines.empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Uninstalled so that later tests find no sink.
  toolkit::SetLogSink(nullptr);
}

TEST(Hooks, ModifiedMarksOnlyThroughTheInstalledHook) {
  toolkit::SetModified();  // no main window: nothing to mark, nothing fails
  int marks = 0;
  // Each SetModified calls the hook once; installing an empty function removes it again.
  toolkit::SetModifiedHook([&marks] { ++marks; });
  toolkit::SetModified();
  toolkit::SetModified();
  EXPECT_EQ(marks, 2);
  toolkit::SetModifiedHook({});
  toolkit::SetModified();
  EXPECT_EQ(marks, 2);
}

// Holds each posted call instead of running it and counts ProcessMessages calls. The test can thus
// see which calls reach the loop and when a post runs.
struct HeldLoop : toolkit::MessageLoop {
  void ProcessMessages() override { ++processed; }
  void Post(std::function<void()> call) override { held.push_back(std::move(call)); }
  std::vector<std::function<void()>> held;
  int processed = 0;
};

TEST(Hooks, PostsAndWaitsReachOnlyTheInstalledLoopAndPostsRunWhenItRunsThem) {
  int runs = 0;
  // PostToMessageLoop returns false when no loop is installed, and that call is never run.
  EXPECT_FALSE(toolkit::PostToMessageLoop([&runs] { ++runs; }));  // no loop: dropped, told
  toolkit::LetMessagesRun();                                      // and nothing to run
  HeldLoop loop;
  toolkit::SetMessageLoop(&loop);
  EXPECT_TRUE(toolkit::PostToMessageLoop([&runs] { ++runs; }));
  toolkit::LetMessagesRun();
  toolkit::SetMessageLoop(nullptr);
  EXPECT_FALSE(toolkit::PostToMessageLoop([&runs] { ++runs; }));
  toolkit::LetMessagesRun();
  // Only the LetMessagesRun made while the loop was installed reached it. The held post ran only
  // when the test called it.
  EXPECT_EQ(loop.processed, 1);
  EXPECT_EQ(runs, 0);
  ASSERT_EQ(loop.held.size(), 1u);
  loop.held[0]();
  EXPECT_EQ(runs, 1);

  // A wait runs the loop it waits through, at least once even for no time at all.
  toolkit::WaitLettingMessagesRun(0);
  // With no loop installed the wait leaves the count at 1; installed, even a wait of 0 processes
  // once.
  EXPECT_EQ(loop.processed, 1);
  toolkit::SetMessageLoop(&loop);
  toolkit::WaitLettingMessagesRun(0);
  toolkit::SetMessageLoop(nullptr);
  EXPECT_EQ(loop.processed, 2);
}

TEST(Hooks, AMessageGoesToTheInstalledMessageBoxOnly) {
  std::vector<std::string> shown;
  toolkit::PromptMessage("before");  // standard error
  toolkit::SetMessageBoxHook([&shown](std::string_view text) { shown.emplace_back(text); });
  toolkit::PromptMessage("COM port can not be opened.");
  // An empty hook uninstalls the box, so "after" goes to standard error like "before".
  toolkit::SetMessageBoxHook({});
  toolkit::PromptMessage("after");
  EXPECT_EQ(shown, std::vector<std::string>{"COM port can not be opened."});
}

}  // namespace
