// What a run session tells those who watch it, in the system's terms. Every call comes on the
// GUI thread, from inside the session's own call; an observer reads what it shows from the
// session itself.
#pragma once

#include <string>

// The lamps whose state is the session's.
enum class Lamp { LF, Tx, Rx };

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // A lamp was set (RunSession::LFLampLit, TxLamp, RxLamp), changed or not.
  virtual void LampChanged(Lamp) {}

  // The starting run's results folder was made.
  virtual void ResultsFolderMade(const std::string& /*folder*/) {}
  // The count of silence reports (RunSession::NoReceptCount) changed.
  virtual void SilenceCountChanged() {}
  // Result rows cannot be written to their files, or can again, or more were lost
  // (RunSession::Engine->FileWatch).
  virtual void RowsNotSavedChanged() {}
  // A message for the user. Showing it runs the message loop: the session goes on only when
  // the call returns.
  virtual void MessageToShow(const std::string& /*text*/) {}
};
