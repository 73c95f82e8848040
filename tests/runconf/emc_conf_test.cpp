// The EMC / TSTLF RF dialogs, the phase preparation of the run configuration window and its
// test-controller link against the simulated controller.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/tfrm_main.h"
#include "common/hang_limit.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "controller.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "platform/serial_port.h"
#include "run/tfrm_run.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_emc_parameter.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using namespace std::chrono_literals;
using toolkit::FromQ;
using toolkit::ToQ;

constexpr int kControllerCom = 12;
constexpr int kEMC = 4;
constexpr int kTSTLF = 5;

const std::string kAlphaDefaults =
    JoinText({"A;None;;;", "B;None;;;", "CKSGood;None;;"}, kFieldListSep);

// Also emits activated, because setCurrentIndex alone never emits that user-only signal, so
// handlers tied to activated run as they would for a real choice; the ASSERT returns only from
// this helper.
void Pick(QComboBox* c, const char* text) {
  const int i = c->findText(ToQ(text));
  ASSERT_GE(i, 0) << text;
  c->setCurrentIndex(i);
  emit c->activated(i);
}

// Texts of the list's rows, top to bottom.
std::vector<std::string> Items(const QListWidget* l) {
  return toolkit::ListItems(l);
}

// Fixture holding the run configuration window (f), the EMC / TSTLF RF dialog (d) and the field
// parameter dialog (p), with two RF descriptions in the RF frame list: Alpha has fields A and B
// and its checksum check on, Beta has field X.
class EMCConfTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    f = frmRunConf;
    d = frmEMCConf;
    p = frmEMCParameter;
    // Alpha: two fields and its checksum check on; Beta: one field.
    toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Alpha\xAC"
                                                 "Fields:A;0;4;1;0\x86"
                                                 "B;4;4;1;0\xAC"
                                                 "CKS:1\xAC",
                                                 "Name:Beta\xAC"
                                                 "Fields:X;0;8\xAC"
                                                 "CKS:0\xAC"});
    // Cleared last, so each test sees only what its own steps set.
    frmMain->Modified = false;
  }
  // Plays the user of the two dialogs: the EMC dialog is shown (its show handler runs), then
  // the given steps run; each dialog's result is what its buttons left.
  void PlayDialog(std::function<void()> emcSteps, std::function<void()> parameterSteps = {}) {
    // Both dialogs go through this handler. The parameter dialog is opened from within the EMC
    // steps (Modify), so the handler re-enters for p while d is still shown. A dialog that no
    // button closed keeps mrNone and is reported as mrCancel, like a closed window.
    prompts_.modalHandler = [this, emcSteps, parameterSteps](toolkit::TForm* form) {
      form->ModalResult = toolkit::mrNone;
      form->show();
      if (form == d) emcSteps();
      if (form == p && parameterSteps) parameterSteps();
      // Hiding runs the dialog's hide handling; the release of FieldLists checked after a save
      // depends on it.
      if (form->isVisible()) form->hide();
      return form->ModalResult == toolkit::mrNone ? int(toolkit::mrCancel) : form->ModalResult;
    };
  }

  // Pointers to forms the program owns; the fixture never frees them.
  TfrmRunConf* f = nullptr;
  TfrmEMCConf* d = nullptr;
  TfrmEMCParameter* p = nullptr;
};

