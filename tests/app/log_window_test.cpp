// The log window: lines in order, clearing, and the modal show.
#include <gtest/gtest.h>

#include "common/log_lines.h"
#include "common/program_fixture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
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
  return toolkit::FromQ(LogWindow()->txtLog->toPlainText());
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
  // Without the keys the window keeps its place and size.
  const QRect before = frmLog->geometry();
  toolkit::IniFile empty;
  frmLog->ConfigurationIni(&empty, 2);
  EXPECT_EQ(frmLog->geometry(), before);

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

// The first log window opens centred on the main window, wide enough for its lines as far as
// the screen allows, and shows the last lines from their beginnings.
TEST_F(LogWindowTest, FirstShowFitsTheLinesCentredOnTheMainWindow) {
  StartProgram("");
  frmMain->showNormal();
  frmMain->setGeometry(5, 300, 790, 400);
  const std::string wide =
      "Description \"Tpms433\" : the field \"Temperature\" ends at bit 48, beyond the 40 bits "
      "that the frame holds after its preamble";
  LogAdd("----- Rx descriptions analysis -----");
  LogAdd(wide);
  for (int i = 0; i < 40; ++i) LogAdd("Line " + std::to_string(i));
  frmLog->show();
  QCoreApplication::processEvents();
  const QFontMetrics fm(frmLog->txtLog->font());
  EXPECT_GE(frmLog->txtLog->viewport()->width(), fm.horizontalAdvance(toolkit::ToQ(wide)));
  EXPECT_GE(frmLog->txtLog->viewport()->height(), 10 * fm.lineSpacing());
  EXPECT_EQ(frmLog->txtLog->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(frmLog->txtLog->verticalScrollBar()->value(),
            frmLog->txtLog->verticalScrollBar()->maximum());
  const QPoint centre = frmLog->frameGeometry().center();
  const QPoint mainCentre = frmMain->frameGeometry().center();
  EXPECT_LE(std::abs(centre.x() - mainCentre.x()), 1);
  EXPECT_LE(std::abs(centre.y() - mainCentre.y()), 1);

  // A line wider than the screen: the window stays on the screen, still at the beginnings.
  frmLog->hide();
  LogAdd(std::string(600, 'x'));
  frmLog->show();
  QCoreApplication::processEvents();
  const QRect area = frmLog->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(frmLog->frameGeometry()));
  EXPECT_EQ(frmLog->txtLog->horizontalScrollBar()->value(), 0);
  frmLog->hide();
}

}  // namespace
