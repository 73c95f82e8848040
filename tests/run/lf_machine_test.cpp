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
#include "common/log_lines.h"
#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "run/image_index.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/core/run_conf_check.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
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
    ASSERT_TRUE(Boards().ConnectTx());
    toolkit::SetListItems(frmLFConf->lstFrames,
                          {Frame("Wake", "@ID(32)"), Frame("Plain", "A5h"), Frame("CW", "", "0"),
                           Frame("Free", "@V"), Frame("Bent", "A5h")});
    ASSERT_TRUE(frmLFConf->LFConfig());
    frmRun->SelectManualFrame("", 0, 0, 0);
    box_->Tx().ClearReceived();
  }
  void TearDown() override {
    frmRun->Session().Running = false;
    frmRun->Session().tmrLF->Stop();
    BoxProgramTest::TearDown();
  }
  // The run started in this mode, with the configuration as it stands (the script's lines).
  void Begin(int mode) {
    TakeRunSettings(frmMain->Config(), frmRun->Session().Settings);
    frmRun->Session().Settings.RunMode = static_cast<LFMode>(mode);
    frmRun->Session().iStateLF = 0;
    frmRun->Session().Running = true;
    frmRun->Session().RunStartTime = 0;
  }
  // Ticks of the state machine, 50 ms apart, until done() or the hang limit.
  template <class Done>
  bool TickUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + testwait::kHangLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frmRun->tmrLFTimer();
      // Looked at before the message loop runs: the run's own LF timer may tick in it and
      // move the state machine past the moment waited for.
      if (done()) break;
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  void Script(const std::vector<std::string>& lines) {
    toolkit::SetListItems(frmLFConf->lstScriptCommands, lines);
    Begin(1);
  }
  bool ScriptOver() const { return frmRun->Session().iStateLF == 4; }
  // The manual panel as the operator leaves it before Send.
  void Panel(int frame, const char* count, const char* interframe, const char* duration,
             const std::string& param = "") {
    frmRun->cboManualFrames->setCurrentIndex(frame);
    frmRun->cboNFrame->setCurrentText(QString::fromLatin1(count));
    frmRun->cboInterFrame->setCurrentText(QString::fromLatin1(interframe));
    frmRun->txtDuration->setText(QString::fromLatin1(duration));
    frmRun->txtParam[0]->setText(ToQ(param));
  }
  std::string Command() const { return FromQ(frmRun->lblSCRIPTCommande->text()); }
};

TEST_F(LFMachineTest, ScriptVariablesFillTheFrameParameters) {
  Script({Line("SET", {"ID", "A1B2h"}), Line("SENDF", {"Wake", "1", "10"})});
  ASSERT_TRUE(TickUntil([&] { return box_->Tx().Emissions().size() == 1; }));
  EXPECT_EQ(Command(),
            "[2] SENDF Wake\xA0"
            "1\xA0"
            "10");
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
  ASSERT_TRUE(TickUntil([&] { return frmRun->Session().ScriptLine == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  // IDSTOP: the awaited ID ends the wait at once with abort Y (its own time would outlast the
  // hang limit); without it, one event row.
  const std::string beyondHangLimit = std::to_string(2 * testwait::kHangLimitMs);
  Script({Line("IDSTART", {"12AB"}), Line("IDSTOP", {beyondHangLimit, "Y", "Y"}), Line("END")});
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().iStateLF == 7; }));
  frmRun->Session().Engine->Rows.AwaitedIdSeen = true;
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  EXPECT_EQ(frmRun->lstFull->count(), 0);

  Script({Line("IDSTART", {"12AB"}), Line("IDSTOP", {"200", "N", "Y"})});
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  ASSERT_EQ(frmRun->lstFull->count(), 1);
  const std::string row = FromQ(frmRun->lstFull->item(0)->text());
  EXPECT_NE(row.find("ID=\"12AB\" Desc=\"No frame received\" "), std::string::npos) << row;

  // WAITIN follows the external input of the last byte drained.
  Script({Line("WAITIN", {"1"}), Line("END")});
  frmRun->Session().Engine->Acq.TriggerHigh = false;
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().iStateLF == 6; }));
  for (int i = 0; i < 3; ++i) frmRun->tmrLFTimer();
  EXPECT_EQ(frmRun->Session().iStateLF, 6);
  frmRun->Session().Engine->Acq.TriggerHigh = true;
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
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().ScriptLine == 2; }));
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().ScriptLine == 0; }));
  EXPECT_FALSE(ScriptOver());
  frmRun->butReExecStopClick();
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  EXPECT_EQ(Command(), "STOP");
  EXPECT_EQ(FromQ(frmRun->butReExecStop->text()), "Re-Exec");
}