TEST_F(EMCConfTest, PhaseDialogShowsTheSavedSideAndSavesTheEditedOne) {
  // Index 1 is phase 2, the phase that butConfPhase2 opens.
  TfrmRunConf::TEMCPhase& phase = f->EMCPhases[1];
  // Lower case on purpose: the dialog still selects Alpha, and a save writes the description's own
  // spelling "Alpha" back.
  phase.RFFrameName = "alpha";
  phase.NbFrames = 7;
  // A differs from its default, so the checks can tell saved expectations from defaults.
  phase.FieldsText = JoinText({"A;Tol.;2.5;0.1;Y", "B;None;;;", "CKSGood;None;;"}, kFieldListSep);
  f->txtPhase2->setText(QStringLiteral("Heat"));
  f->cboLFPhase2->setEditText(QStringLiteral("(No emission)"));

  PlayDialog(
      [this] {
        EXPECT_EQ(d->Caption(), "EMC : RF Configuration");
        EXPECT_TRUE(d->panPhase->isVisible());
        EXPECT_TRUE(d->panNbFrames->isVisible());
        EXPECT_EQ(FromQ(d->lblPhase->text()), "Heat");
        EXPECT_EQ(FromQ(d->lblLF->text()), "(No emission)");
        EXPECT_EQ(FromQ(d->cboRFFrame->currentText()), "Alpha");
        EXPECT_EQ(FromQ(d->cboNbFrames->currentText()), "7");
        EXPECT_EQ(Items(d->lstFields),
                  (std::vector<std::string>{"A;Tol.;2.5;0.1;Y", "B;None;;;", "CKSGood;None;;"}));
        // Columns splits a row at ';' into the five columns shown.
        EXPECT_EQ(d->lstFields->Columns(0),
                  (std::vector<std::string>{"A", "Tol.", "2.5", "0.1", "Y"}));
        // Another description and back: the defaults, not the saved expectations.
        Pick(d->cboRFFrame, "Beta");
        EXPECT_EQ(Items(d->lstFields), std::vector<std::string>{"X;None;;;"});
        Pick(d->cboRFFrame, "Alpha");
        EXPECT_EQ(JoinText(Items(d->lstFields), kFieldListSep), kAlphaDefaults);
        // An edit with the field dialog is kept for this description while the dialog is shown.
        d->lstFields->setCurrentRow(1);
        d->butModifier->click();
        Pick(d->cboRFFrame, "Beta");
        Pick(d->cboRFFrame, "Alpha");
        EXPECT_EQ(Items(d->lstFields)[1], "B;List;*;;Y");
        d->cboNbFrames->setEditText(QStringLiteral("12"));
        // Alpha was picked again after the saved list was shown, so A is saved as its default
        // None, while B keeps the edit.
        d->butSave->click();
      },
      [this] {
        EXPECT_EQ(FromQ(p->txtName->text()), "B");
        EXPECT_EQ(FromQ(p->cboMode->currentText()), "None");
        // A default element has an empty fifth column, which the dialog shows as N.
        EXPECT_EQ(FromQ(p->txtSent->text()), "N");
        Pick(p->cboMode, "List");
        EXPECT_EQ(FromQ(p->txtValues->text()), "*");
        // Save is refused, silently, until Sent is Y or N.
        p->txtSent->setText(QStringLiteral("y"));
        p->butSave->click();
        EXPECT_TRUE(p->isVisible());
        p->txtSent->setText(QStringLiteral("Y"));
        p->butSave->click();
      });
  // Returns only after the handler has played both dialogs.
  f->butConfPhase2->click();

  EXPECT_EQ(phase.RFFrameName, "Alpha");
  EXPECT_EQ(phase.NbFrames, 12);
  EXPECT_EQ(phase.FieldsText,
            JoinText({"A;None;;;", "B;List;*;;Y", "CKSGood;None;;"}, kFieldListSep));
  EXPECT_TRUE(frmMain->Modified);
  // FieldLists holds the per-description edits made while the dialog is shown, and is emptied when
  // the dialog hides.
  EXPECT_TRUE(d->FieldLists.empty());  // released when hidden
}

TEST_F(EMCConfTest, ARefusedFrameCountSaysWhyAndChangesNothing) {
  TfrmRunConf::TEMCPhase& phase = f->EMCPhases[0];
  phase.RFFrameName = "Alpha";
  phase.NbFrames = 3;
  phase.FieldsText = kAlphaDefaults;
  PlayDialog([this] {
    Pick(d->cboRFFrame, "Beta");
    d->cboNbFrames->setEditText(QStringLiteral("4x"));
    d->butSave->click();
    // The refusal keeps the dialog open and records its message, so Cancel is still needed to
    // close it.
    EXPECT_TRUE(d->isVisible());
    // Cancel writes nothing back, even though Beta was picked.
    d->butCancel->click();
  });
  f->butConfPhase1->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"Nb received Frames : '4x' is not an integer."});
  EXPECT_EQ(phase.RFFrameName, "Alpha");
  EXPECT_EQ(phase.NbFrames, 3);
  EXPECT_EQ(phase.FieldsText, kAlphaDefaults);
  EXPECT_FALSE(frmMain->Modified);
}

