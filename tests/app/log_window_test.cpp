// The log window: lines in order, clearing, and the modal show.
#include <gtest/gtest.h>

#include "common/program_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "app/start_up.h"
#include "app/tfrm_log.h"
#include "app/tfrm_main.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

std::string LogText() {
  return toolkit::FromQ(frmLog->txtLog->toPlainText());
}

using LogWindowTest = ProgramTest;

TEST_F(LogWindowTest, LinesComeInOrderAndAClearedLogShowsEmpty) {
  StartProgram("");
  LogAdd("----- LF Frames analysis -----");
  LogAdd("Frame \"R\xE9veil\" : OK");
  LogAdd("");
  LogAdd("last");
  EXPECT_EQ(LogText(), "----- LF Frames analysis -----\nFrame \"R\xE9veil\" : OK\n\nlast");

  prompts_.modalResults = {toolkit::mrCancel};
  EXPECT_EQ(LogShow(), toolkit::mrCancel);
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].kind, toolkit::PromptKind::Modal);
  EXPECT_EQ(prompts_.records[0].text, "frmLog");
  EXPECT_EQ(prompts_.records[0].caption, "Log messages");

  frmLog->butClear->click();
  EXPECT_EQ(LogText(), "");
  LogClear();
  LogShow();
  EXPECT_EQ(LogText(), "");
  LogAdd("again");
  EXPECT_EQ(LogText(), "again");
}

TEST_F(LogWindowTest, ShowsInIpcModeWithTheMainWindowHidden) {
  StartProgram("+IPC");
  LogAdd("----- Run configuration -----");
  frmMain->mnuLogClick();
  EXPECT_FALSE(frmMain->isVisible());
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].text, "frmLog");
}

TEST_F(LogWindowTest, LogSectionKeepsPositionAndSize) {
  StartProgram("");
  toolkit::IniFile empty;
  frmLog->ConfigurationIni(&empty, 2);
  EXPECT_EQ(frmLog->pos(), QPoint(10, 10));
  EXPECT_EQ(frmLog->size(), QSize(100, 200));

  frmLog->move(40, 30);
  frmLog->resize(500, 300);
  toolkit::IniFile ini;
  frmLog->ConfigurationIni(&ini, 1);
  EXPECT_EQ(ini.Text(), "[LOG]\r\nTop=30\r\nLeft=40\r\nWidth=500\r\nHeight=300\r\n\r\n");
  frmLog->ConfigurationIni(nullptr, 3);  // a reset leaves the window where it is
  EXPECT_EQ(frmLog->pos(), QPoint(40, 30));
  frmLog->move(0, 0);
  frmLog->ConfigurationIni(&ini, 2);
  EXPECT_EQ(frmLog->pos(), QPoint(40, 30));
  EXPECT_EQ(frmLog->size(), QSize(500, 300));
}

}  // namespace