TEST_F(LFMachineTest, ManualSendsComeBackWhenTheBoardEndsThem) {
  Begin(0);
  frmRun->tmrLFTimer();                         // ready
  frmRun->cboManualFrames->setCurrentIndex(2);  // the carrier
  frmRun->txtDuration->setText(QStringLiteral("500"));
  EXPECT_TRUE(frmRun->cboNFrame->isHidden());
  frmRun->butSend->setEnabled(true);
  frmRun->butSend->click();
  ASSERT_TRUE(TickUntil([this] { return !frmRun->butSend->isEnabled(); }));
  ASSERT_TRUE(TickUntil([this] { return frmRun->butSend->isEnabled(); }));
  EXPECT_TRUE(frmRun->Session().FrameSent);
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
  ASSERT_TRUE(box_->Tx().WaitEmissions(3, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[1].count, 255);
  EXPECT_EQ(box_->Tx().Emissions()[2].count, 0);
}

// The Stop of a continuous emission covers no control of the manual panel, whatever the frame
// shows (its parameters, its count and interframe).
TEST_F(LFMachineTest, TheStopOfAContinuousSendCoversNoControl) {
  Begin(0);
  frmRun->tmrLFTimer();                 // ready
  Panel(0, "Cont", "10", "", "A1B2h");  // "Wake", with its parameter ID
  ASSERT_TRUE(frmRun->SendManualFrame());
  QCoreApplication::processEvents();
  QWidget* panel = frmRun->panManual;
  QWidget* stop = frmRun->butSendStop;
  ASSERT_TRUE(stop->isVisibleTo(panel));
  EXPECT_TRUE(frmRun->txtParam[0]->isVisibleTo(panel));
  EXPECT_TRUE(frmRun->cboInterFrame->isVisibleTo(panel));
  EXPECT_TRUE(panel->rect().contains(stop->geometry()));
  for (QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w == stop || !w->isVisibleTo(panel)) continue;
    EXPECT_FALSE(w->geometry().intersects(stop->geometry())) << FromQ(w->objectName());
  }
  frmRun->butSendStopClick();
}

