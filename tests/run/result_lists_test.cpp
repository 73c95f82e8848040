// The result lists and files as rows come in a run: a burst of rows is painted once, the
// selected ID's list grows by its new rows, rows keep their one-line height, and the run holds
// its result files open until its stop.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/hang_limit.h"
#include "common/open_files.h"
#include "common/program_fixture.h"
#include "common/tpms_on_channel.h"
#include "frames/tfrm_rf_conf.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

// Paint events of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A saved acquisition of telegrams on channel 1: preamble 101010101010 and an 8-bit ID, Manchester
// at 9600 bauds (5 samples a chip), 300 idle samples before each.
void WriteTelegrams(const std::string& path, const std::vector<int>& ids) {
  std::string samples;
  auto level = [&](char chip, int n) {
    samples.append(static_cast<std::size_t>(n), chip == '1' ? 2 : 0);
  };
  for (int id : ids) {
    level('0', 300);
    std::string bits = "101010101010";
    for (int b = 7; b >= 0; --b) bits += (id >> b) & 1 ? '1' : '0';
    for (char b : bits) {
      level(b == '1' ? '1' : '0', 5);
      level(b == '1' ? '0' : '1', 5);
    }
  }
  level('0', 2000);
  std::ofstream out(path, std::ios::binary);
  for (char s : samples) out << s << s;  // each sample in the second byte of its pair
}

class ResultListsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram("+REC0302");  // channel 1 is the 433.92 MHz receiver
    TpmsOnChannel1(*frmRFConf, *frmRunConf, "ASK");
    NoBoards();
    frmMain->SelectTab(3);  // the Run tab, with its Full list on screen
    frmRun->PageControl->setCurrentWidget(frmRun->tabFull);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    ProgramTest::TearDown();
  }
  void Replay(const std::string& path) {
    frmMain->LastAcquisitionsFile = path;
    frmMain->RequestReplay();
    frmRun->tmrAcquisitionsTimer();
  }
  // A row of one ID through the run's row writer.
  void Row(const std::string& id, int n) {
    TRXREC rec;
    rec.IdText = id;
    rec.RowText = "N=\"" + std::to_string(n) + "\" ID=\"" + id + "\" ";
    frmRun->Session().Engine->Rows.WriteResultRow(1, rec, true);
  }
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(FromQ(list->item(i)->text()));
    return texts;
  }
  static std::vector<std::string> Texts(const std::deque<RowItem>& rows) {
    std::vector<std::string> texts;
    for (const RowItem& r : rows) texts.push_back(r.Text);
    return texts;
  }
};

TEST_F(ResultListsTest, AReplayIsPaintedOnceAndItsFilesAreHeldUntilTheStop) {
  WriteTelegrams(Home("last.bin"), {0x11, 0x22, 0x11, 0x33, 0x22, 0x11, 0x44, 0x55, 0x11, 0x22,
                                    0x66, 0x11, 0x22, 0x33, 0x77, 0x11, 0x22, 0x33, 0x44, 0x11});
  ASSERT_EQ(frmRun->StartRun(), 0);
  QCoreApplication::processEvents();
  PaintCounter counter(frmRun->lstFull->viewport());
  Replay(Home("last.bin"));  // the message loop runs at every yield meanwhile
  ASSERT_EQ(frmRun->lstFull->count(), 20);
  EXPECT_LE(counter.paints, 1);  // a replay's first yield may paint what was there before
  const int during = counter.paints;
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.paints - during, 1);
  EXPECT_EQ(frmRun->lstFull->currentRow(), 19);

  // The Full file and the files of the seven IDs, whole, held open until the run stops.
  const std::string folder = frmRun->Session().ResultsFolder;
  EXPECT_EQ(OpenFilesIn(folder).size(), 8u);
  {
    std::ifstream full(frmRun->Session().ResultsBase + "_Full#000001.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(full)), {});
    ASSERT_GE(text.size(), 12u);
    EXPECT_EQ(text.substr(text.size() - 12), "</ROWDATA>\r\n");
  }
  frmRun->StopRun();
  EXPECT_TRUE(OpenFilesIn(folder).empty());
}

