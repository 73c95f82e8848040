// Signals such as SIGINT and SIGTERM as calls on the GUI thread. The handler does only what is
// safe inside a signal handler: it writes the signal's number into a pipe; a socket notifier
// reads the pipe in the event loop and makes the call there, where anything may be done.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

namespace toolkit {

class SignalBridge {
 public:
  // Catches the signals from now on; onSignal runs in this thread's event loop, once for each
  // signal caught. One bridge at a time in the process.
  SignalBridge(std::initializer_list<int> caught, std::function<void(int)> onSignal);
  // The signals are handled again as they were before.
  ~SignalBridge();
  SignalBridge(const SignalBridge&) = delete;
  SignalBridge& operator=(const SignalBridge&) = delete;

  // False when the pipe could not be made: the signals then keep the handling they had.
  bool Installed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace toolkit
