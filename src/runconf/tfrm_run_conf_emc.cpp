// The EMC and TSTLF side of the run configuration window: the RF dialogs of the phases, their
// preparation at run start and the test-controller link.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "frames/core/item_string.h"
#include "frames/move_item.h"
#include "model/configuration.h"
#include "model/run_conf_settings.h"
#include "platform/serial_port.h"
#include "runconf/core/controller_link.h"
#include "runconf/core/emc_phase.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/file_io.h"
#include "toolkit/core/hooks.h"
#include "toolkit/list_text.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

// Trims the blanks and parses an integer, giving no value for text that is not one; the QString
// overload below converts and then does the same.
std::optional<int> IntegerText(const std::string& text) {
  const auto value = toolkit::ParseInteger(toolkit::TrimBlanks(text));
  return value ? std::optional<int>(*value) : std::nullopt;
}

std::optional<int> IntegerText(const QString& text) {
  return IntegerText(FromQ(text));
}

}  // namespace

// RF side of the phases.

void TfrmRunConf::EditRFSide(int phase) {
  // Phase 0 stands for the TSTLF measurement, whose RF side is always TSTLFPhases[0]; phases 1..4
  // are EMCPhases[phase - 1]. The two references write the accepted edit straight back into that
  // model record. Only an EMC phase fills in the phase name, LF frame and frame count for the
  // dialog.
  const bool emc = phase > 0;
  std::string& rfFrame = emc ? EMCPhases[phase - 1].RFFrameName : TSTLFPhases[0].RFFrameName;
  std::string& fields = emc ? EMCPhases[phase - 1].FieldsText : TSTLFPhases[0].FieldsText;
  TfrmEMCConf::RFSide side;
  if (emc) {
    const Phase& ph = phases_[phase - 1];
    side.Phase = FromQ(ph.txtPhase->text());
    side.LFFrame = FromQ(ph.cboLFPhase->currentText());
    side.NbFrames = std::to_string(EMCPhases[phase - 1].NbFrames);
  }
  side.RFFrame = rfFrame;
  // The record keeps its fields as one text joined with kFieldListSep; it is split here for the
  // dialog and joined again when the edit is taken.
  side.Fields = SplitText(fields, kFieldListSep);
  emcConf_.ShowRFSide(side, emc);
  // Any result but OK leaves the record as it was.
  if (toolkit::ShowModal(&emcConf_) != toolkit::mrOk) return;
  const TfrmEMCConf::RFSide edited = emcConf_.EditedRFSide();

  // Everything is checked before anything is taken, so a refused count changes nothing.
  std::optional<int> count;
  if (emc) {
    count = IntegerText(edited.NbFrames);
    if (!count) return;
  }
  rfFrame = edited.RFFrame;
  if (emc) EMCPhases[phase - 1].NbFrames = *count;
  fields = JoinText(edited.Fields, kFieldListSep);
  // Marked only after every part of the edit has been written.
  toolkit::SetModified();
}

void TfrmRunConf::butConfPhasexClick(int phase) {
  // Other values are ignored, so 0 reaches EditRFSide only through the TSTLF button.
  if (phase >= 1 && phase <= 4) EditRFSide(phase);
}

void TfrmRunConf::butTSTLFconfigureClick() {
  EditRFSide(0);
}

// Preparation.

bool TfrmRunConf::PrepareEMCPhases() {
  return TestRun.PrepareEMCPhases();
}

bool TfrmRunConf::PrepareTSTLF() {
  return TestRun.PrepareTSTLF();
}

// Test-controller link.

bool TfrmRunConf::ControllerTest(QComboBox* baud, QLineEdit* port) {
  // The result is true when the test failed. A baud rate or port that is not an integer fails
  // without touching the controller. Otherwise the port is opened and then closed in both
  // outcomes, and only success is announced here.
  const auto b = IntegerText(baud->currentText());
  const auto p = IntegerText(port->text());
  if (!b || !p) {
    toolkit::ShowMessage("COM port can not be opened.");
    return true;
  }
  const bool failed = Controller.OpenControllerPort(*b, *p);
  if (!failed) toolkit::ShowMessage("Yes, COM Port is valid.");
  Controller.CloseControllerPort();
  return failed;
}

void TfrmRunConf::butEMCTestClick() {
  // The result is not used; the messages are the only feedback.
  ControllerTest(cboEMCBaudrate, txtEMCPort);
}

void TfrmRunConf::butTSTLFTestClick() {
  ControllerTest(cboTSTLFBaudrate, txtTSTLFPort);
}

// Run start and stop.

bool TfrmRunConf::StartControllerRun(int mode) {
  return TestRun.StartControllerRun(mode);
}

void TfrmRunConf::StopControllerRun(int mode) {
  TestRun.StopControllerRun(mode);
}