TEST_F(ResultListsTest, RowsThatKeepComingArePaintedAtMostFiveTimesASecond) {
  TfrmRun::ResultsView& engine = *frmRun->Results;
  // A manual clock and tick: what is painted depends on the time the engine is told, never on
  // how fast this machine runs the test.
  // The clock outlives the test: the window's close reads it too.
  const auto now = std::make_shared<std::chrono::steady_clock::time_point>(
      std::chrono::steady_clock::time_point{} + std::chrono::hours(1));
  const auto after = [now](int ms) { *now += std::chrono::milliseconds(ms); };
  std::vector<int> armed;
  engine.PaintClock = [now] { return *now; };
  engine.ArmRelease = [&](int ms) { armed.push_back(ms); };
  PaintCounter counter(frmRun->lstFull->viewport());
  auto burst = [&](int n) {
    engine.BeginRowBurst();
    engine.AddFullRow(RowItem{"N=\"" + std::to_string(n) + "\" ", 1}, 100);
    QCoreApplication::processEvents();  // a drain's yield
    engine.EndRowBurst();
    QCoreApplication::processEvents();
  };
  auto tick = [&] {
    engine.ReleaseRows();  // what the armed release calls
    QCoreApplication::processEvents();
  };
  burst(1);
  EXPECT_EQ(counter.paints, 1);  // the first rows at once
  EXPECT_TRUE(armed.empty());
  after(50);
  burst(2);
  after(70);
  burst(3);
  EXPECT_EQ(frmRun->lstFull->currentRow(), 2);  // selected at once, painted later
  EXPECT_EQ(counter.paints, 1);
  EXPECT_EQ(armed, std::vector<int>{150});  // one release, 200 ms after the last paint
  after(30);
  tick();
  EXPECT_EQ(counter.paints, 2);
  // Counted from that paint: rows soon after it wait their 200 ms, rows after a quiet spell of
  // 200 ms are painted at once.
  after(10);
  burst(4);
  EXPECT_EQ(counter.paints, 2);
  EXPECT_EQ(armed, (std::vector<int>{150, 190}));
  after(190);
  tick();
  EXPECT_EQ(counter.paints, 3);
  after(200);
  burst(5);
  EXPECT_EQ(counter.paints, 4);
  EXPECT_EQ(armed.size(), 2u);

  // The window's own timer makes the pending release: the rows are painted once it fires,
  // however long that takes here, and only once.
  engine.ArmRelease = nullptr;
  after(20);
  burst(6);
  EXPECT_EQ(counter.paints, 4);
  testwait::Eventually([&] { return counter.paints != 4; }, [] { toolkit::SleepPumping(10); });
  EXPECT_EQ(counter.paints, 5);
  EXPECT_EQ(frmRun->lstFull->currentRow(), 5);
}

