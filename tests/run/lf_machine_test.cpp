// The LF emission of the run modes against the simulated Tx board: manual sends, LF scripts and
// the cyclic individual mode.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/tfrm_lf_confirm.h"
#include "common/box_fixture.h"
#include "frames/chip_encoder.h"
#include "frames/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "link/tfrm_hardware.h"
#include "run/image_index.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/run_conf_check.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;
using namespace std::chrono_literals;

std::string Frame(const std::string& name, const std::string& content, const char* data = "1") {
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Freq", "125.0");
  item = SetItemField(item, "Content", content);
  item = SetItemField(item, "Baudrate", "3906");
  item = SetItemField(item, "Coding", "0");
  item = SetItemField(item, "Data", data);
  return item;
}

// A script line: the command, ';' and the parameters separated by 0xA0.
std::string Line(const std::string& command, const std::vector<std::string>& p = {}) {
  std::string line = command + ";";
  for (std::size_t i = 0; i < p.size(); ++i) line += (i ? "\xA0" : "") + p[i];
  return line;
}

class LFMachineTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    StartProgram("");
    ASSERT_TRUE(frmHardware->ConnectTx());
    toolkit::SetListItems(frmLFConf->lstFrames,
                          {Frame("Wake", "@ID(32)"), Frame("Plain", "A5h"), Frame("CW", "", "0")});
    ASSERT_TRUE(LFConfig());
    frmRun->SelectManualFrame("", 0, 0, 0);
    box_->Tx().ClearReceived();
  }
  void TearDown() override {
    frmRun->Running = false;
    frmRun->tmrLF->stop();
    BoxProgramTest::TearDown();
  }
  void Begin(int mode) {
    frmRun->RunMode = mode;
    frmRun->iStateLF = 0;
    frmRun->Running = true;
    frmRun->RunStartTime = 0;
  }
  // Ticks of the state machine, 50 ms apart, until done() or a generous time-out.
  template <class Done>
  bool TickUntil(Done done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frmRun->tmrLFTimer();
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  void Script(const std::vector<std::string>& lines) {
    toolkit::SetListItems(frmLFConf->lstScriptCommands, lines);
    Begin(1);
  }
  bool ScriptOver() const { return frmRun->iStateLF == 4; }
  std::string Command() const { return FromQ(frmRun->lblSCRIPTCommande->text()); }
};

TEST_F(LFMachineTest, ScriptVariablesFillTheFrameParameters) {
  Script({Line("SET", {"ID", "A1B2h"}), Line("SENDF", {"Wake", "1", "10"})});
  ASSERT_TRUE(TickUntil([&] { return box_->Tx().Emissions().size() == 1; }));
  EXPECT_EQ(Command(), "[2] SENDF Wake\xA0" "1\xA0" "10");
  const boxsim::LfEmission e = box_->Tx().Emissions()[0];
  EXPECT_EQ(e.chips, EncodeFrameText("A1B2h", 0));
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(e.interframe, 10);
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  EXPECT_EQ(Command(), "END");
  EXPECT_EQ(FromQ(frmRun->butReExecStop->text()), "Re-Exec");
  EXPECT_EQ(frmRun->ScriptVariableValue("ID"), "A1B2h");

  // Without its 'h' the value is refused by the encoder: shown, and the frame has no chips.
  box_->Tx().ClearEmissions();
  Script({Line("SET", {"ID", "A1B2"}), Line("SENDF", {"Wake", "1", "10"})});
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  ASSERT_EQ(prompts_.MessageTexts().size(), 1u);
  ASSERT_EQ(box_->Tx().Emissions().size(), 1u);
  EXPECT_EQ(box_->Tx().Emissions()[0].chips, "");
}

TEST_F(LFMachineTest, WaitsEndAtTheirTimeOrTheirEvent) {
  Script({Line("DELAY", {"300"}), Line("COMMENT", {"x"})});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(TickUntil([&] { return frmRun->ScriptLine == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  // IDSTOP: the awaited ID ends the wait at once with abort Y; without it, one event row.
  Script({Line("IDSTART", {"12AB"}), Line("IDSTOP", {"60000", "Y", "Y"}), Line("END")});
  ASSERT_TRUE(TickUntil([] { return frmRun->iStateLF == 7; }));
  frmRun->Engine->Rows.AwaitedIdSeen = true;
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }, 2s));
  EXPECT_EQ(frmRun->lstFull->count(), 0);

  Script({Line("IDSTART", {"12AB"}), Line("IDSTOP", {"200", "N", "Y"})});
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  ASSERT_EQ(frmRun->lstFull->count(), 1);
  const std::string row = FromQ(frmRun->lstFull->item(0)->text());
  EXPECT_NE(row.find("ID=\"12AB\" Desc=\"No frame received\" "), std::string::npos) << row;

  // WAITIN follows the external input of the last byte drained.
  Script({Line("WAITIN", {"1"}), Line("END")});
  frmRun->Engine->Acq.TriggerHigh = false;
  ASSERT_TRUE(TickUntil([] { return frmRun->iStateLF == 6; }));
  for (int i = 0; i < 3; ++i) frmRun->tmrLFTimer();
  EXPECT_EQ(frmRun->iStateLF, 6);
  frmRun->Engine->Acq.TriggerHigh = true;
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
}

