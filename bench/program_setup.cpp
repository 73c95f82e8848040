/*
 * Sets up, starts and ends the program for the window benchmarks, in that order. PrepareProgram
 * runs before the application object and leaves only environment variables and files behind.
 * StartConfiguredProgram installs the scripted responder, starts the program and fills the RF
 * description list and the three run columns. EndProgram closes the main window, then reports what
 * the responder saw and deletes it. The responder pointer is the one piece of state shared by the
 * last two, so EndProgram must follow StartConfiguredProgram.
 */
#include "program_setup.h"

#include <stdlib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/start_up.h"
#include "app/tfrm_main.h"
#include "frames/tfrm_rf_conf.h"
#include "replay_acquisition.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/prompts.h"

namespace bench {

namespace {
// Owned through this raw pointer: created by StartConfiguredProgram and deleted by EndProgram,
// which dereferences it without a check.
toolkit::ScriptedResponder* g_prompts = nullptr;
}

std::string PrepareProgram() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "tellavix-bench-XXXXXX").string();
  const std::string home = mkdtemp(pattern.data());
  setenv("TELLAVIX_HOME", home.c_str(), 1);
  std::ofstream(home + "/Bench.cfg", std::ios::binary) << "";
  // Names the empty Bench.cfg as the last configuration, so the program opens that file rather
  // than one left by earlier use.
  std::ofstream(home + "/LastConfiguration.dat", std::ios::binary) << home + "/Bench.cfg";
  const std::string screen = home + "/screen.json";
  std::ofstream(screen) << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,)"
                        << R"( "height": 1080, "logicalDpi": 96}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 0);
  return home;
}

std::unique_ptr<TfrmMain> StartConfiguredProgram() {
  g_prompts = new toolkit::ScriptedResponder;
  std::unique_ptr<TfrmMain> main = StartProgram(replay::kReceiverSwitch);
  const ProgramWindows& w = main->Windows();
  TfrmRunConf* frmRunConf = w.frmRunConf;
  toolkit::SetListItems(w.frmRFConf->lstFrames, replay::AllDescriptionItems());
  struct Column {
    QCheckBox* chk;
    QComboBox* cbo;
    QToolButton* modulation;
    QListWidget* frames;
  };
  // Column r is tied to receiver r of the acquisition: checked, its receiver chosen by name, ASK,
  // and its four description names listed.
  const Column columns[3] = {
      {frmRunConf->chk1, frmRunConf->cbo1, frmRunConf->butAskFsk1, frmRunConf->lstFrames1},
      {frmRunConf->chk2, frmRunConf->cbo2, frmRunConf->butAskFsk2, frmRunConf->lstFrames2},
      {frmRunConf->chk3, frmRunConf->cbo3, frmRunConf->butAskFsk3, frmRunConf->lstFrames3}};
  for (int r = 0; r < 3; ++r) {
    const Column& c = columns[r];
    c.chk->setChecked(true);
    c.cbo->setCurrentText(QString::fromLatin1(replay::kReceivers[r]));
    c.modulation->setText(QStringLiteral("ASK"));
    toolkit::SetListItems(c.frames, replay::DescriptionNames(r));
  }
  // The fourth column is unchecked, so only the three receivers the acquisition drives take part.
  frmRunConf->chk4->setChecked(false);
  main->SelectTab(3);
  w.frmRun->PageControl->setCurrentWidget(w.frmRun->tabFull);
  return main;
}

void EndProgram(std::unique_ptr<TfrmMain> main, const std::string& folder) {
  main->Modified = false;
  // The window is destroyed before the messages are read, so messages shown while it closes are
  // reported too.
  main.reset();
  for (const std::string& text : g_prompts->MessageTexts())
    std::fprintf(stderr, "message shown: %s\n", text.c_str());
  delete g_prompts;
  g_prompts = nullptr;
  // With the error_code overload, a folder that cannot be removed is ignored instead of throwing
  // at the end of the run.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace bench