TEST_F(ResultListsTest, TheSelectedIdsListGrowsByItsNewRows) {
  ResultRows& rows = frmRun->Session().Engine->Rows;
  rows.NoFiles = true;
  rows.DataListSize = 5;
  frmRun->PageControl->setCurrentWidget(frmRun->tabID);
  Row("A", 1);
  Row("A", 2);
  Row("B", 3);
  Row("A", 4);
  frmRun->lstID->setCurrentRow(0);
  frmRun->lstIDClick();
  ASSERT_EQ(frmRun->lstDatas->count(), 3);
  QListWidgetItem* first = frmRun->lstDatas->item(0);
  first->setData(Qt::UserRole + 1, QStringLiteral("shown before"));

  Row("A", 5);
  Row("B", 6);  // not the selected ID: the list stays
  EXPECT_EQ(Texts(frmRun->lstDatas), Texts(rows.IdLists[0]));
  EXPECT_EQ(frmRun->lstDatas->item(0)->data(Qt::UserRole + 1).toString(), "shown before");
  EXPECT_EQ(frmRun->lstDatas->currentRow(), 3);
  EXPECT_EQ(FromQ(frmRun->lblNbID->text()), "4");
  for (int n = 7; n <= 9; ++n) Row("A", n);  // beyond the list size the first rows go
  EXPECT_EQ(Texts(frmRun->lstDatas), Texts(rows.IdLists[0]));
  EXPECT_EQ(frmRun->lstDatas->count(), 5);
  EXPECT_EQ(frmRun->lstDatas->currentRow(), 4);

  // Selected without a click, B's list is shown at its next row, as before.
  frmRun->lstID->setCurrentRow(1);
  Row("B", 10);
  EXPECT_EQ(Texts(frmRun->lstDatas), Texts(rows.IdLists[1]));
  // So is an emptied list.
  frmRun->lstDatas->clear();
  Row("B", 11);
  EXPECT_EQ(Texts(frmRun->lstDatas), Texts(rows.IdLists[1]));
}

TEST_F(ResultListsTest, RowsKeepTheHeightOfOneLineAndScrollSidewaysByTheirOwnBar) {
  frmRun->Session().Engine->Rows.NoFiles = true;
  Row("A", 1);
  TRXREC rec;
  rec.RowText = std::string(400, 'x') + " ";
  frmRun->Session().Engine->Rows.WriteResultRow(1, rec, true);
  QCoreApplication::processEvents();
  QListWidget* list = frmRun->lstFull;
  QStyledItemDelegate plain;
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.font = list->font();
  for (int i = 0; i < 2; ++i) {
    const QModelIndex index = list->model()->index(i, 0);
    EXPECT_EQ(list->visualRect(index).height(), plain.sizeHint(option, index).height()) << i;
  }
  EXPECT_FALSE(list->horizontalScrollBar()->isVisible());  // scbFull scrolls the rows
}

// The rows as they are written piece by piece: from x, each piece where the one before ends.
QImage WrittenPieceByPiece(const QString& row, const QFont& font, int x, bool coloured,
                           bool selected) {
  QImage image(700, 18, QImage::Format_RGB32);
  image.fill(selected ? QColor(0x00, 0x66, 0xCC) : QColor(Qt::white));  // channel 4
  QPainter p(&image);
  p.setFont(font);
  const QFontMetrics fm(font);
  const int y = fm.ascent() + 1;
  if (!coloured) {
    p.setPen(selected ? Qt::white : Qt::black);
    p.drawText(x, y, row);
    return image;
  }
  const QColor navy(0, 0, 128), grey(128, 128, 128), blue(0, 0, 255);
  int start = 0;
  bool inValue = false;
  auto piece = [&](int end, const QColor& colour) {
    if (end <= start) return;
    const QString text = row.mid(start, end - start);
    p.setPen(selected ? QColor(Qt::white) : colour);
    p.drawText(x, y, text);
    x += fm.horizontalAdvance(text);
    start = end;
  };
  for (int i = 0; i < row.size(); ++i) {
    if (row[i] == '=' && !inValue) {
      piece(i, navy);
      piece(i + 1, grey);
    } else if (row[i] == '"') {
      piece(i, inValue ? blue : navy);
      piece(i + 1, grey);
      inValue = !inValue;
    }
  }
  piece(row.size(), inValue ? blue : navy);
  return image;
}

// A list's row as its delegate draws it into a picture as wide as the reference.
QImage DrawnByTheList(QListWidget* list, int row, const QFont& font, bool selected) {
  QImage drawn(700, 18, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  QPainter p(&drawn);
  p.setFont(font);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 700, 18);
  option.state = selected ? QStyle::State_Selected : QStyle::State_None;
  option.font = font;
  list->itemDelegate()->paint(&p, option, list->model()->index(row, 0));
  return drawn;
}

int Differing(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
  return differing;
}