// Cases share one fixture and run in order, so the first case's reset carries into the later ones;
// each later case sets the phase 1 values it needs.
TEST_F(EMCConfTest, DialogEdgeCases) {
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> inDialog;
    std::function<void()> after;
  } cases[] = {
      {"after a new configuration the frame count is the reset 0",
       [this] { f->ConfigurationIni(nullptr, 3); },
       [this] { EXPECT_EQ(FromQ(d->cboNbFrames->currentText()), "0"); }, [] {}},
      {"a deleted RF frame shows nothing, a choice shows its defaults",
       [this] {
         // No RF description has this name, so the combo shows nothing and the saved expectations
         // are not shown either.
         f->EMCPhases[0].RFFrameName = "Gone";
         f->EMCPhases[0].FieldsText = "Old;Tol.;1;1;Y";
       },
       [this] {
         EXPECT_EQ(FromQ(d->cboRFFrame->currentText()), "");
         EXPECT_TRUE(Items(d->lstFields).empty());
         Pick(d->cboRFFrame, "Alpha");
         EXPECT_EQ(JoinText(Items(d->lstFields), kFieldListSep), kAlphaDefaults);
       },
       [] {}},
      {"cancel changes nothing",
       [this] {
         f->EMCPhases[0].RFFrameName = "Beta";
         f->EMCPhases[0].NbFrames = 5;
         f->EMCPhases[0].FieldsText = "X;None;;;";
       },
       [this] {
         Pick(d->cboRFFrame, "Alpha");
         d->cboNbFrames->setEditText(QStringLiteral("9"));
         d->butCancel->click();
       },
       [this] {
         EXPECT_EQ(f->EMCPhases[0].RFFrameName, "Beta");
         EXPECT_EQ(f->EMCPhases[0].NbFrames, 5);
         EXPECT_EQ(f->EMCPhases[0].FieldsText, "X;None;;;");
         EXPECT_FALSE(frmMain->Modified);
       }},
      {"no selected field: Modify does nothing", [] {},
       [this] {
         // Both calls together leave no current row, which Modify needs before it opens p.
         d->lstFields->clearSelection();
         d->lstFields->setCurrentRow(-1);
         d->butModifier->click();
         EXPECT_FALSE(p->isVisible());
       },
       [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmMain->Modified = false;
    c.before();
    PlayDialog(c.inDialog);
    f->butConfPhase1->click();
    c.after();
  }
}

// The same form d serves TSTLF, with the phase and frame count panels hidden.
TEST_F(EMCConfTest, TSTLFDialogHasNoPhaseAndNoFrameCount) {
  f->TSTLFPhases[0].RFFrameName = "Beta";
  f->TSTLFPhases[0].FieldsText = "X;None;;;";
  PlayDialog([this] {
    EXPECT_EQ(d->Caption(), "TSTLF : RF Configuration");
    EXPECT_FALSE(d->panPhase->isVisible());
    EXPECT_FALSE(d->panNbFrames->isVisible());
    // The count is not looked at in this mode.
    d->cboNbFrames->setEditText(QStringLiteral("junk"));
    Pick(d->cboRFFrame, "Alpha");
    d->butSave->click();
  });
  f->butTSTLFconfigure->click();
  EXPECT_EQ(f->TSTLFPhases[0].RFFrameName, "Alpha");
  // Picking Alpha replaced Beta's saved list with Alpha's defaults.
  EXPECT_EQ(f->TSTLFPhases[0].FieldsText, kAlphaDefaults);
  EXPECT_TRUE(frmMain->Modified);
}

TEST_F(EMCConfTest, PreparationTakesThePhasesFromTheWindow) {
  // Wake is index 0 and Burst index 1. "burst" below matches Burst regardless of case.
  toolkit::SetListItems(frmLFConf->lstFrames, {"Name:Wake\xAC", "Name:Burst\xAC"});
  f->chkLFPhase1->setChecked(true);
  f->cboLFPhase1->setEditText(QStringLiteral("burst"));
  f->txtDurationPhase1->setText(QStringLiteral("4"));
  f->txtInterframePhase1->setText(QStringLiteral("25"));
  // 0.35 s becomes 3 tenths: 0.35 × 10 = 3.5, cut down to 3.
  f->txtSilentPhase1->setText(QStringLiteral("0.35"));
  f->txtPhase1->setText(QStringLiteral("Cold"));
  f->rdbPhase1_Y->setChecked(true);
  f->EMCPhases[0].FieldsText = JoinText({"A;Tol.;2.5;0.1;Y", "B;List;*;;N"}, kFieldListSep);
  // A disabled phase keeps the expectations of the earlier preparation, whatever its text.
  f->chkLFPhase2->setChecked(true);
  f->EMCPhases[1].FieldsText = "T;Tol.;1;0.5;N";
  // The first preparation reads phase 2's Tol. element as mode 3.
  ASSERT_TRUE(f->PrepareEMCPhases());
  ASSERT_EQ(f->TestRun.EMCPhases[1].FieldMode[0], 3);
  // Disabled with unreadable text, phase 2's fields are not read again, yet its LF side still is
  // (index -1, silence 5 s → 50 tenths).
  f->chkLFPhase2->setChecked(false);
  f->EMCPhases[1].FieldsText = "junk";
  f->cboLFPhase2->setEditText(QStringLiteral("(No emission)"));
  f->txtSilentPhase2->setText(QStringLiteral("5"));

  ASSERT_TRUE(f->PrepareEMCPhases());
  // The prepared phases are copies in TestRun, and f->EMCPhases is left unprepared.
  const auto& p1 = f->TestRun.EMCPhases[0];
  EXPECT_TRUE(p1.Enabled);
  EXPECT_EQ(p1.LFFrameIndex, 1);
  EXPECT_EQ(p1.DurationS, 4);
  EXPECT_EQ(p1.InterframeMs, 25);
  EXPECT_EQ(p1.SilenceTenths, 3);
  EXPECT_EQ(p1.RFMode, 3);
  EXPECT_EQ(p1.Caption, "Cold");
  EXPECT_EQ(p1.FieldCount, 2);
  EXPECT_EQ(p1.FieldMode[0], 3);
  EXPECT_TRUE(p1.FieldSent[0]);
  EXPECT_EQ(p1.FieldMode[1], 2);
  const auto& p2 = f->TestRun.EMCPhases[1];
  EXPECT_FALSE(p2.Enabled);
  EXPECT_EQ(p2.LFFrameIndex, -1);
  EXPECT_EQ(p2.SilenceTenths, 50);
  EXPECT_EQ(p2.FieldMode[0], 3);
  // The RF side is the configuration's; the preparation writes nothing back into it.
  EXPECT_EQ(p2.FieldsText, "junk");
  EXPECT_EQ(f->EMCPhases[0].FieldCount, 0);
  EXPECT_EQ(f->EMCPhases[0].FieldMode[0], 0);

  // Wake is index 0 in the LF list set above.
  f->cboTSTLF->setEditText(QStringLiteral("Wake"));
  f->txtDurationTSTLF->setText(QStringLiteral("2"));
  f->TSTLFPhases[0].FieldsText = "C;Tol.;1;0.5;Y";
  ASSERT_TRUE(f->PrepareTSTLF());
  const auto& t = f->TestRun.TSTLFPhases[0];
  EXPECT_EQ(t.LFFrameIndex, 0);
  EXPECT_EQ(t.DurationS, 2);
  EXPECT_EQ(t.FieldMode[0], 3);
  EXPECT_EQ(t.FieldsText, "C;Tol.;1;0.5;Y");
  EXPECT_EQ(f->TSTLFPhases[0].FieldMode[0], 0);
}

TEST_F(EMCConfTest, APreparationFaultStopsTheStartWithALogLine) {
  struct Case {
    int mode;
    std::function<void()> spoil;
    const char* line;
  } cases[] = {
      {kEMC, [this] { f->txtDurationPhase3->setText(QStringLiteral("abc")); },
       "Error, EMC phase 3: the duration 'abc' is not an integer"},
      {kEMC,
       [this] {
         // Enabled so that its fields are read; a disabled phase's text would be skipped.
         f->chkLFPhase4->setChecked(true);
         f->EMCPhases[3].FieldsText = "T;Tol.;x;1;N";
       },
       "Error, EMC phase 4, field 1: the expected value 'x' is not a number"},
      {kTSTLF, [this] { f->txtSilentTSTLF->setText(QStringLiteral("1,5")); },
       "Error, TSTLF: the silence '1,5' is not a number"},
  };
  f->rdbEMCCom->setChecked(true);
  f->rdbTSTLFCom->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    f->ConfigurationIni(nullptr, 3);
    // Set again after each reset, so every case runs with RS232 control on.
    f->rdbEMCCom->setChecked(true);
    f->rdbTSTLFCom->setChecked(true);
    c.spoil();
    LogClear();
    EXPECT_FALSE(f->StartControllerRun(c.mode));
    EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
    EXPECT_EQ(f->Controller.ControllerPort, nullptr);
  }
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

// The window's link against the simulated controller.
class ControllerPortTest : public EMCConfTest {
 protected:
  // Port names resolve to files in a fresh temporary folder, which the environment variable points
  // to, as the COM99 message below shows. The simulated controller serves COM12 there. RFPollCount
  // bounds how many times an RF request polls for its answer.
  void SetUp() override {
    EMCConfTest::SetUp();
    std::string pattern = std::filesystem::temp_directory_path() / "ctl-ports-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer must be writable.
    folder_ = mkdtemp(pattern.data());
    setenv("TELLAVIX_PORTS", folder_.c_str(), 1);
    controller_ = std::make_unique<boxsim::TestController>(folder_, kControllerCom);
    f->txtEMCPort->setText(QString::number(kControllerCom));
    f->txtTSTLFPort->setText(QString::number(kControllerCom));
    f->rdbEMCCom->setChecked(true);
    f->Controller.RFPollCount = 200;
  }
  // Closes a port the test left open, then stops the controller before its folder is removed.
  void TearDown() override {
    if (f->Controller.ControllerPort) f->Controller.CloseControllerPort();
    EMCConfTest::TearDown();
    controller_.reset();
    unsetenv("TELLAVIX_PORTS");
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (const auto& l : controller_->Received()) out.push_back(l.text);
    return out;
  }

  std::string folder_;
  std::unique_ptr<boxsim::TestController> controller_;
};

TEST_F(ControllerPortTest, TestButtonsOpenAndCloseThePort) {
  // The test button opens the port, reports it and closes it again, sending nothing.
  f->butEMCTest->click();
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Yes, COM Port is valid."});
  EXPECT_EQ(f->Controller.ControllerPort, nullptr);
  prompts_.Clear();
  f->txtTSTLFPort->setText(QStringLiteral("99"));
  f->butTSTLFTest->click();
  // The message names the device that COM99 maps to and the system's reason.
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"COM port can not be opened.\r\nCOM99 (" + folder_ +
                                     "/COM99): No such file or directory"});
  EXPECT_EQ(f->Controller.ControllerPort, nullptr);
  EXPECT_TRUE(Received().empty());
}

