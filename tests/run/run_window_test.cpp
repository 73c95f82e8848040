// The run window's set-up: the [RUN] section, the page height switch, the mode panels, the manual
// frame selection, the bargraph columns and the close.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <string>

#include "app/tfrm_main.h"
#include "common/program_fixture.h"
#include "frames/tfrm_lf_conf.h"
#include "link/tfrm_hardware.h"
#include "model/configuration.h"
#include "run/tfra_graphic.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/form_display.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

// Fixture that starts the program with an empty argument string, so no command-line switch
// applies. The two Widths helpers set and read the first three header sections of the bargraph
// list, lstGraphic.
class RunWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
  std::string Text(const QComboBox* c) { return FromQ(c->currentText()); }
  void Widths(int w0, int w1, int w2) {
    frmRun->lstGraphic->SetSectionWidth(0, w0);
    frmRun->lstGraphic->SetSectionWidth(1, w1);
    frmRun->lstGraphic->SetSectionWidth(2, w2);
  }
  std::vector<int> Widths() {
    return {frmRun->lstGraphic->SectionWidth(0), frmRun->lstGraphic->SectionWidth(1),
            frmRun->lstGraphic->SectionWidth(2)};
  }
};

// An ini without a [RUN] section makes the read restore the defaults. It does not keep the earlier
// values: the 150-pixel sections become 104, 100 and 70, and LevelMax 12 becomes 6. A later write
// then creates all four keys.
TEST_F(RunWindowTest, NoRunSectionGivesTheDefaultsAndWritingBackCreatesTheKeys) {
  Widths(150, 150, 150);
  frmRun->Session().LevelMax = 12;
  toolkit::IniFile in;
  in.SetText("[HARDWARE]\r\nTxEnabled=1\r\n");
  frmRun->ConfigurationIni(&in, 2);
  EXPECT_EQ(Widths(), (std::vector<int>{104, 100, 70}));
  EXPECT_EQ(frmRun->Session().LevelMax, 6);

  toolkit::IniFile out;
  frmRun->ConfigurationIni(&out, 1);
  EXPECT_EQ(out.ReadString("RUN", "TabG0", ""), "104");
  EXPECT_EQ(out.ReadString("RUN", "TabG1", ""), "100");
  EXPECT_EQ(out.ReadString("RUN", "TabG2", ""), "70");
  EXPECT_EQ(out.ReadString("RUN", "LevelMax", ""), "6");
}

// A write followed by a read is a round trip: the read puts back the widths and LevelMax that were
// overwritten in between.
TEST_F(RunWindowTest, WrittenValuesReadBack) {
  Widths(120, 90, 60);
  frmRun->Session().LevelMax = 3;
  toolkit::IniFile ini;
  frmRun->ConfigurationIni(&ini, 1);
  Widths(10, 10, 10);
  frmRun->Session().LevelMax = 0;
  frmRun->ConfigurationIni(&ini, 2);
  EXPECT_EQ(Widths(), (std::vector<int>{120, 90, 60}));
  EXPECT_EQ(frmRun->Session().LevelMax, 3);
}

// A LevelMax read from a file is clamped to 0..18. For example, 25 and 19 give 18, -3 gives 0, and
// 7 stays 7.
TEST_F(RunWindowTest, LevelMaxFromAFileStaysAnIndexOfTheLevelTable) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {{"25", 18}, {"19", 18}, {"18", 18}, {"0", 0}, {"-3", 0}, {"7", 7}};
  for (const auto& c : cases) {
    toolkit::IniFile ini;
    ini.SetText(std::string("[RUN]\r\nLevelMax=") + c.value + "\r\n");
    frmRun->ConfigurationIni(&ini, 2);
    EXPECT_EQ(frmRun->Session().LevelMax, c.expected) << c.value;
  }
}