TEST_F(ResultListsTest, RowsAreWrittenAsPieceByPieceInEveryMode) {
  const QString row = QString::fromLatin1(
      "_RTime=\"30.670\" _ATime=\"12/16/2026 1:08:48 AM\" _PTime=\"25.518\" "
      "Channel=\"2-RF 315.00MHz\" Desc=\"TpmsB1\" Hex=\"1A2B1100BDBFB723AEAC[SSS]\" "
      "ID=\"1A2B1100\" Pressure=\"30.35000\" PressureU=\"bar\" Temp=\"201.00000\" "
      "Mode=\"fifo offline\" ");
  QListWidget* list = frmRun->lstFull;
  auto* item = new QListWidgetItem(row);
  item->setData(Qt::UserRole, 4);  // event rows: on white, selected on hot light
  list->addItem(item);
  // A row with the same names drawn before: the pieces seen in another row are kept.
  QString other = row;
  other.replace(QLatin1String("30.670"), QLatin1String("30.680"));
  auto* before = new QListWidgetItem(other);
  before->setData(Qt::UserRole, 4);
  list->addItem(before);
  frmRunConf->chkColoration->setChecked(true);
  DrawnByTheList(list, 1, list->font(), false);
  DrawnByTheList(list, 1, list->font(), true);
  for (const bool coloured : {false, true}) {
    frmRunConf->chkColoration->setChecked(coloured);
    for (const int scroll : {0, 150}) {
      frmRun->scbFull->setValue(scroll);
      for (const bool selected : {false, true}) {
        SCOPED_TRACE(testing::Message() << coloured << " " << scroll << " " << selected);
        EXPECT_EQ(Differing(DrawnByTheList(list, 0, list->font(), selected),
                            WrittenPieceByPiece(row, list->font(), -scroll, coloured, selected)),
                  0);
      }
    }
  }
}

// Values of digits, capitals and signs are put together from their characters where the font
// shapes them so, with the kerning of pairs it kerns ("AV", "FA", "DA" in values without a
// sign too).
TEST_F(ResultListsTest, ValuesOfDigitsAndCapitalsAreWrittenAsShaped) {
  const QString row = QString::fromLatin1(
      "Hex=\"1A2B1100BDBFB723AEAC[SSS]\" K=\"AVATAR LT/TY 7.5\" N=\"-12.50\" T=\"12:08:48\" "
      "W=\"WAVE [YA] 1,5\" V=\"AVATAR\" F=\"C32303E08FAD\" D=\"0DA7FA\" ");
  QListWidget* list = frmRun->lstFull;
  auto* item = new QListWidgetItem(row);
  item->setData(Qt::UserRole, 4);
  list->addItem(item);
  frmRunConf->chkColoration->setChecked(true);
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    EXPECT_EQ(Differing(DrawnByTheList(list, 0, list->font(), selected),
                        WrittenPieceByPiece(row, list->font(), 0, true, selected)),
              0);
  }
}

// In a slanted font the ink of a piece reaches into the columns of the next one: such pieces
// too are written as one after the other, the others as they are alone.
TEST_F(ResultListsTest, PiecesWhoseInkMeetsAreWrittenAsPieceByPiece) {
  const QString row =
      QString::fromLatin1("Tf=\"f/j\" j=\"/jj/\" W=\"AVWf\" y=\"7f\" _RTime=\"30.670\" ");
  QListWidget* list = frmRun->lstFull;
  auto* item = new QListWidgetItem(row);
  item->setData(Qt::UserRole, 4);
  list->addItem(item);
  frmRunConf->chkColoration->setChecked(true);
  QFont slanted = list->font();
  slanted.setItalic(true);
  slanted.setPixelSize(15);
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    EXPECT_EQ(Differing(DrawnByTheList(list, 0, slanted, selected),
                        WrittenPieceByPiece(row, slanted, 0, true, selected)),
              0);
  }
}