TEST_F(ControllerPortTest, RunStartOpensAndRunStopClosesThePort) {
  f->txtEMCPort->setText(QStringLiteral("99"));
  EXPECT_FALSE(f->StartControllerRun(kEMC));
  ASSERT_EQ(prompts_.MessageTexts().size(), 1u);
  EXPECT_EQ(prompts_.MessageTexts()[0].rfind("COM port can not be opened.\r\nCOM99 (", 0), 0u);
  f->txtEMCPort->setText(QString::number(kControllerCom));
  ASSERT_TRUE(f->StartControllerRun(kEMC));
  ASSERT_NE(f->Controller.ControllerPort, nullptr);
  // RunMode is set as a run would set it, so StopRun closes the link of that mode.
  frmRun->Session().Settings.RunMode = LFMode::EMC;
  frmRun->StopRun();
  EXPECT_EQ(f->Controller.ControllerPort, nullptr);

  // Without RS232 control the port stays closed.
  f->rdbTSTLFCom->setChecked(false);
  EXPECT_TRUE(f->StartControllerRun(kTSTLF));
  EXPECT_EQ(f->Controller.ControllerPort, nullptr);
  f->rdbTSTLFCom->setChecked(true);
  // Index 4 of the baud list gives 115200.
  f->cboTSTLFBaudrate->setCurrentIndex(4);
  ASSERT_TRUE(f->StartControllerRun(kTSTLF));
  ASSERT_NE(f->Controller.ControllerPort, nullptr);
  EXPECT_EQ(f->Controller.ControllerPort->Baud(), 115200);
  frmRun->Session().Settings.RunMode = LFMode::TSTLF;
  frmRun->StopRun();
  EXPECT_EQ(f->Controller.ControllerPort, nullptr);
}