// Loading a new configuration (mode 3 on New.cfg) empties the four lists and resets the manual
// fields to Cont, 10 and 1000. The widths and LevelMax of the [RUN] section stay as they were.
TEST_F(RunWindowTest, ResetEmptiesTheListsAndKeepsTheRunSection) {
  Widths(150, 80, 60);
  frmRun->Session().LevelMax = 9;
  // lstGraphic is a column list box; the cast lets it share one loop with the three plain lists.
  for (QListWidget* l : {frmRun->lstFull, frmRun->lstDatas,
                         static_cast<QListWidget*>(frmRun->lstGraphic), frmRun->lstID})
    l->addItem(QStringLiteral("row"));
  frmRun->cboNFrame->setCurrentText(QStringLiteral("7"));
  frmRun->cboInterFrame->setCurrentText(QStringLiteral("3"));
  frmRun->txtDuration->setText(QStringLiteral("5"));

  ASSERT_TRUE(frmMain->ConfigurationFile(Home("New.cfg"), 3));
  for (QListWidget* l : {frmRun->lstFull, frmRun->lstDatas,
                         static_cast<QListWidget*>(frmRun->lstGraphic), frmRun->lstID})
    EXPECT_EQ(l->count(), 0) << FromQ(l->objectName());
  EXPECT_EQ(Text(frmRun->cboNFrame), "Cont");
  EXPECT_EQ(Text(frmRun->cboInterFrame), "10");
  EXPECT_EQ(FromQ(frmRun->txtDuration->text()), "1000");
  EXPECT_EQ(frmRun->Session().LevelMax, 9);
  EXPECT_EQ(Widths(), (std::vector<int>{150, 80, 60}));
}

// Window and model record are linked both ways. Widget edits show in Config().run at once, but
// edits to the record reach the window only through Changed(Section::Run).
TEST_F(RunWindowTest, ThePageShowsItsRecordAndWritesItsEditsBack) {
  model::RunPageSettings& run = frmMain->Config().run;
  Widths(130, 90, 50);
  frmRun->Session().LevelMax = 11;
  EXPECT_EQ((std::vector<int>{run.TabG0, run.TabG1, run.TabG2}), (std::vector<int>{130, 90, 50}));
  EXPECT_EQ(run.LevelMax, 11);

  run.TabG0 = 140;
  run.TabG1 = 75;
  run.TabG2 = 45;
  run.LevelMax = 4;
  frmMain->Config().Changed(model::Section::Run);
  EXPECT_EQ(Widths(), (std::vector<int>{140, 75, 45}));
  EXPECT_EQ(frmRun->Session().LevelMax, 4);
  // The level gauge is five pixels per level plus two, so LevelMax 4 gives 22.
  EXPECT_EQ(frmRun->shaLevelMax->width(), 4 * 5 + 2);
}

// The digits after +SMALL set the page height, wherever the switch sits among other switches. No
// digits, or a non-digit right after SMALL, keeps the normal height. 5 is raised to 100, and a
// number too large for any integer is capped at 4000.
TEST_F(RunWindowTest, SmallSwitchSetsThePageHeight) {
  const int normal = frmRun->PageControl->height();
  // Each case restarts the program, so that its argument is the only one in force.
  StopProgram();
  const struct {
    const char* argument;
    int height;  // 0: the normal height
  } cases[] = {{"+SMALL350", 350},
               {"+IPC+SMALL350", 350},
               {"+SMALL350+NRZ", 350},
               {"+SMALL", 0},
               {"+SMALLx350", 0},
               {"+SMALL5", 100},
               {"+SMALL99999999999999999999999", 4000}};
  for (const auto& c : cases) {
    StartProgram(c.argument);
    EXPECT_EQ(frmRun->PageControl->height(), c.height ? c.height : normal) << c.argument;
    // The page takes its place in the tab host when it shows.
    if (frmMain->isVisible()) {
      frmMain->SelectTab(3);
      QCoreApplication::processEvents();
      // The page leaves five pixels on each side, so it is ten pixels narrower than the window.
      EXPECT_EQ(frmRun->PageControl->width(), frmRun->width() - 10) << c.argument;
      if (c.height) {
        EXPECT_EQ(frmRun->PageControl->height(), c.height) << c.argument;
      }
    }
    StopProgram();
  }
}