TEST_F(LFMachineTest, ScriptFaultsEndTheScriptWithAMessage) {
  struct Case {
    std::vector<std::string> lines;
    const char* message;
  };
  const Case cases[] = {
      {{Line("SENDF", {"Nope", "1", "1"}), Line("COMMENT")}, "Nope description not found"},
      {{Line("DELAY", {"soon"}), Line("COMMENT")},
       "Script line [1] : 'soon' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    prompts_.Clear();
    Script(c.lines);
    ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
    EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(Command(), "END");
  }
  // A word no command has is passed over; RESTART goes back to the first line.
  Script({Line("FOO"), Line("SET", {"N", "1"}), Line("RESTART")});
  ASSERT_TRUE(TickUntil([] { return frmRun->ScriptLine == 2; }));
  ASSERT_TRUE(TickUntil([] { return frmRun->ScriptLine == 0; }));
  EXPECT_FALSE(ScriptOver());
  frmRun->butReExecStopClick();
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  EXPECT_EQ(Command(), "STOP");
  EXPECT_EQ(FromQ(frmRun->butReExecStop->text()), "Re-Exec");
}

TEST_F(LFMachineTest, ManualSendsComeBackWhenTheBoardEndsThem) {
  Begin(0);
  frmRun->tmrLFTimer();  // ready
  frmRun->cboManualFrames->setCurrentIndex(2);  // the carrier
  frmRun->txtDuration->setText(QStringLiteral("500"));
  EXPECT_TRUE(frmRun->cboNFrame->isHidden());
  frmRun->butSend->setEnabled(true);
  frmRun->butSend->click();
  ASSERT_TRUE(TickUntil([] { return !frmRun->butSend->isEnabled(); }));
  ASSERT_TRUE(TickUntil([] { return frmRun->butSend->isEnabled(); }));
  EXPECT_TRUE(frmRun->FrameSent);
  ASSERT_EQ(box_->Tx().Emissions().size(), 1u);
  EXPECT_TRUE(box_->Tx().Emissions()[0].carrier);
  EXPECT_EQ(box_->Tx().Emissions()[0].carrierMs, 500);

  // Counts are kept to a byte; "Cont" offers the stop.
  frmRun->cboManualFrames->setCurrentIndex(1);
  frmRun->cboNFrame->setCurrentText(QStringLiteral("300"));
  ASSERT_TRUE(frmRun->SendManualFrame());
  EXPECT_EQ(FromQ(frmRun->cboNFrame->currentText()), "255");
  frmRun->cboNFrame->setCurrentText(QStringLiteral("Cont"));
  ASSERT_TRUE(frmRun->SendManualFrame());
  EXPECT_FALSE(frmRun->butSendStop->isHidden());
  ASSERT_TRUE(box_->Tx().WaitEmissions(3, 5s));
  EXPECT_EQ(box_->Tx().Emissions()[1].count, 255);
  EXPECT_EQ(box_->Tx().Emissions()[2].count, 0);
}

TEST_F(LFMachineTest, IndividualModeSendsEachIdThenRestsOnce) {
  CyclicList = TCYCLIC{};
  CyclicList.FrameIndex = 0;
  CyclicList.OnMs = 200;
  CyclicList.OffMs = 200;
  CyclicList.InterFrame = 5;
  CyclicList.IdCount = 2;
  CyclicList.Ids[0] = "12AB";
  CyclicList.Ids[1] = "34CD";
  Begin(3);
  frmRun->CyclicCycle = 1;
  ASSERT_TRUE(TickUntil([] { return frmRun->CyclicCycle == 2; }));
  const auto e = box_->Tx().Emissions();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].chips, EncodeFrameText("12ABh", 0));
  EXPECT_EQ(e[1].chips, EncodeFrameText("34CDh", 0));
  EXPECT_EQ(e[0].count, 0);  // continuous until the end of its ON time
  EXPECT_FALSE(box_->Tx().Emitting());
  EXPECT_EQ(FromQ(frmRun->lblCurrentID->text()), "[2] 34CD");
}

TEST_F(LFMachineTest, APendingLevelQuestionHoldsTheEmission) {
  Script({Line("COMMENT"), Line("COMMENT"), Line("END")});
  frmRun->tmrLFTimer();
  const int line = frmRun->ScriptLine;
  frmLFConfirm->show();
  for (int i = 0; i < 5; ++i) frmRun->tmrLFTimer();
  EXPECT_EQ(frmRun->ScriptLine, line);
  frmLFConfirm->hide();
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
}

}  // namespace
