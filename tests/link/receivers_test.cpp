// The receivers as the hardware window shows them, and the HARDWARE section (the receiver
// types, the list itself and the output pin are tested in tests/boardlink).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cstdlib>

#include "app/tfrm_log.h"
#include "boxsim.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "common/simulated_replies.h"
#include "link/tfrm_hardware.h"
#include "model/configuration.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

// Unlike HardwareTest, the startup log is kept; Connect clears it along with the bytes the boards
// received, so checks see only traffic after both ports are open.
class ReceiversTest : public ProgramTest {
 protected:
  std::vector<std::string> Channels() {
    return {FromQ(frmHardware->lblChannel1->text()), FromQ(frmHardware->lblChannel2->text()),
            FromQ(frmHardware->lblChannel3->text()), FromQ(frmHardware->lblChannel4->text())};
  }
  // The port folder must be set before the program starts, so its port list comes from the
  // simulator.
  void Start(const std::string& arg) {
    box_ = std::make_unique<boxsim::Box>();
    setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
    AwaitSimulatedReplies(box_.get());
    StartProgram(arg);
  }
  // Rx is opened before Tx; an assertion failure here ends the calling test at once.
  void Connect() {
    ASSERT_TRUE(frmHardware->ConnectRx());
    ASSERT_TRUE(frmHardware->ConnectTx());
    box_->Tx().ClearReceived();
    box_->Rx().ClearReceived();
    LogClear();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    StopAwaitingSimulatedReplies();
    box_.reset();
    unsetenv("TELLAVIX_PORTS");
  }
  std::unique_ptr<boxsim::Box> box_;
};

// The window shows the names the boards found; the run configuration's mode decides the EMC
// output.
TEST_F(ReceiversTest, ChannelsAreNamedFromTheirLevels) {
  Start("");
  // 31 and 32 differ by one yet give different names, so each channel's level alone picks its
  // label.
  const int levels[4] = {31, 32, 224, 860};
  for (int c = 0; c < 4; ++c) box_->Tx().SetChannelLevel(c, levels[c]);
  Connect();
  frmHardware->GetReceiversList();
  EXPECT_EQ(Channels(), (std::vector<std::string>{"not connected", "LF 125.00kHz", "RF 433.92MHz",
                                                  "not defined"}));
  // Each channel's name is logged, the fourth last.
  EXPECT_EQ(LogLines().back(), "Channel4=not defined");

  // Channel 1 unconnected in EMC mode is the EMC output.
  frmRunConf->rdbLFEMC->setChecked(true);
  frmHardware->GetReceiversList();
  EXPECT_EQ(Channels()[0], "EMC Output");
  EXPECT_TRUE(Boards().EMCOutput);
  frmRunConf->rdbLFScript->setChecked(true);
  frmHardware->GetReceiversList();
  EXPECT_EQ(Channels()[0], "not connected");
  EXPECT_FALSE(Boards().EMCOutput);
  // Connect left both ports open, so the test closes them itself.
  frmHardware->CloseTx();
  frmHardware->CloseRx();
}

TEST_F(ReceiversTest, GetTypesWithoutTheBoxShowsQuestionMarks) {
  Start("");
  // With a silent Tx board, Get Types opens and closes the ports itself and marks every channel
  // unknown.
  box_->Tx().SetSilent(true);
  frmHardware->butGetTypesClick();
  EXPECT_EQ(Channels(), (std::vector<std::string>{"?", "?", "?", "?"}));
  EXPECT_FALSE(Boards().Tx().IsOpen());
  EXPECT_FALSE(Boards().Rx().IsOpen());
}

TEST_F(ReceiversTest, HardwareSectionResetDefaultsAndRoundTrip) {
  Start("");
  frmHardware->chkTx->setChecked(false);
  frmHardware->rdbManualRx->setChecked(true);
  frmHardware->txtAutomaticTx->setText(QStringLiteral("COM9"));
  frmHardware->cboManualRx->setCurrentText(QStringLiteral("COM12"));
  frmHardware->chkTriggerChan2->setChecked(true);
  // Modified becomes true from the trigger box click alone, before anything is saved.
  EXPECT_TRUE(frmMain->Modified);  // the trigger boxes count as edits
  // The external input label changes in both the hardware and run windows.
  frmHardware->chkRxPin2Used->setChecked(true);
  EXPECT_EQ(FromQ(frmHardware->lblExt->text()), "Trg");
  EXPECT_EQ(FromQ(frmRun->lblRecepteur1->text()), "Trg");

  toolkit::IniFile ini;
  // Mode 1 writes the section: CRLF line ends, a blank line at the end, and unedited entries keep
  // their defaults, such as COM3.
  frmHardware->ConfigurationIni(&ini, 1);
  EXPECT_EQ(
      ini.Text(),
      "[HARDWARE]\r\nTxEnabled=0\r\nrdbAutomaticTx=1\r\nrdbManualTx=0\r\ntxtAutomaticTx=COM9\r\n"
      "cboManualTx=COM3\r\nRxEnabled=1\r\nrdbAutomaticRx=0\r\nrdbManualRx=1\r\n"
      "txtAutomaticRx=\r\ncboManualRx=COM12\r\nchkSimulation=0\r\nchkAcqFilter=0\r\n"
      "chkRxPin2Used=1\r\nchkTriggerChan1=0\r\nchkTriggerChan2=1\r\nchkTriggerChan3=0\r\n"
      "\r\n");

  frmMain->ClearModified();
  // Mode 3 needs no file and resets to the defaults without marking the configuration modified.
  frmHardware->ConfigurationIni(nullptr, 3);
  EXPECT_TRUE(frmHardware->chkTx->isChecked());
  EXPECT_TRUE(frmHardware->rdbAutomaticRx->isChecked());
  EXPECT_FALSE(frmHardware->rdbManualRx->isChecked());
  EXPECT_EQ(FromQ(frmHardware->cboManualTx->currentText()), "COM3");
  EXPECT_EQ(FromQ(frmHardware->cboManualRx->currentText()), "COM4");
  EXPECT_EQ(FromQ(frmHardware->txtAutomaticTx->text()), "");
  EXPECT_FALSE(frmHardware->chkTriggerChan2->isChecked());
  EXPECT_EQ(FromQ(frmHardware->lblExt->text()), "Ext");
  EXPECT_FALSE(frmMain->Modified);

  // Mode 2 reads the section back, restoring each edit, again without marking it modified.
  frmHardware->ConfigurationIni(&ini, 2);
  EXPECT_FALSE(frmHardware->chkTx->isChecked());
  EXPECT_TRUE(frmHardware->rdbManualRx->isChecked());
  EXPECT_EQ(FromQ(frmHardware->cboManualRx->currentText()), "COM12");
  EXPECT_EQ(FromQ(frmHardware->lblExt->text()), "Trg");
  EXPECT_FALSE(frmMain->Modified);

  toolkit::IniFile empty;
  // Keys absent from the file take their defaults.
  frmHardware->ConfigurationIni(&empty, 2);
  EXPECT_TRUE(frmHardware->chkTx->isChecked());
  EXPECT_TRUE(frmHardware->rdbAutomaticTx->isChecked());
  EXPECT_EQ(FromQ(frmHardware->cboManualRx->currentText()), "COM4");
}

