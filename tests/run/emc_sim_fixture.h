// The EMC and TSTLF runs against the box simulator, and the simulated test controller on a
// third port: the configuration, the phases and the manual phase clock of the tests.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QToolButton>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/box_fixture.h"
#include "common/telegram_chips.h"
#include "controller.h"
#include "frames/tfrm_rf_conf.h"
#include "run/core/emc_cycle.h"
#include "run/tfrm_run.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"

inline constexpr int k433 = 200;        // the receiver-type reading of RF 433.92MHz
inline constexpr int kChipSamples = 5;  // 9600 bauds

class EMCSimTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    box_->Tx().SetChannelLevel(0, 0);
    box_->Tx().SetChannelLevel(1, k433);
    box_->Tx().SetChannelLevel(2, 0);
    box_->Tx().SetChannelLevel(3, 0);
  }
  void TearDown() override {
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    BoxProgramTest::TearDown();
  }
  // One description, Tpms, with the pressure P (8 bits, 0.1 bar) on the 433.92 MHz receiver.
  void Configure(bool tstlf) {
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram("+REC0302");
    toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Tpms\xAC"
                                                 "Preamble:AAAh\xAC"
                                                 "Baudrate:9600\xAC"
                                                 "Coding:0\xAC"
                                                 "Fields:P;8;0;0.1;bar;Y;;;\xAC"});
    frmRunConf->chk1->setChecked(true);
    frmRunConf->cbo1->setCurrentText(QStringLiteral("RF 433.92MHz"));
    frmRunConf->SetModulation(1, "FSK");
    toolkit::SetListItems(frmRunConf->lstFrames1, {"Tpms"});
    (tstlf ? frmRunConf->rdbLFTSTLF : frmRunConf->rdbLFEMC)->setChecked(true);
    frmRunConf->rdbEMCCom->setChecked(false);
    frmRunConf->rdbTSTLFCom->setChecked(false);
    frmRunConf->chkRecalibration->setChecked(false);
    frmRunConf->cboDisplayedDigits->setCurrentText(QStringLiteral("1"));  // P = 1.5
    frmRun->Session().RunClock = [this] { return now_; };
  }
  // Phase i (0..3) on its controls, and its RF side in its record: no LF emission, 1 s then
  // 0.5 s of silence, P within 0.1 of 1.0 until a calibration learns better, its value sent.
  void SetPhase(int i, const char* caption, int rfMode, int nbFrames = 1, bool enabled = true,
                const char* fields = "P;Tol.;1.0;0.1;Y") {
    TfrmRunConf* r = frmRunConf;
    QCheckBox* checks[] = {r->chkLFPhase1, r->chkLFPhase2, r->chkLFPhase3, r->chkLFPhase4};
    QLineEdit* captions[] = {r->txtPhase1, r->txtPhase2, r->txtPhase3, r->txtPhase4};
    QComboBox* frames[] = {r->cboLFPhase1, r->cboLFPhase2, r->cboLFPhase3, r->cboLFPhase4};
    QLineEdit* durations[] = {r->txtDurationPhase1, r->txtDurationPhase2, r->txtDurationPhase3,
                              r->txtDurationPhase4};
    QLineEdit* silences[] = {r->txtSilentPhase1, r->txtSilentPhase2, r->txtSilentPhase3,
                             r->txtSilentPhase4};
    QLineEdit* interframes[] = {r->txtInterframePhase1, r->txtInterframePhase2,
                                r->txtInterframePhase3, r->txtInterframePhase4};
    QRadioButton* radios[4][3] = {{r->rdbPhase1_X, r->rdbPhase1_N, r->rdbPhase1_Y},
                                  {r->rdbPhase2_X, r->rdbPhase2_N, r->rdbPhase2_Y},
                                  {r->rdbPhase3_X, r->rdbPhase3_N, r->rdbPhase3_Y},
                                  {r->rdbPhase4_X, r->rdbPhase4_N, r->rdbPhase4_Y}};
    checks[i]->setChecked(enabled);
    captions[i]->setText(QString::fromLatin1(caption));
    frames[i]->setCurrentText(QStringLiteral("(No emission)"));
    durations[i]->setText(QStringLiteral("1"));
    silences[i]->setText(QStringLiteral("0.5"));
    interframes[i]->setText(QStringLiteral("10"));
    radios[i][rfMode - 1]->setChecked(true);
    TEMCPhase& p = r->EMCPhases[static_cast<std::size_t>(i)];
    p.RFFrameName = "Tpms";
    p.NbFrames = nbFrames;
    p.FieldsText = fields;
  }
  // The TSTLF measure without LF emission, 1 s then 0.5 s of silence, checking Tpms's P.
  void SetTSTLFMeasure(const char* fields) {
    frmRunConf->cboTSTLF->setCurrentText(QStringLiteral("(No emission)"));
    frmRunConf->txtDurationTSTLF->setText(QStringLiteral("1"));
    frmRunConf->txtSilentTSTLF->setText(QStringLiteral("0.5"));
    frmRunConf->txtInterframeTSTLF->setText(QStringLiteral("10"));
    frmRunConf->TSTLFPhases[0].RFFrameName = "Tpms";
    frmRunConf->TSTLFPhases[0].FieldsText = fields;
  }
  // Pressure telegrams in tenths of a bar, each counted before the call returns.
  void SendPressures(std::initializer_list<int> tenths) {
    const int expected = frmRun->lstFull->count() + static_cast<int>(tenths.size());
    for (int t : tenths) {
      box_->Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(t)), kChipSamples, 300);
    }
    ASSERT_TRUE(PumpUntil([expected, this] { return frmRun->lstFull->count() >= expected; }));
  }
  bool PumpToState(int state) {
    return PumpUntil([state, this] {
             return frmRun->Session().iStateLF == state || !frmRun->Session().Running;
           }) &&
           frmRun->Session().iStateLF == state;
  }
  // The phase clock moves on past the phase's emission, then past its silence.
  void EndPhase() {
    const int state = frmRun->Session().iStateLF;
    now_ += 1000;
    ASSERT_TRUE(PumpUntil(
        [this] { return frmRun->Session().Cycle->EmissionOver || !frmRun->Session().Running; }));
    now_ += 500;
    ASSERT_TRUE(PumpUntil([state, this] {
      return frmRun->Session().iStateLF != state || !frmRun->Session().Running;
    }));
  }
  std::vector<std::string> Results() const { return toolkit::ListItems(frmRun->lstEXTDatas); }

  std::int64_t now_ = 5'000'000;
};

