// Fixture of the window tests: a program folder of its own, the scripted prompt responder, and
// the program started and torn down around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/start_up.h"
#include <QCheckBox>

#include "app/tfrm_main.h"
#include "link/tfrm_hardware.h"
#include "model/configuration.h"
#include "platform/ipc_block.h"
#include "platform/shared_memory.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"

class ProgramTest : public ::testing::Test {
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
    delete frmMain;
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
  static void NoBoards() {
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