std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Whatever the board cannot be sent ends the script at once, and leaves the manual sender ready;
// the manual panel keeps its count and interframe to a byte instead.
TEST_F(LFMachineTest, RefusedSendsEndTheScriptOrLeaveTheSenderReady) {
  box_->Tx().SetFramePeriod(1ms);
  const std::string tooManyPairs = Repeat("12", 60) + "h";     // far beyond 82 run-length pairs
  frmLFConf->LFFrameTable.LFFrameEntryAt(4)->Chips = "0101x";  // no frame command can hold it
  // The manual panel's texts for the same fault; without a refusal it sends with the count and
  // interframe clamped to a byte.
  struct Manual {
    int frame = -1;  // none: the panel has no such case
    const char *count = "", *interframe = "", *duration = "";
    bool refused = true;
    int sentCount = 0, sentInterframe = 0;
  };
  struct Case {
    const char* what;
    std::vector<std::string> send;  // the SENDF or SENDCW parameters of line 2
    const char* refusal;            // the start of the reason
    Manual manual;
  };
  const Case cases[] = {
      {"count",
       {"Plain", "256", "10"},
       "LF frame not sent: the count must be 1 to 255 in a script, not 256",
       {1, "256", "10", "", false, 255, 10}},
      {"continuous",
       {"Plain", "0", "10"},
       "LF frame not sent: the count must be 1 to 255 in a script, not 0",
       {}},
      {"interframe",
       {"Plain", "1", "256"},
       "LF frame not sent: the interframe must be 0 to 255 ms, not 256",
       {1, "1", "256", "", false, 1, 255}},
      {"no carrier time",
       {"CW", "0"},
       "LF carrier not sent: the duration must be 1 to 8000000 ms, not 0",
       {2, "", "", "0"}},
      {"carrier too long",
       {"CW", "8000001"},
       "LF carrier not sent: the duration must be 1 to 8000000 ms, not 8000001",
       {2, "", "", "8000001"}},
      {"command text",
       {"Bent", "1", "10"},
       "LF frame not sent: the frame 'Bent' has no command: Sent chips hold other characters",
       {4, "1", "10", ""}},
      {"pairs",
       {"Free", "1", "10"},
       "LF frame not sent: the frame 'Free' has no command: Frame too long for the Tx board, ",
       {3, "1", "10", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool carrier = c.send[0] == "CW";
    box_->Tx().ClearEmissions();
    LogClear();
    Script({Line("SET", {"V", tooManyPairs}), Line(carrier ? "SENDCW" : "SENDF", c.send),
            Line("SET", {"After", "1"})});
    ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
    ASSERT_FALSE(LogLines().empty());
    const std::string line = LogLines().back();
    EXPECT_EQ(line.rfind(std::string("Script line [2] : ") + c.refusal, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 17), "; the script ends") << line;
    EXPECT_EQ(Command(), "END");
    EXPECT_EQ(FromQ(frmRun->butReExecStop->text()), "Re-Exec");
    EXPECT_NE(ImageIndex(frmRun->imgLF), 1);
    EXPECT_EQ(frmRun->ScriptVariableValue("After"), "");  // line 3 never ran
    EXPECT_TRUE(box_->Tx().Emissions().empty());
    const Manual& m = c.manual;
    if (m.frame < 0) continue;

    LogClear();
    Begin(0);
    frmRun->tmrLFTimer();  // ready
    Panel(m.frame, m.count, m.interframe, m.duration, tooManyPairs);
    frmRun->butSend->setEnabled(true);
    frmRun->butSend->click();
    frmRun->tmrLFTimer();
    if (m.refused) {
      EXPECT_EQ(frmRun->Session().iStateLF, 1);
      EXPECT_TRUE(frmRun->butSend->isEnabled());
      EXPECT_TRUE(frmRun->butSendStop->isHidden());
      EXPECT_NE(ImageIndex(frmRun->imgLF), 1);
      ASSERT_FALSE(LogLines().empty());
      EXPECT_EQ(LogLines().back().rfind(c.refusal, 0), 0u) << LogLines().back();
      EXPECT_TRUE(box_->Tx().Emissions().empty());
      continue;
    }
    ASSERT_TRUE(TickUntil([this] { return frmRun->butSend->isEnabled(); }));
    ASSERT_EQ(box_->Tx().Emissions().size(), 1u);
    EXPECT_EQ(box_->Tx().Emissions()[0].count, m.sentCount);
    EXPECT_EQ(box_->Tx().Emissions()[0].interframe, m.sentInterframe);
  }

  // Stopped during an emission, the script ends with it.
  box_->Tx().SetFramePeriod(150ms);
  Script({Line("SENDF", {"Plain", "3", "0"}), Line("SET", {"After", "2"})});
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().iStateLF == 3; }));
  frmRun->butReExecStopClick();
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  EXPECT_EQ(Command(), "STOP");
  EXPECT_TRUE(frmRun->butReExecStop->isEnabled());
  EXPECT_EQ(ImageIndex(frmRun->imgLF), 0);
  EXPECT_FALSE(box_->Tx().Emitting());
  EXPECT_EQ(frmRun->ScriptVariableValue("After"), "");
}

