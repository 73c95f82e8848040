// The Supervising tab: the grid file through the dialogs, the restart, the labels and the
// Timeout rows written by the run's row writer.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <fstream>
#include <sstream>
#include <string>

#include "common/program_fixture.h"
#include "frames/core/rf_analysis.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

// ID "S1" in column 1: one burst of two frames marked Mode="A", frame time-out 3; phase 2 off.
const char* const kGrid =
    "ID;S1;S2;S3;S4;\r\n"
    "On1;1;0;0;0;\r\n"
    "Field1;Mode;;;;\r\n"
    "Value1;A;;;;\r\n"
    "Bursts1;1;0;0;0;\r\n"
    "Spare1;0;0;0;0;\r\n"
    "BurstTO1;5;0;0;0;\r\n"
    "Frames1;2;0;0;0;\r\n"
    "Spare2;0;0;0;0;\r\n"
    "FrameTO1;3;0;0;0;\r\n"
    "On2;0;0;0;0;\r\n"
    "Field2;;;;;\r\n"
    "Value2;;;;;\r\n"
    "Bursts2;0;0;0;0;\r\n"
    "Spare1;0;0;0;0;\r\n"
    "BurstTO2;0;0;0;0;\r\n"
    "Frames2;0;0;0;0;\r\n"
    "Spare2;0;0;0;0;\r\n"
    "FrameTO2;0;0;0;0;\r\n";

class SupervisionWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    frmRun->Session().Engine->Rows.NoFiles =
        true;  // rows written outside a run go to the lists only
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Home(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Load(const std::string& path) {
    prompts_.files.push_back(path);
    frmRun->butSupLoad->click();
  }
  std::string Cell(int r, int c) {
    const QTableWidgetItem* item = frmRun->stgSupIn->item(r, c);
    return item ? FromQ(item->text()) : std::string();
  }
  std::vector<std::string> Labels(std::size_t k) {
    return {FromQ(frmRun->lblSupPhase[k]->text()), FromQ(frmRun->lblSupNB[k]->text()),
            FromQ(frmRun->lblSupNF[k]->text()), FromQ(frmRun->lblSupMis[k]->text())};
  }
  QColor MissingColour(std::size_t k) {
    return frmRun->lblSupMis[k]->palette().color(QPalette::WindowText);
  }
  void Frame(const std::string& mode) {
    TRXREC r;
    r.IdText = "S1";
    r.RowText = "Channel=\"Rx1\" ID=\"S1\" Mode=\"" + mode + "\" ";
    frmRun->WriteResultRow(1, r, true);
  }
};

TEST_F(SupervisionWindowTest, WithoutALoadedGridSupervisionStaysOff) {
  EXPECT_TRUE(frmRun->stgSupIn->isHidden());
  EXPECT_EQ(frmRun->stgSupIn->rowCount(), 19);
  frmRun->butSupReinit->click();
  EXPECT_FALSE(frmRun->Session().Supervising);
  EXPECT_FALSE(frmRun->tmrSupervising->isActive());
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"-", "-", "-", "-"}));
  EXPECT_EQ(MissingColour(0), QColor(0, 0, 128));
  frmRun->butSupSave->click();  // nothing to save while the grid is hidden
  EXPECT_TRUE(prompts_.records.empty());

  // The scroll bar moves the panel of the grid and labels up by its position.
  frmRun->scbSupScroll->setValue(240);
  EXPECT_EQ(frmRun->panSupScroll->y(), -240);
  EXPECT_EQ(frmRun->lblSupMis[0]->parentWidget(), frmRun->panSupScroll);
  frmRun->scbSupScroll->setValue(0);
  EXPECT_EQ(frmRun->panSupScroll->y(), 0);
}

