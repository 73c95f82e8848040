// The calls that go up from every area to the windows above them: the log, the mark of a
// modified configuration and the message loop. The log window and the main window install them
// at start-up, so no area includes their headers. GUI thread only, but for PostToMessageLoop.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace toolkit {

// What the log window does with LogAdd, LogClear and LogShow.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Add(std::string_view line) = 0;
  virtual void Clear() = 0;
  // Shows the log modally; the modal result.
  virtual int Show() = 0;
};

// Null (the default) writes the lines to standard error, so none is lost before the log
// window exists.
void SetLogSink(LogSink* sink);
LogSink* InstalledLogSink();

// What marks the configuration modified; empty (the default) marks nothing, as there is no
// configuration without the main window.
void SetModifiedHook(std::function<void()> hook);
// Marks the configuration modified.
void SetModified();

// A timer of the GUI thread's message loop, for code that has no window: while it is active,
// the loop calls OnTimer every interval. Made by the installed loop (see NewLoopTimer).
class LoopTimer {
 public:
  virtual ~LoopTimer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  // Starts it, or starts it again, with its interval.
  virtual void Start() = 0;
  void Start(int ms) {
    SetInterval(ms);
    Start();
  }
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  std::function<void()> OnTimer;
};

// The message loop of the GUI thread, for code that has no window: the window toolkit's,
// which the main window installs.
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  // Runs the pending events, at most about once a millisecond (cheap enough for a loop over
  // the samples).
  virtual void ProcessMessages() = 0;
  // From any thread: call runs on the GUI thread, from the loop, after what is pending.
  virtual void Post(std::function<void()> call) = 0;
  // Waits ms milliseconds while the loop runs; by default ProcessMessages between sleeps of a
  // millisecond.
  virtual void SleepPumping(int ms);
  // A timer of this loop; by default one that is started and stopped but never fires.
  virtual std::unique_ptr<LoopTimer> NewTimer();
};
// Null (the default): nothing runs the loop and nothing posted runs. Installed before any
// thread posts, removed after.
void SetMessageLoop(MessageLoop* loop);
// Through the installed loop; nothing without one.
void LetMessagesRun();
// False, and call dropped, when no loop is installed.
bool PostToMessageLoop(std::function<void()> call);
// Waits ms milliseconds through the installed loop; a plain sleep without one.
void WaitLettingMessagesRun(int ms);
// A timer of the installed loop; without one, a timer that never fires.
std::unique_ptr<LoopTimer> NewLoopTimer();

// What shows a message box and returns once it is closed: the program's prompt service, which
// the main window installs. Empty (the default) writes the text to standard error.
void SetMessageBoxHook(std::function<void(std::string_view text)> hook);
void PromptMessage(std::string_view text);

}  // namespace toolkit

// Appends text as one new line of the log.
void LogAdd(std::string_view text);
void LogClear();
// Shows the log window modally; its modal result (0, mrNone, without a log window).
int LogShow();
