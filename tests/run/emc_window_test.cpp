// The run window's EMC and TSTLF controls: the Results list as it is drawn, the pause panel's
// send rules, the emulation panel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <filesystem>
#include <fstream>

#include "common/program_fixture.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/tfrm_lf_conf.h"
#include "run/core/emc_cycle.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

class EMCWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
  // One line of the Results list as its delegate draws it.
  QImage Drawn(const std::string& text, bool selected = false) {
    QListWidget* list = frmRun->lstEXTDatas;
    // Clears the list so the text is its only item, at row 0. It then paints that item through the
    // list's own delegate into a white 400×18 image with the list's palette and font; selected
    // adds State_Selected.
    list->clear();
    list->addItem(ToQ(text));
    QImage image(400, 18, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 18);
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    option.palette = list->palette();
    option.font = list->font();
    list->itemDelegate()->paint(&painter, option, list->model()->index(0, 0));
    return image;
  }
  // Counts the pixels of the whole image that the predicate accepts.
  static int Count(const QImage& image, bool (*is)(QColor)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += is(image.pixelColor(x, y)) ? 1 : 0;
    return n;
  }
  // Dark pixels of any hue pass, so red or green letters count as ink too: pure red has lightness
  // 127.
  static bool Ink(QColor c) { return c.lightness() < 160; }
  // Loose enough to catch the softened edges of green text, while black, white and grey fail.
  static bool Green(QColor c) { return c.green() > 90 && c.red() < 60 && c.blue() < 60; }
  static bool Red(QColor c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }
  // Rows holding ink: an underline adds one below the letters.
  static int InkRows(const QImage& image) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      bool any = false;
      for (int x = 0; x < image.width(); ++x) any = any || Ink(image.pixelColor(x, y));
      rows += any ? 1 : 0;
    }
    return rows;
  }
};

