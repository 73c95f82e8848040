// The main window's side of a run: the configuration check, the lock of the window and the
// run host.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <array>

#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"
#include "app/tfrm_log.h"
#include "app/tfrm_main.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "model/configuration.h"
#include "plugins/tfrm_analysis.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "session/run_host.h"
#include "session/run_preparation.h"
#include "toolkit/qt_text.h"

// Hides the configuration and analysis buttons, freezes the mode list and starts tmrLblRun;
// UnlockAfterRun brings the buttons back, stops the timer and frees the list.
void TfrmMain::LockForRun() {
  for (QPushButton* b : {butLFConf, butRFConf, butRunConfig, butAnalysis}) b->hide();
  cboMode->setEnabled(false);
  // A password typed during a run would change the mode behind the run's back.
  panPassword->hide();
  panCreatePassword->hide();
  tmrLblRun->start();
}

void TfrmMain::UnlockAfterRun() {
  // AdminAccess is read when the run ends, so the LF and RF buttons follow the access level at
  // that moment.
  const bool admin = AdminAccess;
  butLFConf->setVisible(admin);
  butRFConf->setVisible(admin);
  butRunConfig->show();
  butAnalysis->show();
  tmrLblRun->stop();
  cboMode->setEnabled(true);
  imgRun->hide();
}

void TfrmMain::LockMenusForRun() {
  for (QAction* a : {mnuHardware, mnuNewConfiguration, mnuLoadConfiguration, mnuSaveConfiguration,
                     mnuAutoUpdateconfiguration, mnuQuit})
    a->setEnabled(false);
  // During a run mnuReloadLast is on and mnuSaveLast off; UnlockMenusAfterRun sets both the other
  // way.
  mnuReloadLast->setEnabled(true);
  mnuSaveLast->setEnabled(false);
}

void TfrmMain::UnlockMenusAfterRun(bool liveAcquisition) {
  for (QAction* a : {mnuHardware, mnuNewConfiguration, mnuLoadConfiguration, mnuSaveConfiguration,
                     mnuAutoUpdateconfiguration, mnuQuit})
    a->setEnabled(true);
  mnuReloadLast->setEnabled(false);
  // mnuSaveLast comes back only when the caller reports a live acquisition.
  mnuSaveLast->setEnabled(liveAcquisition);
}

void TfrmMain::RequestReplay() {
  // Without a session only the menu item is turned off; with one, its AcqSource becomes
  // ReplayRequested.
  if (RunSession* run = Session()) run->AcqSource = AcquisitionSource::ReplayRequested;
  // The item stays off until ReplayFinished enables it again, so only one replay can be requested
  // at a time.
  mnuReloadLast->setEnabled(false);
}

namespace {

// Lets a run reach the main window's controls and state through the RunHost interface; each method
// forwards to TfrmMain or to one of its windows.
class MainRunHost final : public RunHost {
 public:
  explicit MainRunHost(TfrmMain& main) : main_(main) {}

  void LockForRun() override { main_.LockForRun(); }
  void UnlockAfterRun() override { main_.UnlockAfterRun(); }
  void LockMenusForRun() override { main_.LockMenusForRun(); }
  void UnlockMenusAfterRun(bool liveAcquisition) override {
    main_.UnlockMenusAfterRun(liveAcquisition);
  }
  void SaveConfiguration() override { main_.mnuSaveConfigurationClick(); }
  void ReplayFinished() override { main_.mnuReloadLast->setEnabled(true); }
  // The library build's main window is never shown: its first show would load a configuration.
  void ShowMainWindow() override {
    if (!main_.LibraryBuild()) main_.show();
  }
  void ShowAlertStatus(bool visible) override { main_.mnuAlertStatus->setVisible(visible); }
  void ShowLOSSensor(bool visible) override { main_.mnuLOSSensor->setVisible(visible); }
  void SetCopiedIDs(const std::string& ids) override { main_.CopiedIDs = ids; }
  RunPlugins Plugins() const override {
    const TfrmAnalysis* plugins = main_.Windows().frmAnalysis;
    // While the analysis window does not exist yet, the run gets an empty RunPlugins.
    return plugins ? plugins->Plugins : RunPlugins{};
  }

  // A library run counts as IPC mode as well.
  bool IpcMode() const override { return main_.IpcMode || main_.LibraryRun; }
  bool NoConfiguration() const override { return main_.NoConfiguration; }
  bool AdminAccess() const override { return main_.AdminAccess; }
  std::string ConfigurationName() const override { return main_.ConfigurationName; }
  std::string LastAcquisitionsFile() const override { return main_.LastAcquisitionsFile; }
  void ShowLevelQuestion(bool admin) override {
    // Index 0 is the Admin's confirmation and 1 the refusal; a window not yet made is skipped.
    toolkit::TForm* window = LevelWindows()[admin ? 0 : 1];
    if (!window) return;
    window->show();
    window->raise();
  }
  bool LevelQuestionOpen() const override {
    for (const toolkit::TForm* w : LevelWindows())
      if (w && w->isVisible()) return true;
    return false;
  }
  void HideLevelQuestion() override {
    for (toolkit::TForm* w : LevelWindows())
      if (w) w->hide();
  }

 private:
  // The Admin's confirmation and the refusal; null before they exist.
  std::array<toolkit::TForm*, 2> LevelWindows() const {
    // The windows are read at each call, so ones made after this host is created are still found.
    return {main_.Windows().frmLFConfirm, main_.Windows().frmLFStop};
  }

  TfrmMain& main_;
};

}  // namespace

// The host keeps a reference to main, so main must outlive it.
std::unique_ptr<RunHost> MakeRunHost(TfrmMain& main) {
  return std::make_unique<MainRunHost>(main);
}

bool TfrmMain::CheckConfigurations() {
  const ProgramWindows& w = windows_;
  // frmLFConf, frmAnalysis, config_ and session_ are all dereferenced here, so each must exist
  // before the check runs.
  return run_preparation::CheckConfigurations(*config_, w.frmLFConf->LFFrameTable,
                                              w.frmAnalysis->Plugins, session_->Descriptions,
                                              session_->CyclicList, session_->CheckedValues);
}