// The mode panels and the pages take the width of the window and the pages its height, when it
// grows (maximised) and when it shrinks again (restored); the lists and the gauges fill them.
TEST_F(RunWindowTest, PagesFollowTheSizeOfTheWindow) {
  frmMain->SelectTab(3);
  frmMain->showNormal();
  // The sizes grow, shrink and grow again, so the test catches a layout that only ever widens.
  for (const QSize size : {QSize(1800, 1100), QSize(900, 560), QSize(1400, 900)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    frmMain->resize(size);
    frmMain->layout()->activate();
    // The run window takes the main window's full width and its height less 41 pixels.
    ASSERT_EQ(frmRun->size(), QSize(size.width(), size.height() - 41));
    const QRect page = frmRun->PageControl->geometry();
    EXPECT_EQ(page.left(), 5);
    // QRect::right() is left + width - 1, so width - 6 is a five-pixel margin, like the left one.
    EXPECT_EQ(page.right(), frmRun->width() - 6);
    EXPECT_EQ(page.bottom(), frmRun->height() - 6);
    for (QFrame* p : {frmRun->panManual, frmRun->panScript, frmRun->panBrodcast,
                      frmRun->panIndividual, frmRun->panEMC})
      EXPECT_EQ(p->width(), frmRun->width() - 11) << FromQ(p->objectName());
    // Within a page, no more than its bars below the list and the tab above it.
    frmRun->PageControl->setCurrentWidget(frmRun->tabFull);
    frmRun->tabFull->layout()->activate();
    EXPECT_GT(frmRun->lstFull->height(), page.height() - 110);
    EXPECT_GT(frmRun->lstFull->width(), page.width() - 30);
    frmRun->PageControl->setCurrentWidget(frmRun->tabGraphical);
    frmRun->tabGraphical->layout()->activate();
    // The gauges' scroll area has no member of its own and is found by object name.
    const auto* gauges = frmRun->tabGraphical->findChild<QWidget*>("scbFraGraphic");
    ASSERT_NE(gauges, nullptr);
    EXPECT_GT(gauges->height(), page.height() - 60);
    EXPECT_GT(gauges->width(), page.width() - 30);
  }
}

// Restored from its maximised start, the main window gives the run page its initial size, as
// far as the screen allows.
TEST_F(RunWindowTest, TheRestoredMainWindowGivesTheRunPageItsInitialSize) {
  frmMain->SelectTab(3);
  frmMain->showNormal();
  frmMain->layout()->activate();
  const QRect area = frmMain->screen()->availableGeometry();
  // The expected size is 1022 by 598, cut down to the screen's available area less the same 41
  // pixels of height.
  EXPECT_EQ(frmRun->size(), QSize(1022, 598).boundedTo(area.size() - QSize(0, 41)));
  EXPECT_TRUE(area.contains(frmMain->geometry()));
  EXPECT_GE(frmRun->lstFull->height(), 250);
}

// A label fits when its text shows whole inside it and the label inside its parent.
void ExpectFits(const QLabel* l) {
  SCOPED_TRACE(FromQ(l->objectName()) + " \"" + FromQ(l->text()) + "\"");
  // Wrapping labels are judged by the height their width needs, and other labels by the width of
  // their size hint.
  if (l->wordWrap()) {
    EXPECT_LE(l->heightForWidth(l->width()), l->height());
  } else {
    EXPECT_LE(l->sizeHint().width(), l->width());
  }
  EXPECT_TRUE(l->parentWidget()->rect().contains(l->geometry()));
}

// Every receiver caption fits the channel labels of the run window, beside their lamps, and of
// the hardware window.
TEST_F(RunWindowTest, ReceiverCaptionsFitTheChannelLabels) {
  // The hardware window is shown so that its labels get a real geometry from the layout.
  frmHardware->show();
  std::vector<QString> captions{QStringLiteral("EMC Output"), QStringLiteral("Trigger"),
                                QStringLiteral("?")};
  // The captions tried are the three fixed ones plus every receiver name in the main window's
  // list.
  for (int i = 0; i < frmMain->lstRecepteurs->count(); ++i)
    captions.push_back(frmMain->lstRecepteurs->item(i)->text());
  QLabel* const hardware[] = {frmHardware->lblChannel1, frmHardware->lblChannel2,
                              frmHardware->lblChannel3, frmHardware->lblChannel4};
  for (const QString& caption : captions) {
    for (int c = 0; c < 4; ++c) {
      frmRun->lblChannel[c]->setText(caption);
      hardware[c]->setText(caption);
    }
    frmHardware->layout()->activate();
    for (int c = 0; c < 4; ++c) {
      ExpectFits(frmRun->lblChannel[c]);
      EXPECT_FALSE(frmRun->lblChannel[c]->geometry().intersects(frmRun->imgCh[c]->geometry()));
      // Label c is checked against the modulation image of the previous channel; channel 0 has
      // none before it.
      if (c > 0) {
        EXPECT_FALSE(
            frmRun->lblChannel[c]->geometry().intersects(frmRun->imgAskFsk[c - 1]->geometry()));
      }
      ExpectFits(hardware[c]);
    }
  }
}

// On every page of the run window, every label shown fits its text.
TEST_F(RunWindowTest, EveryLabelFitsItsText) {
  frmMain->SelectTab(3);
  frmMain->showNormal();
  frmMain->resize(1200, 800);
  for (int t = 0; t < frmRun->PageControl->count(); ++t) {
    frmRun->PageControl->setCurrentIndex(t);
    frmMain->layout()->activate();
    for (const QLabel* l : frmRun->findChildren<QLabel*>()) {
      // Empty labels and labels hidden from the main window are skipped.
      if (!l->text().isEmpty() && l->isVisibleTo(frmMain)) ExpectFits(l);
    }
  }
}

TEST_F(RunWindowTest, EachModeRoutineBringsItsPanelToTheFront) {
  QFrame* const panels[] = {frmRun->panManual,     frmRun->panScript, frmRun->panBrodcast,
                            frmRun->panIndividual, frmRun->panEMC,    frmRun->panTSTLF};
  // Qt keeps children in stacking order, and raising a widget moves it to the end of the list. The
  // last panel found is therefore the one in front.
  auto front = [&] {
    QFrame* top = nullptr;
    for (QObject* child : frmRun->children())
      for (QFrame* p : panels)
        if (child == p) top = p;
    return top;
  };
  // The calls come in a different order from the panels array, so each one has to raise its panel
  // over the one raised before.
  const struct {
    void (TfrmRun::*show)();
    QFrame* panel;
  } cases[] = {{&TfrmRun::ShowEMCPanel, frmRun->panEMC},
               {&TfrmRun::ShowManualPanel, frmRun->panManual},
               {&TfrmRun::ShowTSTLFPanel, frmRun->panTSTLF},
               {&TfrmRun::ShowScriptPanel, frmRun->panScript},
               {&TfrmRun::ShowIndividualPanel, frmRun->panIndividual},
               {&TfrmRun::ShowBroadcastPanel, frmRun->panBrodcast}};
  for (const auto& c : cases) {
    (frmRun->*c.show)();
    EXPECT_EQ(front(), c.panel) << FromQ(c.panel->objectName());
    // Panels are stacked, never hidden: bringing one to the front leaves the others shown beneath
    // it.
    for (QFrame* p : panels) EXPECT_FALSE(p->isHidden()) << FromQ(p->objectName());
    // All six share one place.
    EXPECT_EQ(c.panel->pos(), frmRun->panManual->pos());
  }
}

// Fills the frame configuration list with three named frames, which SelectManualFrame looks names
// up in and copies into the manual combo.
class SelectManualFrameTest : public RunWindowTest {
 protected:
  void SetUp() override {
    RunWindowTest::SetUp();
    for (const char* name : {"FRAME_A", "FRAME_B", "CARRIER"})
      frmLFConf->lstFrames->addItem(ToQ(std::string("Name:") + name + "\xAC"));
  }
  struct Fields {
    std::string frame, count, interframe, duration;
    bool operator==(const Fields&) const = default;
  };
  // The four manual fields as shown: frame name, count, interframe and duration.
  Fields Current() {
    return {Text(frmRun->cboManualFrames), Text(frmRun->cboNFrame), Text(frmRun->cboInterFrame),
            FromQ(frmRun->txtDuration->text())};
  }
};

// A known name returns 0. The count and interframe keep only their low byte, so 257 gives 1 and
// 300 gives 44 (300 - 256).
TEST_F(SelectManualFrameTest, KnownNameSetsTheFieldsFromTheLowBytes) {
  EXPECT_EQ(frmRun->SelectManualFrame("FRAME_A", 5, 20, 300), 0);
  EXPECT_EQ(Current(), (Fields{"FRAME_A", "5", "20", "300"}));
  // The combo is refilled from the three entries of the frame list.
  EXPECT_EQ(frmRun->cboManualFrames->count(), 3);
  // Count 0 is written as "0" (continuous), 300 taken as its low byte; duration 0 keeps the edit.
  EXPECT_EQ(frmRun->SelectManualFrame("FRAME_B", 0, 300, 0), 0);
  EXPECT_EQ(Current(), (Fields{"FRAME_B", "0", "44", "300"}));
  EXPECT_EQ(frmRun->SelectManualFrame("CARRIER", 257, 255, 40), 0);
  EXPECT_EQ(Current(), (Fields{"CARRIER", "1", "255", "40"}));
}

// Names must match exactly: a prefix, a trailing space or another case returns 1 and leaves the
// fields alone.
TEST_F(SelectManualFrameTest, UnknownNameChangesNothing) {
  ASSERT_EQ(frmRun->SelectManualFrame("FRAME_B", 3, 7, 250), 0);
  const Fields before = Current();
  frmLFConf->lstFrames->addItem(ToQ("Name:FRAME_C\xAC"));
  for (const char* name : {"NOPE", "", "FRAME_", "FRAME_B ", "frame_b"})
    EXPECT_EQ(frmRun->SelectManualFrame(name, 9, 9, 9), 1) << name;
  EXPECT_EQ(Current(), before);
  // Four entries: FRAME_C, added after the first call, was picked up by the refill even though
  // every lookup failed.
  EXPECT_EQ(frmRun->cboManualFrames->count(), 4);  // refilled all the same
}

// GraphicColumns holds running sums of the section widths. The defaults give 104, 104 + 100 = 204
// and 204 + 70 = 274.
TEST_F(RunWindowTest, GraphicColumnsFollowTheSectionWidths) {
  toolkit::IniFile empty;
  frmRun->ConfigurationIni(&empty, 2);
  frmRun->UpdateGraphicColumns();
  EXPECT_EQ(std::vector<int>(frmRun->GraphicColumns, frmRun->GraphicColumns + 3),
            (std::vector<int>{104, 204, 274}));
  // A user's resize of the "ID" section moves the N and data columns.
  frmRun->lstGraphic->Header()->resizeSection(1, 120);
  // Widening section 1 to 120 gives 224 and 294 without a new call to UpdateGraphicColumns, so the
  // header's resize itself updates the columns.
  EXPECT_EQ(std::vector<int>(frmRun->GraphicColumns, frmRun->GraphicColumns + 3),
            (std::vector<int>{104, 224, 294}));
}

// GaugeFrames lists fraGraphic in reverse, so entry 0 is fraGraphic8, and all eight start hidden.
// The supervision labels are numbered from 1. The test also checks the start-up state: the Full
// page is current, there are 100 ID lists, and both count combos have 256 entries, with Cont
// shown.
TEST_F(RunWindowTest, GaugeFramesRunFromTheLastFrameAndSupervisionHasItsLabels) {
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(frmRun->GaugeFrames[i], frmRun->fraGraphic[7 - i]) << i;
    EXPECT_TRUE(frmRun->GaugeFrames[i]->isHidden()) << i;
  }
  EXPECT_EQ(FromQ(frmRun->GaugeFrames[0]->objectName()), "fraGraphic8");
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k + 1);
    EXPECT_EQ(FromQ(frmRun->Supervised[k].lblPhase->objectName()), "lblSupPhase" + n);
    EXPECT_EQ(FromQ(frmRun->Supervised[k].lblNB->objectName()), "lblSupNB" + n);
    EXPECT_EQ(FromQ(frmRun->Supervised[k].lblNF->objectName()), "lblSupNF" + n);
    EXPECT_EQ(FromQ(frmRun->Supervised[k].lblMis->objectName()), "lblSupMis" + n);
  }
  EXPECT_EQ(FromQ(frmRun->PageControl->currentWidget()->objectName()), "tabFull");
  EXPECT_EQ(FromQ(frmRun->PhaseErrorLabels[3]->objectName()), "lblErreurPh4");
  EXPECT_EQ(frmRun->Session().Engine->Rows.IdLists.size(), 100u);
  EXPECT_EQ(frmRun->cboNFrame->count(), 256);
  EXPECT_EQ(Text(frmRun->cboNFrame), "Cont");
  EXPECT_EQ(frmRun->cboEMCInterFrame->count(), 256);
}

