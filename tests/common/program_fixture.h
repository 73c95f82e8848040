// Fixture of the window tests: a program folder of its own, the scripted prompt responder, and
// the program started and torn down around each test. The test reaches the program's windows by
// their names, and its boards, as the main window that StartProgram made holds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <QCheckBox>
#include "app/start_up.h"

#include "app/program_windows.h"
#include "app/tfrm_main.h"
#include "boardlink/boards.h"
#include "model/configuration.h"
#include "platform/ipc_block.h"
#include "platform/shared_memory.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"

class TestProgram;

// One window of the program a test started, as its main window holds it now: null before the
// start, once the main window destroyed it (its close) and after the program's end. Without a
// member, the main window itself.
template <class T, T* ProgramWindows::*Member = nullptr>
class WindowOf {
 public:
  explicit WindowOf(const TestProgram& program) : program_(program) {}
  WindowOf(const WindowOf&) = delete;
  WindowOf& operator=(const WindowOf&) = delete;
  T* get() const;
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  const TestProgram& program_;
};

// The program a test starts, and its windows by their names.
class TestProgram {
 public:
  virtual ~TestProgram() { StopProgram(); }
  // The main window the windows are read from: the one StartProgram made.
  virtual TfrmMain* Main() const { return program_.get(); }
  // The boards that main window owns.
  boardlink::Boards& Boards() const { return Main()->Boards(); }

 protected:
  // The program started as its command line's first argument starts it.
  void StartProgram(const std::string& firstArgument) { program_ = ::StartProgram(firstArgument); }
  // The program ended: its main window and every other window gone.
  void StopProgram() { program_.reset(); }

  std::unique_ptr<TfrmMain> program_;
  WindowOf<TfrmMain> frmMain{*this};
  WindowOf<TfrmHardware, &ProgramWindows::frmHardware> frmHardware{*this};
  WindowOf<TfrmLog, &ProgramWindows::frmLog> frmLog{*this};
  WindowOf<TfrmCRC, &ProgramWindows::frmCRC> frmCRC{*this};
  WindowOf<TfrmProcessing, &ProgramWindows::frmProcessing> frmProcessing{*this};
  WindowOf<TfrmRFParameter, &ProgramWindows::frmRFParameter> frmRFParameter{*this};
  WindowOf<TfrmRFParameterComp, &ProgramWindows::frmRFParameterComp> frmRFParameterComp{*this};
  WindowOf<TfrmLFConf, &ProgramWindows::frmLFConf> frmLFConf{*this};
  WindowOf<TfrmRFConf, &ProgramWindows::frmRFConf> frmRFConf{*this};
  WindowOf<TfrmEMCParameter, &ProgramWindows::frmEMCParameter> frmEMCParameter{*this};
  WindowOf<TfrmEMCConf, &ProgramWindows::frmEMCConf> frmEMCConf{*this};
  WindowOf<TfrmRunConf, &ProgramWindows::frmRunConf> frmRunConf{*this};
  WindowOf<TfrmLOS, &ProgramWindows::frmLOS> frmLOS{*this};
  WindowOf<TfrmLOSM, &ProgramWindows::frmLOSM> frmLOSM{*this};
  WindowOf<TfrmAlert, &ProgramWindows::frmAlert> frmAlert{*this};
  WindowOf<TfrmRun, &ProgramWindows::frmRun> frmRun{*this};
  WindowOf<TfrmLFConfirm, &ProgramWindows::frmLFConfirm> frmLFConfirm{*this};
  WindowOf<TfrmLFStop, &ProgramWindows::frmLFStop> frmLFStop{*this};
  WindowOf<TfrmDtlgAide, &ProgramWindows::frmDtlgAide> frmDtlgAide{*this};
  WindowOf<TfrmDtlg, &ProgramWindows::frmDtlg> frmDtlg{*this};
  WindowOf<TfrmAnalysis, &ProgramWindows::frmAnalysis> frmAnalysis{*this};
  WindowOf<TfrmAbout, &ProgramWindows::frmAbout> frmAbout{*this};
  WindowOf<TfrmSplash, &ProgramWindows::frmSplash> frmSplash{*this};
  WindowOf<TfrmDebug, &ProgramWindows::frmDebug> frmDebug{*this};
  WindowOf<TfrmAutoUpdate, &ProgramWindows::frmAutoUpdate> frmAutoUpdate{*this};
  WindowOf<TfrmAutotests, &ProgramWindows::frmAutotests> frmAutotests{*this};
  WindowOf<TfrmReprogramming, &ProgramWindows::frmReprogramming> frmReprogramming{*this};
};

template <class T, T* ProgramWindows::*Member>
T* WindowOf<T, Member>::get() const {
  TfrmMain* main = program_.Main();
  if constexpr (Member == nullptr)
    return main;
  else
    return main ? main->Windows().*Member : nullptr;
}

class ProgramTest : public ::testing::Test, protected TestProgram {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-test-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("TELLAVIX_HOME", home_.c_str(), 1);
    // A block of its own, as a peer would create it, so that "+IPC" starts and no test meets
    // another's (or a real peer's) block.
    static int count = 0;
    ipcName_ = "/tellavix-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    setenv("TELLAVIX_SM", ipcName_.c_str(), 1);
    ASSERT_TRUE(ipc_.Create(ipcName_, sizeof(IpcBlock)));
  }
  void TearDown() override {
    StopProgram();
    toolkit::InjectKeys(std::nullopt);
    unsetenv("TELLAVIX_HOME");
    ipc_ = platform::SharedMemory();
    unsetenv("TELLAVIX_SM");
    namespace fs = std::filesystem;
    fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(home_);
  }
  // A file in the program's folder.
  std::string Home(const std::string& name) const { return home_ + "/" + name; }
  // Runs without the box: neither board is used.
  void NoBoards() {
    model::Configuration& config = frmMain->Config();
    config.hardware.TxEnabled = false;
    config.hardware.RxEnabled = false;
    config.Changed(model::Section::Hardware);
  }

  IpcBlock& Block() const { return *static_cast<IpcBlock*>(ipc_.Data()); }

  std::string home_;
  std::string ipcName_;
  platform::SharedMemory ipc_;
  toolkit::ScriptedResponder prompts_;
};