// Frames of what the analysis accepts beyond the editor's choices: a rate that is none of them,
// more than three parameter tokens, a carrier on a frequency the list does not hold.
class LFFramesBeyondTheChoices : public LFMachineTest {
 protected:
  void SetUp() override {
    LFMachineTest::SetUp();
    toolkit::SetListItems(
        frmLFConf->lstFrames,
        {SetItemField(Frame("Fast", "A5h"), "Baudrate", "7000"), Frame("Four", "@A @B(4) @C @D(8)"),
         SetItemField(Frame("Far", "", "0"), "Freq", "140.0")});
    ASSERT_TRUE(frmLFConf->LFConfig()) << (LogLines().empty() ? "" : LogLines().back());
    frmRun->SelectManualFrame("", 0, 0, 0);
    box_->Tx().ClearReceived();
  }
  // The bytes the Tx board received after the level command (11h and its code).
  std::vector<std::uint8_t> AfterLevel() const {
    const std::vector<std::uint8_t> all = Bytes(box_->Tx());
    EXPECT_GE(all.size(), 2u);
    if (all.size() < 2) return {};
    EXPECT_EQ(all[0], 0x11);
    return {all.begin() + 2, all.end()};
  }
};

TEST_F(LFFramesBeyondTheChoices, ARateOfNoChoiceGoesOutWithItsDivider) {
  Begin(0);
  frmRun->tmrLFTimer();  // ready
  Panel(0, "1", "0", "");
  ASSERT_TRUE(frmRun->SendManualFrame());
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  // 03, the 125.0 kHz carrier, divider 500000 / 7000 = 71 (47h), one frame, no interframe,
  // high byte 01, then A5h in Manchester (1001 1001 0110 0110): two pairs.
  EXPECT_EQ(AfterLevel(), (std::vector<std::uint8_t>{0x03, 0x05, 0x09, 0x05, 0x00, 0x47, 0x01, 0x00,
                                                     0x01, 0x02, 0x29, 0x26}));
  EXPECT_EQ(box_->Tx().Emissions()[0].chipUs, 71);
  EXPECT_EQ(box_->Tx().Emissions()[0].chips, EncodeFrameText("A5h", 0));
}

TEST_F(LFFramesBeyondTheChoices, AScriptSendsEveryParameterTokenWithItsVariable) {
  Script({Line("SET", {"A", "1h"}), Line("SET", {"B", "F2h"}), Line("SET", {"C", "3h"}),
          Line("SET", {"D", "1A5h"}), Line("SENDF", {"Four", "1", "0"})});
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  ASSERT_EQ(box_->Tx().Emissions().size(), 1u);
  // B keeps its last 4 bits, D its last 8.
  EXPECT_EQ(box_->Tx().Emissions()[0].chips, EncodeFrameText("1h 2h 3h A5h", 0));
  EXPECT_TRUE(prompts_.MessageTexts().empty());

  // The manual panel has the three parameters of the frame; the fourth token, which it does
  // not replace, keeps the frame from being sent.
  box_->Tx().ClearEmissions();
  LogClear();
  Begin(0);
  frmRun->tmrLFTimer();  // ready
  Panel(1, "1", "0", "", "1h");
  EXPECT_TRUE(frmRun->txtParam[2]->isVisibleTo(frmRun));
  frmRun->txtParam[1]->setText(QStringLiteral("2h"));
  frmRun->txtParam[2]->setText(QStringLiteral("3h"));
  EXPECT_FALSE(frmRun->SendManualFrame());
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back(),
            "LF frame not sent: the frame 'Four' has no command: Sent chips hold other characters "
            "than 0 and 1");
  EXPECT_TRUE(frmRun->butSend->isEnabled());
  EXPECT_TRUE(box_->Tx().Emissions().empty());
}

TEST_F(LFFramesBeyondTheChoices, ACarrierOnAFrequencyOfNoChoiceIsEmitted) {
  Script({Line("SENDCW", {"Far", "500"})});
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
  ASSERT_EQ(box_->Tx().Emissions().size(), 1u);
  EXPECT_TRUE(box_->Tx().Emissions()[0].carrier);
  EXPECT_EQ(box_->Tx().Emissions()[0].carrierMs, 500);
  const std::vector<std::uint8_t> sent = AfterLevel();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent.begin(), sent.begin() + 5),
            (std::vector<std::uint8_t>{0x12, 0x05, 0x09, 0x05, 0x00}));
}