// Each control is paired with the model flag it must set, read through a pointer after the click.
TEST_F(ReceiversTest, EveryEditOfTheWindowReachesTheModel) {
  Start("");
  model::HardwareSettings& h = frmMain->Config().hardware;
  struct Box {
    QAbstractButton* control;
    const bool* value;
  };
  const Box boxes[] = {{frmHardware->chkTx, &h.TxEnabled},
                       {frmHardware->rdbManualTx, &h.rdbManualTx},
                       {frmHardware->chkRx, &h.RxEnabled},
                       {frmHardware->rdbManualRx, &h.rdbManualRx},
                       {frmHardware->chkSimulation, &h.chkSimulation},
                       {frmHardware->chkAcqFilter, &h.chkAcqFilter},
                       {frmHardware->chkRxPin2Used, &h.chkRxPin2Used},
                       {frmHardware->chkTriggerChan1, &h.chkTriggerChan1},
                       {frmHardware->chkTriggerChan2, &h.chkTriggerChan2},
                       {frmHardware->chkTriggerChan3, &h.chkTriggerChan3}};
  for (const Box& b : boxes) {
    SCOPED_TRACE(FromQ(b.control->objectName()));
    // Cleared before each click, so Modified is checked per control.
    frmMain->ClearModified();
    b.control->click();
    EXPECT_EQ(*b.value, b.control->isChecked());
    EXPECT_TRUE(frmMain->Modified);
  }
  // The other radio of each pair went off with the click.
  EXPECT_FALSE(h.rdbAutomaticTx);
  EXPECT_FALSE(h.rdbAutomaticRx);

  frmHardware->txtAutomaticRx->setText(QStringLiteral("COM9"));
  frmHardware->cboManualTx->setCurrentText(QStringLiteral("COM12"));
  // Index 0 of the list is COM1.
  frmHardware->cboManualRx->setCurrentIndex(0);
  EXPECT_EQ(h.txtAutomaticRx, "COM9");
  EXPECT_EQ(h.cboManualTx, "COM12");
  EXPECT_EQ(h.cboManualRx, "COM1");
}

// The model is changed directly and then announced for its section, as a file load would be.
TEST_F(ReceiversTest, AChangeOfTheModelIsShownWithoutAnEdit) {
  Start("");
  frmMain->ClearModified();
  model::Configuration& config = frmMain->Config();
  // Both radios can be off at once; the window shows that instead of choosing one.
  config.hardware.rdbAutomaticTx = false;  // neither port mode, as a file may say
  config.hardware.rdbManualTx = false;
  config.hardware.RxEnabled = false;
  config.hardware.cboManualRx = "COM7";
  config.hardware.chkRxPin2Used = true;
  config.Changed(model::Section::Hardware);
  EXPECT_FALSE(frmHardware->rdbAutomaticTx->isChecked());
  EXPECT_FALSE(frmHardware->rdbManualTx->isChecked());
  EXPECT_FALSE(frmHardware->chkRx->isChecked());
  EXPECT_EQ(FromQ(frmHardware->cboManualRx->currentText()), "COM7");
  EXPECT_EQ(frmHardware->ExternalLabel(), "Trg");
  EXPECT_EQ(FromQ(frmRun->lblRecepteur1->text()), "Trg");
  // Showing the model must not count as an edit.
  EXPECT_FALSE(frmMain->Modified);
  // The pair still acts as one once the user picks a mode.
  frmHardware->rdbManualTx->click();
  frmHardware->rdbAutomaticTx->click();
  EXPECT_TRUE(config.hardware.rdbAutomaticTx);
  EXPECT_FALSE(config.hardware.rdbManualTx);
  EXPECT_FALSE(frmHardware->rdbManualTx->isChecked());

  // A section of another window leaves this one as it is.
  frmHardware->chkAcqFilter->setChecked(true);
  config.hardware.chkAcqFilter = false;
  // Only the named section refreshes this window, so the box keeps its checked state although the
  // model now says false.
  config.Changed(model::Section::Run);
  EXPECT_TRUE(frmHardware->chkAcqFilter->isChecked());
}

}  // namespace