TEST_F(ControllerPortTest, ConfigurationFileLineByLineThenInitOk) {
  const std::string path = Home("Bench.cfg");
  std::ofstream(path, std::ios::binary) << "[RUNCONF]\r\naFieldsPhase1=A;None;;;\r\n\r\nend\r\n";
  frmMain->ConfigurationName = path;
  // These Controller calls return false on success and true on failure.
  ASSERT_FALSE(f->Controller.OpenControllerPort(9600, kControllerCom));
  // Lines go out without their CR LF, and the empty line is sent as it is; WaitReceived waits for
  // the five lines.
  EXPECT_FALSE(f->Controller.SendConfigurationFile());
  f->Controller.SendInitOk();
  ASSERT_TRUE(controller_->WaitReceived(5, testwait::kHangLimit));
  EXPECT_EQ(Received(), (std::vector<std::string>{"[RUNCONF]", "aFieldsPhase1=A;None;;;", "", "end",
                                                  "INIT:OK"}));

  // A file that cannot be read is reported, and nothing is sent.
  frmMain->ConfigurationName = Home("Missing.cfg");
  LogClear();
  EXPECT_TRUE(f->Controller.SendConfigurationFile());
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_EQ(LogLines()[0].rfind("Error, the configuration file " + Home("Missing.cfg"), 0), 0u);

  // Nor is one far larger than any configuration (grown since it was loaded).
  std::filesystem::resize_file(path, (16u << 20) + 1);
  frmMain->ConfigurationName = path;
  LogClear();
  EXPECT_TRUE(f->Controller.SendConfigurationFile());
  EXPECT_EQ(LogLines(), std::vector<std::string>{"Error, the configuration file " + path +
                                                 " can not be sent: the file is too large "
                                                 "(16777217 bytes, at most 16777216)"});
}

