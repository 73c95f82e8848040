// The main window's services that a run uses: its configuration check, its locks and a few of
// its settings. The main window hands its own to the run session and the windows that use it,
// so the run never includes it. GUI thread only.
#pragma once

#include <string>

#include "session/run_plugin.h"

class RunHost {
 public:
  virtual ~RunHost() = default;

  virtual void LockForRun() = 0;
  virtual void UnlockAfterRun() = 0;
  virtual void LockMenusForRun() = 0;
  // liveAcquisition: the run drained the live stream (it then has acquisitions to save).
  virtual void UnlockMenusAfterRun(bool liveAcquisition) = 0;
  // Saves the configuration loaded, asking as the main window's save command does.
  virtual void SaveConfiguration() = 0;
  // The replay of a saved acquisition file is over: it may be asked for again.
  virtual void ReplayFinished() = 0;
  // Makes the main window visible (it runs hidden under a test controller).
  virtual void ShowMainWindow() = 0;
  virtual void ShowAlertStatus(bool visible) = 0;
  virtual void ShowLOSSensor(bool visible) = 0;
  // The IDs copied from a result row, for the main window's paste.
  virtual void SetCopiedIDs(const std::string& ids) = 0;
  // The plug-ins of the run, in the order in which they act.
  virtual RunPlugins Plugins() const = 0;

  // IPC mode, or a run of the library build: the rows go to the read lists.
  virtual bool IpcMode() const = 0;
  virtual bool NoConfiguration() const = 0;
  virtual bool AdminAccess() const = 0;
  virtual std::string ConfigurationName() const = 0;
  virtual std::string LastAcquisitionsFile() const = 0;
  // The windows that confirm (for an Admin) or refuse an LF level above the authorised one:
  // shown, one of them open (every emission waits meanwhile), both hidden.
  virtual void ShowLevelQuestion(bool admin) = 0;
  virtual bool LevelQuestionOpen() const = 0;
  virtual void HideLevelQuestion() = 0;
};