TEST_F(SupervisionWindowTest, LoadedGridIsWatchedAndATimeoutRowIsWritten) {
  Load(Write("sup.csv", kGrid));
  ASSERT_FALSE(frmRun->stgSupIn->isHidden());
  EXPECT_EQ(frmRun->SupervisionFileName, Home("sup.csv"));
  EXPECT_EQ(Cell(0, 1), "S1");
  EXPECT_EQ(Cell(18, 0), "FrameTO2");
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].kind, toolkit::PromptKind::OpenFile);
  // A phase switched on is shown lime, the other ID cells in their phase's colour.
  frmRun->stgSupIn->clearSelection();
  frmRun->stgSupIn->setCurrentItem(nullptr);
  const QImage drawn = frmRun->stgSupIn->viewport()->grab().toImage();
  const auto fill = [&](int r, int c) {
    const QRect cell = frmRun->stgSupIn->visualItemRect(frmRun->stgSupIn->item(r, c));
    return drawn.pixelColor(cell.right() - 3, cell.bottom() - 2);
  };
  EXPECT_EQ(fill(1, 1), QColor(0, 255, 0));
  EXPECT_EQ(fill(1, 2), QColor(245, 244, 235));
  EXPECT_EQ(fill(0, 0), QColor(219, 219, 219));

  frmRun->butSupReinit->click();
  EXPECT_TRUE(frmRun->Session().Supervising);
  EXPECT_TRUE(frmRun->tmrSupervising->isActive());
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"Wait..", "0", "0", "0"}));
  EXPECT_EQ(Labels(1), (std::vector<std::string>{"-", "-", "-", "-"}));

  Frame("B");  // not the phase's value
  frmRun->tmrSupervisingTimer();
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"Wait..", "0", "0", "0"}));
  Frame("A");
  frmRun->tmrSupervisingTimer();
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"1", "0", "1", "0"}));
  EXPECT_EQ(MissingColour(0), QColor(0, 0, 128));

  for (int i = 0; i < 5; ++i) frmRun->SupervisionTick();  // frame time-out 3 + 2
  frmRun->tmrSupervisingTimer();
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"1", "1", "1", "1"}));
  EXPECT_EQ(MissingColour(0), QColor(255, 0, 0));
  ASSERT_GT(frmRun->lstFull->count(), 0);
  const std::string last = FromQ(frmRun->lstFull->item(frmRun->lstFull->count() - 1)->text());
  EXPECT_NE(last.find("Channel=\"Supervising\" Desc=\"Timeout\" ID=\"S1\""), std::string::npos)
      << last;
  // Phase 1 is over; phase 2 is off with zero counts and times out once, then ends.
  frmRun->SupervisionTick();
  frmRun->SupervisionTick();
  frmRun->tmrSupervisingTimer();
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"End", "2", "1", "2"}));

  // The stop ends supervision and leaves the labels as they are.
  frmRun->StopRun();
  EXPECT_FALSE(frmRun->Session().Supervising);
  EXPECT_FALSE(frmRun->tmrSupervising->isActive());
  EXPECT_TRUE(frmRun->stgSupIn->isEnabled());
  EXPECT_TRUE(frmRun->butSupLoad->isEnabled());
  EXPECT_EQ(Labels(0), (std::vector<std::string>{"End", "2", "1", "2"}));
}

TEST_F(SupervisionWindowTest, ANumberCellThatIsNoIntegerIsReported) {
  std::string text = kGrid;
  text.replace(text.find("Frames1;2"), 9, "Frames1;x");
  Load(Write("bad.csv", text));
  prompts_.Clear();
  frmRun->butSupReinit->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"'x' is not a valid integer value"}));
}

TEST_F(SupervisionWindowTest, MissingOrUnreadableFilesChangeNothingAndSavingWritesNineteenLines) {
  Load(Write("sup.csv", kGrid));
  Load(Home("none.csv"));  // does not exist: the grid keeps what it held
  EXPECT_EQ(Cell(0, 1), "S1");
  EXPECT_EQ(frmRun->SupervisionFileName, Home("sup.csv"));
  prompts_.Clear();
  Load(Home(""));  // the folder: exists but cannot be read
  EXPECT_EQ(prompts_.MessageTexts().size(), 1u);
  EXPECT_EQ(Cell(0, 1), "S1");
  EXPECT_EQ(frmRun->stgSupIn->rowCount(), 19);

  Load(Write("short.csv", "a;b;c;d;e;\r\nx\r\n"));
  EXPECT_EQ(frmRun->stgSupIn->rowCount(), 2);
  EXPECT_EQ(Cell(0, 1), "b");
  prompts_.Clear();
  prompts_.files.push_back(Home("out.csv"));
  frmRun->butSupSave->click();
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].kind, toolkit::PromptKind::SaveFile);
  EXPECT_EQ(frmRun->SupervisionFileName, Home("out.csv"));
  std::ifstream in(Home("out.csv"), std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  std::string expected = "a;b;c;d;e;\r\nx;;;;;\r\n";
  for (int i = 0; i < 17; ++i) expected += ";;;;;\r\n";
  EXPECT_EQ(saved.str(), expected);
}

}  // namespace