TEST_F(ControllerPortTest, RFRequests) {
  ASSERT_FALSE(f->Controller.OpenControllerPort(9600, kControllerCom));
  // An answered request returns false and keeps the reply in ControllerLastReply.
  EXPECT_FALSE(f->Controller.RequestRFOff());
  EXPECT_EQ(f->Controller.ControllerLastReply, "RFOFF:OK");
  EXPECT_FALSE(f->Controller.RequestRFOn());
  EXPECT_EQ(f->Controller.ControllerLastReply, "RFON:OK");
  EXPECT_EQ(Received(), (std::vector<std::string>{"RFOFF", "RFON"}));

  // Unanswered.
  controller_->SetAnswerRF(false);
  // Without an answer the request fails after RFPollCount polls.
  EXPECT_TRUE(f->Controller.RequestRFOff());

  // A STOP that comes while the request waits is taken and dropped.
  controller_->SendLine("STOP", 100ms);
  controller_->SendLine("RFON:OK", 50ms);
  EXPECT_FALSE(f->Controller.RequestRFOn());
  EXPECT_EQ(f->Controller.ControllerLastReply, "RFON:OK");
  // The history keeps every line read, including the dropped STOP.
  EXPECT_EQ(f->Controller.ControllerHistory,
            (std::vector<std::string>{"RFOFF:OK", "RFON:OK", "STOP", "RFON:OK"}));
  EXPECT_FALSE(f->Controller.ReadControllerLine());

  // Without RS232 control nothing is written and the request never fails; with it and the
  // port closed it fails at once.
  controller_->ClearReceived();
  // With RS232 control off, requests return false without writing.
  f->rdbEMCCom->setChecked(false);
  EXPECT_FALSE(f->Controller.RequestRFOff());
  EXPECT_FALSE(f->Controller.RequestRFOn());
  f->rdbEMCCom->setChecked(true);
  f->Controller.CloseControllerPort();
  EXPECT_TRUE(f->Controller.RequestRFOff());
  EXPECT_TRUE(f->Controller.RequestRFOn());
  // Gives any stray write time to arrive before checking that nothing was received.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Received().empty());
}

TEST_F(ControllerPortTest, ARunStopEndsAWaitingRequest) {
  controller_->SetAnswerRF(false);
  // Unstopped, the request would poll for the hang limit at least.
  f->Controller.RFPollCount = testwait::kHangLimitMs / f->Controller.RFPollMs;
  ASSERT_TRUE(f->StartControllerRun(kEMC));
  frmRun->Session().Settings.RunMode = LFMode::EMC;
  // The timer can only fire if the request runs the event loop while it waits. StopRun then closes
  // the port and ends the wait early with a failure.
  QTimer::singleShot(100, [this] { frmRun->StopRun(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(f->Controller.RequestRFOff());
  EXPECT_LT(std::chrono::steady_clock::now() - start, testwait::kHangLimit);
  EXPECT_EQ(f->Controller.ControllerPort, nullptr);
}

}  // namespace