// A list on screen shows its rows from the pictures it keeps of them: after every change that
// moves, selects, colours or uncovers rows, what it shows is what drawing them afresh gives.
TEST_F(ResultListsTest, AListShowsWhatDrawingItsRowsAfreshGives) {
  TfrmRun::ResultsView& engine = *frmRun->Results;
  QListWidget* list = frmRun->lstFull;
  for (int n = 0; n < 120; ++n) {
    const std::string check = n % 7 == 3 ? "CKSGood=\"0\" " : "CKSGood=\"1\" ";
    engine.AddFullRow(RowItem{"N=\"" + std::to_string(n) + "\" Desc=\"Tpms\" " + check +
                                  std::string(static_cast<std::size_t>(n % 5) * 40, 'x') + " ",
                              n % 5},
                      100);
  }
  QCoreApplication::processEvents();
  const QFont font = list->font();
  QFont other = font;
  other.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 3 : 20);
  // The list as shown, then as drawn with every picture dropped (a font change drops them).
  const auto shownAndFresh = [&] {
    const QImage shown = list->viewport()->grab().toImage();
    list->setFont(other);
    QCoreApplication::processEvents();
    list->viewport()->grab();
    list->setFont(font);
    QCoreApplication::processEvents();
    return std::pair{shown, list->viewport()->grab().toImage()};
  };
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"first look", [] {}},
      {"rows come and the first go",
       [&] {
         engine.AddFullRow(RowItem{"N=\"new\" ", 2}, 100);
       }},
      {"another row selected", [&] { list->setCurrentRow(list->count() - 8); }},
      {"scrolled sideways", [&] { frmRun->scbFull->setValue(37); }},
      {"scrolled up",
       [&] { list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 5); }},
      {"coloured",
       [&] { frmRunConf->chkColoration->setChecked(!frmRunConf->chkColoration->isChecked()); }},
      {"narrower", [&] { frmMain->resize(frmMain->width() - 333, frmMain->height() - 41); }},
      {"wider again", [&] { frmMain->resize(frmMain->width() + 333, frmMain->height() + 41); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    change();
    QCoreApplication::processEvents();
    const auto [shown, fresh] = shownAndFresh();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(shown == fresh);
  }
}

// Rows paint all their pixels, so the list fills only where no row is: the same pixels as a
// list that fills all of its background before its rows.
TEST_F(ResultListsTest, AListShowsItsBackgroundWhereNoRowIs) {
  QListWidget* list = frmRun->lstFull;
  QWidget* rows = list->viewport();
  ASSERT_TRUE(rows->testAttribute(Qt::WA_OpaquePaintEvent));
  const auto grab = [&](bool opaque) {
    rows->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    QCoreApplication::processEvents();
    QPixmap shown(rows->size());
    shown.fill(Qt::black);  // what a widget that paints nothing leaves
    rows->render(&shown);
    return shown.toImage();
  };
  const std::vector<std::pair<const char*, std::function<void()>>> states = {
      {"empty", [] {}},
      {"two rows",
       [&] {
         frmRun->Results->AddFullRow(RowItem{"N=\"1\" ", 1}, 100);
         frmRun->Results->AddFullRow(RowItem{"N=\"2\" CKSGood=\"0\" ", 2}, 100);
       }},
      {"scrolled sideways", [&] { frmRun->scbFull->setValue(20); }},
      {"more rows than the list shows",
       [&] {
         for (int n = 3; n < 80; ++n)
           frmRun->Results->AddFullRow(RowItem{"N=\"" + std::to_string(n) + "\" ", n % 5}, 100);
       }},
      {"scrolled up",
       [&] { list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() - 7); }},
      {"cleared", [&] { list->clear(); }},
  };
  for (const auto& [what, change] : states) {
    SCOPED_TRACE(what);
    change();
    const QImage filledFirst = grab(false);
    EXPECT_TRUE(grab(true) == filledFirst);
  }
  rows->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

}  // namespace