// The output pin's exchange waits until the emission is over: it would take the FF that ends it.
TEST_F(LFMachineTest, DisablingTheAlertOutputWaitsForTheEmissionToEnd) {
  frmAlert->Alert = &frmRun->Session().Engine->AlertState;
  frmAlert->chkOutputEnabled->setChecked(true);
  box_->Tx().SetRegister(5, 1);
  box_->Tx().SetFramePeriod(100ms);
  Begin(0);
  frmRun->tmrLFTimer();
  Panel(1, "3", "0", "");
  frmRun->butSend->setEnabled(true);
  frmRun->butSend->click();
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().iStateLF == 2; }));
  ASSERT_TRUE(box_->Tx().WaitFeSent(1, testwait::kHangLimit));
  frmAlert->chkOutputEnabled->setChecked(false);
  frmAlert->tmrAlertTimer();
  EXPECT_TRUE(box_->Tx().Emitting());
  EXPECT_EQ(box_->Tx().Register(5), 1);
  ASSERT_TRUE(TickUntil([this] { return frmRun->butSend->isEnabled(); }));
  EXPECT_EQ(frmRun->Session().iStateLF, 1);
  EXPECT_EQ(box_->Tx().FeSent(), 3u);
  frmAlert->tmrAlertTimer();
  EXPECT_EQ(box_->Tx().Register(5), 0);
  frmAlert->Alert = nullptr;
}

// Two cycles of ON and OFF: the burst or the carrier, its end, then the rest before the next.
TEST_F(LFMachineTest, BroadcastModeRunsItsCyclesOfOnAndOff) {
  constexpr int kOnMs = 400, kOffMs = 300;
  box_->Tx().SetFramePeriod(30ms);
  for (const int frame : {1, 2}) {
    const bool carrier = frame == 2;
    SCOPED_TRACE(carrier ? "carrier" : "data frame");
    box_->Tx().ClearEmissions();
    box_->Tx().ClearReceived();
    frmRun->Session().CyclicList = TCYCLIC{};
    frmRun->Session().CyclicList.FrameIndex = frame;
    frmRun->Session().CyclicList.OnMs = kOnMs;
    frmRun->Session().CyclicList.OffMs = kOffMs;
    frmRun->Session().CyclicList.InterFrame = 7;
    Begin(2);
    frmRun->Session().CyclicCycle = 1;
    frmRun->Session().SentFrameCount = 0;
    frmRun->Session().LFLevelIndex = 6;
    ASSERT_TRUE(TickUntil([this] { return frmRun->Session().CyclicCycle == 3; }));
    EXPECT_FALSE(box_->Tx().Emitting());
    EXPECT_EQ(FromQ(frmRun->lblBRODCycle->text()), "2");
    const auto e = box_->Tx().Emissions();
    ASSERT_EQ(e.size(), 2u);

    // What the board received, in order, with the time of the first byte of each command.
    const auto received = box_->Tx().Received();
    std::vector<std::uint8_t> expected;
    std::vector<std::size_t> starts;  // each level command, and each end of a burst
    for (const boxsim::LfEmission& one : e) {
      EXPECT_EQ(one.carrier, carrier);
      EXPECT_EQ(one.levelCode, 0x2E);
      starts.push_back(expected.size());
      expected.insert(expected.end(), {0x11, 0x2E});
      expected.insert(expected.end(), one.command.begin(), one.command.end());
      if (!carrier) {
        starts.push_back(expected.size());
        expected.push_back(0xFF);
      }
    }
    ASSERT_EQ(Bytes(box_->Tx()), expected);
    auto at = [&](std::size_t k) { return received[starts[k]].at; };
    if (carrier) {
      EXPECT_EQ(e[0].carrierMs, kOnMs);
      EXPECT_EQ(e[1].carrierMs, kOnMs);
      // The next cycle starts after the carrier's time and the OFF time.
      EXPECT_GE(at(1) - at(0), std::chrono::milliseconds(kOnMs + kOffMs - 50));
      EXPECT_EQ(frmRun->Session().SentFrameCount, 0);
    } else {
      EXPECT_EQ(e[0].count, 0);  // continuous until the end of its ON time
      EXPECT_EQ(e[0].interframe, 7);
      EXPECT_EQ(e[0].chips, EncodeFrameText("A5h", 0));
      EXPECT_EQ(e[1].command, e[0].command);
      // ON from the level command to the end of the burst, then OFF until the next.
      EXPECT_GE(at(1) - at(0), std::chrono::milliseconds(kOnMs - 50));
      EXPECT_GE(at(2) - at(1), std::chrono::milliseconds(kOffMs - 50));
      EXPECT_GE(at(3) - at(2), std::chrono::milliseconds(kOnMs - 50));
      // Every frame the board reported is counted, those of the end of a burst too.
      EXPECT_EQ(frmRun->Session().SentFrameCount, static_cast<int>(box_->Tx().FeSent()));
      EXPECT_GE(frmRun->Session().SentFrameCount, 2 * (kOnMs - 50) / 30 - 2);
    }
    EXPECT_EQ(FromQ(frmRun->lblBRODSentFrames->text()),
              std::to_string(frmRun->Session().SentFrameCount));
  }
}