// Closing the window stops the four widget timers and the two session loop timers. It also empties
// the read list and zeroes the ID count.
TEST_F(RunWindowTest, CloseStopsEveryTimerBeforeTheListsGo) {
  QTimer* const timers[] = {frmRun->tmrLED, frmRun->tmrPerf, frmRun->tmrSupervising,
                            frmRun->tmrEndurancesStartStop};
  toolkit::LoopTimer* const runTimers[] = {frmRun->Session().tmrLF.get(),
                                           frmRun->Session().tmrAcquisitions.get()};
  for (QTimer* t : timers) t->start();
  for (toolkit::LoopTimer* t : runTimers) t->Start();
  // Reception is started, so that the close must also handle a running reception.
  ASSERT_TRUE(frmRun->Session().StartReception());
  frmRun->Session().Engine->Rows.ReadList1.push_back("row");
  frmRun->Session().Engine->Rows.IdCount = 1;

  frmRun->close();
  for (QTimer* t : timers) EXPECT_FALSE(t->isActive()) << FromQ(t->objectName());
  for (toolkit::LoopTimer* t : runTimers) EXPECT_FALSE(t->Active());
  EXPECT_TRUE(frmRun->Session().Engine->Rows.ReadList1.empty());
  EXPECT_EQ(frmRun->Session().Engine->Rows.IdCount, 0);
  // A second close (the main window's at the end) finds nothing left to free.
  frmRun->FormClose();
}

}  // namespace
