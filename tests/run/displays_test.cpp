// The run window's result lists, bargraph, lamps and counters.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>

#include "common/program_fixture.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

class DisplaysTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    frmRun->resize(1022, 598);
    frmRun->PageControl->setCurrentWidget(frmRun->tabFull);
    frmRun->show();
  }
  void AddRow(QListWidget* list, const std::string& row, int channel) {
    frmRun->Results->AddFullRow(RowItem{row, channel}, 1000);
    if (list != frmRun->lstFull) {
      auto* item = new QListWidgetItem(ToQ(row));
      item->setData(Qt::UserRole, channel);
      list->addItem(item);
    }
  }
  // Item row of a list as its delegate draws it.
  static QImage Drawn(QListWidget* list, int row, bool selected) {
    QImage image(300, 18, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 16);
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    option.palette = list->palette();
    option.font = list->font();
    list->itemDelegate()->paint(&painter, option, list->model()->index(row, 0));
    return image;
  }
  void Click(QListWidget* list, int row) {
    list->setCurrentRow(row);
    if (list == frmRun->lstFull)
      frmRun->lstFullClick();
    else
      frmRun->lstDatasClick();
  }
};

TEST_F(DisplaysTest, RowsAreDrawnOnTheirChannelsColours) {
  struct Case {
    int channel;
    bool selected, badCheck;
    QRgb colour;
  };
  const Case cases[] = {
      {0, false, false, qRgb(0xFF, 0xF0, 0xF0)}, {1, true, false, qRgb(0, 0x80, 0)},
      {2, false, false, qRgb(0xF0, 0xF0, 0xFF)}, {3, true, false, qRgb(0x80, 0x80, 0)},
      {2, true, true, qRgb(0xFF, 0, 0)},         {4, false, true, qRgb(0xFF, 0x53, 0x53)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    frmRun->lstFull->clear();
    const std::string row =
        std::string("Desc=\"T\" ") + (c.badCheck ? "CKSGood=\"0\" " : "CKSGood=\"1\" ");
    AddRow(frmRun->lstFull, row, c.channel);
    EXPECT_EQ(Drawn(frmRun->lstFull, 0, c.selected).pixel(295, 8), c.colour);
  }
  EXPECT_EQ(FromQ(frmRun->lblNbFull->text()), "1");
}

// Contrast ratio of two colours (relative luminance, as for text on screens): 1 to 21.
double Contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every character of a row stands out from the row's background (a ratio of 3 at least): on
// each channel's colours, selected or not, with a bad checksum, with and without the fields'
// colours. Drawn large, so that the glyphs' cores carry their pen's colour.
TEST_F(DisplaysTest, EveryCharacterOfARowIsReadableOnItsBackground) {
  QFont font = frmRun->lstFull->font();
  font.setPixelSize(28);
  const QFontMetrics fm(font);
  for (const bool coloured : {false, true}) {
    frmRunConf->chkColoration->setChecked(coloured);
    for (const char* check : {"1", "0"}) {
      const std::string row = std::string("ID=\"12AB\" CKSGood=\"") + check + "\" ";
      for (int channel = 0; channel <= 4; ++channel) {
        frmRun->lstFull->clear();
        AddRow(frmRun->lstFull, row, channel);
        for (const bool selected : {false, true}) {
          SCOPED_TRACE(std::string(coloured ? "coloured" : "plain") + " CKSGood " + check +
                       " channel " + std::to_string(channel) + (selected ? " selected" : ""));
          QImage image(700, 40, QImage::Format_RGB32);
          QPainter painter(&image);
          painter.setFont(font);
          QStyleOptionViewItem option;
          option.rect = QRect(0, 0, 700, 40);
          option.state = selected ? QStyle::State_Selected : QStyle::State_None;
          option.palette = frmRun->lstFull->palette();
          frmRun->lstFull->itemDelegate()->paint(&painter, option,
                                                 frmRun->lstFull->model()->index(0, 0));
          painter.end();
          const QColor background = image.pixelColor(695, 20);
          int x = 0;
          for (const char c : row) {
            const int w = fm.horizontalAdvance(QChar(c));
            if (c != ' ') {
              double best = 1;
              for (int px = x + 1; px < x + w - 1; ++px)
                for (int py = 0; py < 40; ++py)
                  best = std::max(best, Contrast(image.pixelColor(px, py), background));
              EXPECT_GE(best, 3.0) << "'" << c << "' at " << x;
            }
            x += w;
          }
        }
      }
    }
  }
}

TEST_F(DisplaysTest, ClicksShowTheRowAndTheTimeSinceThePreviousOne) {
  AddRow(frmRun->lstFull, "_RTime=\"123.450\" Desc=\"A\" ", 1);
  AddRow(frmRun->lstFull, "_RTime=\"130.000\" Desc=\"B\" ", 1);
  AddRow(frmRun->lstFull, "Desc=\"C\" ", 1);
  AddRow(frmRun->lstFull, "_RTime=\"130.070\" Desc=\"D\" ", 1);
  Click(frmRun->lstFull, 0);
  EXPECT_EQ(FromQ(frmRun->txtLigneFull->text()), "_RTime=\"123.450\" Desc=\"A\" ");
  Click(frmRun->lstFull, 1);
  EXPECT_EQ(FromQ(frmRun->lblDeltaT->text()), "6.6ms");
  Click(frmRun->lstFull, 3);
  EXPECT_EQ(FromQ(frmRun->lblDeltaT->text()), "0.0ms");  // 130.070 reads as 1300 too
  // A row without a time clears the reference: the next click shows no new difference.
  frmRun->lblDeltaT->setText(QStringLiteral("-"));
  Click(frmRun->lstFull, 2);
  Click(frmRun->lstFull, 1);
  EXPECT_EQ(FromQ(frmRun->lblDeltaT->text()), "-");
  EXPECT_EQ(frmRun->FullClickTime, 1300);
}

TEST_F(DisplaysTest, CopyIdTakesTheIdAttributeOfTheSelectedRow) {
  AddRow(frmRun->lstFull, "_ID=\"no\" ID=\"12AB\" Desc=\"T\" ", 1);
  AddRow(frmRun->lstFull, "Desc=\"T\" ", 1);
  frmMain->CopiedIDs = "old";
  frmRun->lstFull->setCurrentRow(0);
  frmRun->mnuCopyIDLastClick(frmRun->lstFull);
  EXPECT_EQ(frmMain->CopiedIDs, "12AB");
  // A row without an ID leaves nothing to paste, not the ID copied before.
  frmRun->lstFull->setCurrentRow(1);
  frmRun->mnuCopyIDLastClick(frmRun->lstFull);
  EXPECT_EQ(frmMain->CopiedIDs, "");
  // Without a row nothing is copied at all.
  frmMain->CopiedIDs = "old";
  frmRun->lstFull->setCurrentRow(-1);
  frmRun->mnuCopyIDLastClick(frmRun->lstFull);
  EXPECT_EQ(frmMain->CopiedIDs, "old");
}

TEST_F(DisplaysTest, SortPutsTheBusiestIdsFirstAndKeepsTheirFiles) {
  ResultRows& rows = frmRun->Session().Engine->Rows;
  const int counts[] = {3, 7, 7, 1};
  const char* ids[] = {"A", "B", "C", "D"};
  for (int j = 0; j < 4; ++j) {
    rows.IdRows[j] = counts[j];
    rows.IdTexts[j] = ids[j];
    rows.IdFileIndex[j] = j + 1;
    frmRun->Results->AddIdLine(ids[j]);
    frmRun->Results->AddBar();
  }
  rows.IdCount = 4;
  frmRun->lstID->setCurrentRow(2);
  EXPECT_EQ(frmRun->IDListText(3), "B, C, A");
  EXPECT_EQ((std::vector<int>{rows.IdRows[0], rows.IdRows[1], rows.IdRows[2], rows.IdRows[3]}),
            (std::vector<int>{7, 7, 3, 1}));
  EXPECT_EQ(rows.IdFileIndex[0], 2);  // B kept its file series
  EXPECT_EQ(FromQ(frmRun->lstID->item(3)->text()), "D");
  EXPECT_EQ(frmRun->lstID->currentRow(), -1);

  frmRun->butClearIDClick();
  EXPECT_EQ(rows.IdCount, 0);
  EXPECT_EQ(rows.IdRows[0], 0);
  EXPECT_EQ(frmRun->lstID->count(), 0);
  EXPECT_EQ(rows.BargraphScale, 100);
}

// A gauge keeps counting its own ID after a sort, and shows in the place of its entry.
TEST_F(DisplaysTest, GaugesFollowTheirIdsThroughASort) {
  frmRun->Session().Engine->Rows.NoFiles = true;  // rows written outside a run go to the lists only
  auto rows = [this](const std::string& id, int n) {
    for (int i = 0; i < n; ++i) {
      TRXREC r;
      r.IdText = id;
      r.RowText = "ID=\"" + id + "\" ";
      frmRun->WriteResultRow(1, r, true);
    }
  };
  auto gauges = [this] {
    std::vector<std::string> shown;
    for (const TfraGraphic* g : frmRun->GaugeFrames)
      if (!g->isHidden()) shown.push_back(FromQ(g->lblID->text()) + ":" + std::to_string(g->Count));
    return shown;
  };
  auto* column = frmRun->GaugeFrames[0]->parentWidget()->layout();
  rows("A", 1);
  rows("B", 3);
  rows("C", 2);
  frmRun->butSortClick();
  EXPECT_EQ(gauges(), (std::vector<std::string>{"B:3", "C:2", "A:1"}));
  rows("A", 1);
  EXPECT_EQ(gauges(), (std::vector<std::string>{"B:3", "C:2", "A:2"}));
  for (int j = 0; j < 8; ++j)
    EXPECT_EQ(column->indexOf(frmRun->GaugeFrames[static_cast<std::size_t>(j)]), j);

  // An ID beyond the eighth entry takes the gauge of the one it replaces, afresh.
  for (const char* id : {"D", "E", "F", "G", "H"}) rows(id, 1);
  rows("I", 4);
  frmRun->butSortClick();
  // The sort moves D out of the first eight.
  EXPECT_EQ(gauges(),
            (std::vector<std::string>{"I:0", "B:3", "A:2", "C:2", "E:1", "F:1", "G:1", "H:1"}));
  rows("I", 1);
  EXPECT_EQ(gauges()[0], "I:1");
  EXPECT_EQ(frmRun->GaugeFrames[0]->height(), TfraGraphic::kOpenHeight);
}

// Once a second of stream every gauge shown moves its history, whether it is on screen or not.
TEST_F(DisplaysTest, GaugesScrollOffScreenToo) {
  TfraGraphic* gauge = frmRun->GaugeFrames[0];
  TfraGraphic* unused = frmRun->GaugeFrames[1];
  for (TfraGraphic* g : {gauge, unused}) g->Reset(GaugeMeter{});
  frmRun->Results->ShowGauge(0, "A");
  gauge->PlotValue(50);
  unused->PlotValue(50);
  auto markAt = [](const TfraGraphic* g) {
    for (int x = 0; x < TfraGraphic::kHistoryWidth; ++x)
      if ((g->imgHistorique->Picture.pixel(x, 50) & 0xFFFFFF) == 0x00FF00) return x;
    return -1;
  };
  ASSERT_EQ(markAt(gauge), 996);
  frmRun->PageControl->setCurrentWidget(frmRun->tabFull);  // the gauges' tab is not on screen
  frmRun->Results->ScrollGauges();
  EXPECT_EQ(markAt(gauge), 994);
  frmRun->hide();  // as in IPC mode and in the library
  frmRun->Results->ScrollGauges();
  EXPECT_EQ(markAt(gauge), 992);
  EXPECT_EQ(markAt(unused), 996);  // a gauge without an ID stays as it is
}

TEST_F(DisplaysTest, ABarOfNoRowsIsOnePixelOfLime) {
  frmRun->PageControl->setCurrentWidget(frmRun->tabGraphique);
  ResultRows& rows = frmRun->Session().Engine->Rows;
  rows.IdTexts[0] = "A";
  rows.IdRows[0] = 0;
  rows.IdTexts[1] = "B";
  rows.IdRows[1] = 50;
  rows.IdCount = 2;
  frmRun->Results->AddBar();
  frmRun->Results->AddBar();
  frmRun->UpdateGraphicColumns();
  for (int j : {0, 1}) {
    const QImage image = Drawn(frmRun->lstGraphic, j, false);
    int lime = 0;
    for (int x = 0; x < 110; ++x)
      if (image.pixelColor(x, 8) == QColor(0, 255, 0)) ++lime;
    EXPECT_EQ(lime, j == 0 ? 1 : 50) << j;
  }
}

TEST_F(DisplaysTest, TheSplitMovesWithinItsBounds) {
  frmRun->PageControl->setCurrentWidget(frmRun->tabID);
  for (int i = 0; i < 40; ++i) frmRun->butDecalageGaucheDroite(frmRun->butDecalageGauche);
  EXPECT_EQ(frmRun->lstID->width(), 50);
  for (int i = 0; i < 80; ++i) frmRun->butDecalageGaucheDroite(frmRun->butDecalageDroite);
  EXPECT_EQ(frmRun->lstID->width(), 300);
}

TEST_F(DisplaysTest, ChannelLampsStayLitAboutTwoHundredMilliseconds) {
  auto& att = frmRun->Session().Engine->Acq.ChannelAttachments;
  att[1].Activity = 100;
  frmRun->tmrLEDTimer();
  EXPECT_EQ(ImageIndex(frmRun->imgCh[1]), 3);
  for (int tick = 0; tick < 3; ++tick) frmRun->tmrLEDTimer();
  EXPECT_EQ(ImageIndex(frmRun->imgCh[1]), 3);
  frmRun->tmrLEDTimer();
  EXPECT_EQ(ImageIndex(frmRun->imgCh[1]), 2);
  // The trigger input goes back to its own idle picture.
  frmRun->Session().Engine->Acq.TriggerMode = true;
  att[0].Activity = 1;
  frmRun->tmrLEDTimer();
  EXPECT_EQ(ImageIndex(frmRun->imgCh[0]), 1);
}

TEST_F(DisplaysTest, RazClearsTheCounters) {
  frmRun->Session().Reception.TickReadsMax = 9;
  frmRun->Session().Engine->Acq.DrainBlocksMax = 7;
  frmRun->lblNoRecept->setText(QStringLiteral("2"));
  frmRun->tmrPerfTimer();
  EXPECT_EQ(FromQ(frmRun->lblBoucle->text()), "9");
  EXPECT_EQ(FromQ(frmRun->lblBoucleMsg->text()), "7");
  frmRun->butRazInformations->click();
  for (QLabel* l : {frmRun->lblBoucle, frmRun->lblBoucleMsg, frmRun->lblNoRecept})
    EXPECT_EQ(FromQ(l->text()), "0");
}

}  // namespace
