// Fixture of the window tests: a program folder of its own, the scripted prompt responder, and
// the program started and torn down around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/start_up.h"
#include <QCheckBox>

#include "app/tfrm_main.h"
#include "link/tfrm_hardware.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-test-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("TELLAVIX_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    delete frmMain;
    toolkit::InjectKeys(std::nullopt);
    unsetenv("TELLAVIX_HOME");
    namespace fs = std::filesystem;
    fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(home_);
  }
  // A file in the program's folder.
  std::string Home(const std::string& name) const { return home_ + "/" + name; }
  // Runs without the box: neither board is used.
  static void NoBoards() {
    frmHardware->chkTx->setChecked(false);
    frmHardware->chkRx->setChecked(false);
  }

  std::string home_;
  toolkit::ScriptedResponder prompts_;
};