// ResultLineStyle is checked directly, without painting. Each row gives a line, whether it is
// selected, and the bold, underline and tint expected; the selected OK line loses its green.
TEST(ResultLineStyleTest, LinesAreDrawnByWhatTheyHold) {
  using L = ResultLineLook;
  const struct {
    const char* text;
    bool selected;
    bool bold, underline;
    L::Tint colour;
  } cases[] = {
      {"Cycle 3 : TRIG_A", false, true, false, L::Plain},
      {"CALIBRATION BEGIN", false, true, false, L::Plain},
      {"Calibration Ph1 @ 16/12/2026 04:00:00 [dont' analysis]", false, false, true, L::Plain},
      {"  Result: OK (0 frame(s) received for 0 expected)", false, false, false, L::Green},
      {"  Result: OK (x)", true, false, false, L::Plain},  // selected: no colour
      {"  Result: Error (1 frame(s) received for 0 expected)", false, false, false, L::Red},
      {"CYCLE 1 SUMMARY: OK ", false, true, false, L::Green},
      {"CYCLE 1 SUMMARY: ERROR Ph2: (x)", false, true, false, L::Red},
      {"  Received: 4", false, false, false, L::Plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const L look = ResultLineStyle(c.text, c.selected);
    EXPECT_EQ(look.Bold, c.bold);
    EXPECT_EQ(look.Underline, c.underline);
    EXPECT_EQ(look.Colour, c.colour);
  }
}

TEST_F(EMCWindowTest, TheResultsListDrawsBoldUnderlinedAndColouredLines) {
  // More than 10 tinted pixels are required, so a few stray edge pixels cannot pass for coloured
  // text.
  const QImage ok = Drawn("  Result: OK (2 valid)");
  const QImage error = Drawn("  Result: Error (2 valid)");
  EXPECT_GT(Count(ok, Green), 10);
  EXPECT_EQ(Count(ok, Red), 0);
  EXPECT_GT(Count(error, Red), 10);
  // Selected, the same OK line draws no green.
  EXPECT_EQ(Count(Drawn("  Result: OK (2 valid)", true), Green), 0);
  // The same letters, bold or not, underlined or not.
  EXPECT_GT(Count(Drawn("Cycle 1 : TRIG"), Ink), Count(Drawn("cycle 1 : TRIG"), Ink) * 11 / 10);
  // The capitalised header is bold and the lowercase one is not, so the bold one above needed over
  // 10% more ink; with integer maths, 400 plain pixels need more than 440. Here the @ line is
  // underlined, which adds at least one inked row.
  EXPECT_GT(InkRows(Drawn("Measures @ 1")), InkRows(Drawn("Measures # 1")));
  // A summary error is bold as well as red, so it puts down more red pixels than a plain result
  // line.
  EXPECT_GT(Count(Drawn("CYCLE 1 SUMMARY: ERROR"), Red), Count(Drawn("  Result: Error"), Red));
}

TEST_F(EMCWindowTest, TheResultsListAddsNonEmptyLinesAndFollowsTheLastOne) {
  // The empty line is skipped, so two items remain, and auto-scroll makes row 1, the last one,
  // current.
  frmRun->lstEXTDatas->clear();
  frmRun->Session().AddResultLine("one");
  frmRun->Session().AddResultLine("");
  frmRun->Session().AddResultLine("two");
  EXPECT_EQ(frmRun->lstEXTDatas->count(), 2);
  EXPECT_EQ(frmRun->lstEXTDatas->currentRow(), 1);
  // With auto-scroll off, adding a line leaves the current row where it was.
  frmRun->chkEXTAutoScroll->setChecked(false);
  frmRun->Session().AddResultLine("three");
  EXPECT_EQ(frmRun->lstEXTDatas->currentRow(), 1);
  frmRun->butClearEMC->click();
  EXPECT_EQ(frmRun->lstEXTDatas->count(), 0);
}

TEST_F(EMCWindowTest, TheResultsFileIsReplacedAndNothingIsWrittenWithoutAFolder) {
  frmRun->lstEXTDatas->clear();
  frmRun->Session().AddResultLine("Cycle 1 : TRIG");
  frmRun->Session().AddResultLine("  Result: OK");
  frmRun->Session().ResultsFileName = Home("run_Results.txt");
  { std::ofstream(frmRun->Session().ResultsFileName) << "an older and longer text\r\n"; }
  // The older, longer text must be gone after saving, so the file is replaced and not overwritten
  // in place.
  frmRun->Session().SaveResultsList();
  std::ifstream in(frmRun->Session().ResultsFileName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Each item is followed by CRLF, the last one included.
  EXPECT_EQ(text, "Cycle 1 : TRIG\r\n  Result: OK\r\n");
  frmRun->Session().ResultsFileName.clear();
  // With no file name nothing is written; the check is that no _Results.txt appears in Home.
  frmRun->Session().SaveResultsList();  // a run without files
  EXPECT_FALSE(std::filesystem::exists(Home("_Results.txt")));
}

TEST_F(EMCWindowTest, TheEmulationButtonsPlayTheControllersLines) {
  const std::pair<QPushButton*, const char*> buttons[] = {
      {frmRun->butEmulInit, "INIT\r"},
      {frmRun->butEmulTrig, "TRIG_100_48V/m_vertical_AM\r"},
      {frmRun->butEmulRfOff, "RFOFF:OK\r"},
      {frmRun->butEmulRfOn, "RFON:OK\r"},
      {frmRun->butEmulStop, "STOP\r"}};
  for (const auto& [button, line] : buttons) {
    // The buffer holds a partial line first, so each button must replace it and not append to it.
    frmRunConf->Controller.ControllerLineBuffer = "TR";
    button->click();
    EXPECT_EQ(frmRunConf->Controller.ControllerLineBuffer, line);
  }
  // The field's default text before any edit.
  EXPECT_EQ(FromQ(frmRun->txtDtlg->text()), "2.61950000E+01 , 00000000.017 , 104 , 0");
  frmRun->txtDtlg->setText(QStringLiteral("1.5 , 2"));
  frmRun->butDtlg->click();
  // The button copies the field's text, exactly as typed, into DtlgTestInput.
  EXPECT_EQ(frmRun->Session().DtlgTestInput, "1.5 , 2");
}

// SetItemField returns the updated item, so the result is reassigned for each field; the two
// frames differ only in Name and Data.
std::string LFFrame(const std::string& name, const char* data) {
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Freq", "125.0");
  item = SetItemField(item, "Content", "A5h");
  item = SetItemField(item, "Baudrate", "3906");
  item = SetItemField(item, "Coding", "0");
  item = SetItemField(item, "Data", data);
  return item;
}

TEST_F(EMCWindowTest, ThePausePanelSendsADataFrameWithItsInterframeAndACarrierForLong) {
  std::vector<std::string> log;
  // Fails early if the frame table refuses the two frames; log collects its messages.
  ASSERT_TRUE(frmLFConf->LFFrameTable.LFConfig({LFFrame("Wake", "1"), LFFrame("CW", "0")},
                                               DefaultLFChoices(), log));
  frmRun->cboEMCManualFrames->addItems({QStringLiteral("Wake"), QStringLiteral("CW")});
  // The pause panel's buttons set their request flags on this cycle.
  EMCCycle& cycle = frmRun->Session().TestCycle();
  frmRun->panEMCPause->show();

  frmRun->cboEMCManualFrames->setCurrentIndex(0);
  // With Wake chosen, the interframe box is shown and an empty value blocks the send.
  EXPECT_TRUE(frmRun->cboEMCInterFrame->isVisibleTo(frmRun->panEMCPause));
  frmRun->cboEMCInterFrame->setCurrentText(QString());
  frmRun->butEMCSend->click();
  EXPECT_FALSE(cycle.SendRequest);  // a data frame needs its interframe
  frmRun->cboEMCInterFrame->setCurrentText(QStringLiteral("12"));
  frmRun->butEMCSend->click();
  EXPECT_TRUE(cycle.SendRequest);

  cycle.SendRequest = false;
  // With CW chosen, the interframe box is hidden; sending fills it with 10 and the duration with
  // 7200000, so an empty box does not block.
  frmRun->cboEMCManualFrames->setCurrentIndex(1);
  EXPECT_FALSE(frmRun->cboEMCInterFrame->isVisibleTo(frmRun->panEMCPause));
  frmRun->cboEMCInterFrame->setCurrentText(QString());
  frmRun->butEMCSend->click();
  EXPECT_TRUE(cycle.SendRequest);
  EXPECT_EQ(FromQ(frmRun->cboEMCInterFrame->currentText()), "10");
  EXPECT_EQ(FromQ(frmRun->txtDuration->text()), "7200000");
  frmRun->butEMCSendStop->click();
  EXPECT_TRUE(cycle.StopSendRequest);

  // "Enter" asks for the pause and drops pending sends; "Restart" clears all three.
  frmRun->butEMCPause->setEnabled(true);
  // click does nothing on a disabled button, which is why the button is enabled just before.
  frmRun->butEMCPause->click();
  EXPECT_TRUE(cycle.PauseRequest);
  EXPECT_FALSE(cycle.SendRequest);
  EXPECT_FALSE(cycle.StopSendRequest);
  // A pending send is set again so that Restart can be seen to clear it.
  cycle.SendRequest = true;
  frmRun->butResCycle->click();
  EXPECT_FALSE(cycle.PauseRequest || cycle.SendRequest || cycle.StopSendRequest);
}

}  // namespace