// A cyclic run whose command cannot be sent would send nothing in every cycle: it stops, saying
// why.
TEST_F(LFMachineTest, ACyclicRunThatCannotSendStops) {
  struct Case {
    int mode, frame;
    std::int64_t onMs;
    std::string id;
    const char* refusal;
  };
  const Case cases[] = {
      {2, 2, 8000001, "", "LF carrier not sent: the duration must be 1 to 8000000 ms, not 8000001"},
      {3, 3, 200, Repeat("12", 60),
       "LF frame not sent: the frame 'Free' has no command: Frame too long for the Tx board, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    prompts_.Clear();
    LogClear();
    frmRun->Session().CyclicList = TCYCLIC{};
    frmRun->Session().CyclicList.FrameIndex = c.frame;
    frmRun->Session().CyclicList.OnMs = static_cast<int>(c.onMs);
    frmRun->Session().CyclicList.OffMs = 200;
    frmRun->Session().CyclicList.IdCount = 1;
    frmRun->Session().CyclicList.Ids[0] = c.id;
    Begin(c.mode);
    frmRun->tmrLFTimer();
    EXPECT_FALSE(frmRun->Session().Running);
    EXPECT_FALSE(frmRun->Session().tmrLF->Active());
    ASSERT_FALSE(LogLines().empty());
    const std::string line = LogLines().back();
    EXPECT_EQ(line.rfind(c.refusal, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 15), "; the run stops") << line;
    ASSERT_FALSE(prompts_.records.empty());
    EXPECT_EQ(prompts_.records.back().text, "frmLog");
    EXPECT_TRUE(box_->Tx().Emissions().empty());
    ASSERT_TRUE(Boards().ConnectTx());  // the stop closed the port
  }
}

TEST_F(LFMachineTest, IndividualModeSendsEachIdThenRestsOnce) {
  frmRun->Session().CyclicList = TCYCLIC{};
  frmRun->Session().CyclicList.FrameIndex = 0;
  frmRun->Session().CyclicList.OnMs = 200;
  frmRun->Session().CyclicList.OffMs = 200;
  frmRun->Session().CyclicList.InterFrame = 5;
  frmRun->Session().CyclicList.IdCount = 2;
  frmRun->Session().CyclicList.Ids[0] = "12AB";
  frmRun->Session().CyclicList.Ids[1] = "34CD";
  Begin(3);
  frmRun->Session().CyclicCycle = 1;
  ASSERT_TRUE(TickUntil([this] { return frmRun->Session().CyclicCycle == 2; }));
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
  const int line = frmRun->Session().ScriptLine;
  frmLFConfirm->show();
  for (int i = 0; i < 5; ++i) frmRun->tmrLFTimer();
  EXPECT_EQ(frmRun->Session().ScriptLine, line);
  frmLFConfirm->hide();
  ASSERT_TRUE(TickUntil([&] { return ScriptOver(); }));
}

}  // namespace