// The same runs driven by the simulated test controller on a third port.
class EMCControllerTest : public EMCSimTest {
 protected:
  static constexpr int kCom = 40;
  void SetUp() override {
    EMCSimTest::SetUp();
    controller_ = std::make_unique<boxsim::TestController>(box_->PortFolder(), kCom);
  }
  void TearDown() override {
    EMCSimTest::TearDown();
    controller_.reset();
  }
  void UseController(bool tstlf) {
    Configure(tstlf);
    (tstlf ? frmRunConf->rdbTSTLFCom : frmRunConf->rdbEMCCom)->setChecked(true);
    (tstlf ? frmRunConf->txtTSTLFPort : frmRunConf->txtEMCPort)->setText(QString::number(kCom));
    (tstlf ? frmRunConf->chkTSTLFOutFields : frmRunConf->chkEMCOutFields)->setChecked(true);
    frmRunConf->chkCalibration->setChecked(false);
    frmRunConf->Controller.RFPollCount =
        100;  // a silent controller is given up after about a second
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (const auto& l : controller_->Received()) out.push_back(l.text);
    return out;
  }
  // Pumps the program until the controller's last line received is INIT:OK.
  bool WaitInitOk() {
    return PumpUntil([&] {
      const auto r = Received();
      return !r.empty() && r.back() == "INIT:OK";
    });
  }
  // Pumps the program until the controller has received n lines.
  bool WaitLines(std::size_t n) {
    return PumpUntil([&] { return controller_->Received().size() >= n; });
  }

  std::unique_ptr<boxsim::TestController> controller_;
};
