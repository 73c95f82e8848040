// The run configuration window: every option of a run (LF mode and its parameters, the receiver
// channels and their RF descriptions, the ID filter, display and file options, alerts, EMC and
// TSTLF settings) and the RUNCONF section that keeps them.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/observation.h"
#include "runconf/controller/controller_run.h"
#include "runconf/controller/test_controller.h"
#include "runconf/core/emc_phase.h"
#include "toolkit/form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QWidget;
struct RunConfValues;
struct RFDescriptions;
struct TCYCLIC;
namespace platform {
class SerialPort;
}
namespace runconf {
class TDropDownComboBox;
class TShape;
}  // namespace runconf
namespace toolkit {
class IniFile;
}
namespace model {
class Configuration;
struct RunConfSettings;
}  // namespace model
class TfrmEMCConf;
class TLFFrameTable;
namespace boardlink {
class Boards;
}

class TfrmRunConf : public toolkit::TForm {
 public:
  using TEMCPhase = ::TEMCPhase;
  using TTSTLFPhase = ::TTSTLFPhase;

  // The boards open the test controller's port; the LF frame table is the one the check
  // compiles the cyclic list from; the EMC dialog edits a phase's RF side.
  TfrmRunConf(model::Configuration& config, boardlink::Boards& boards,
              const TLFFrameTable& lfFrames, TfrmEMCConf& emcConf);
  ~TfrmRunConf() override;

  void InitForm();
  // The check before a run, of the descriptions the run compiled: fills the run's cyclic list
  // and its run-time values (list lines, meter scale, LSE offset); one log line on a fault.
  bool ValidateRunConfiguration(const RFDescriptions& compiled, TCYCLIC& cyclic,
                                RunConfValues& values);
  // Section RUNCONF: mode 1 write, 2 read, 3 reset.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  // The settings the window shows; every edit is in them at once.
  const model::RunConfSettings& Settings() const;
  // The interframe of the cyclic modes is the administrator's to change.
  void SetInterFrameEditable(bool editable);
  // The controls of receiver channel 0..3; false (logged) for any other channel, the references
  // left as they were.
  bool ReceiverControls(int channel, QCheckBox*& enable, QComboBox*& type, QListWidget*& frames,
                        QToolButton*& modulation);
  // The modulation button of channel 1..4: caption text, shown only with a caption, blue for
  // "FSK", green otherwise.
  void SetModulation(int channel, const std::string& text);

  // Handlers.
  void ModificationConfiguration();
  void txtAlertChange();
  void chkAlertChange();
  void chkNoFilesChange();
  void rdbLFManualClick();
  void rdbLFScriptClick();
  void rdbLFBrodcastClick();
  void rdbLFIndividualClick();
  void rdbLFEMCClick();
  void rdbLFTSTLFClick();
  void chkClick(int channel);
  void cboChange(int channel);
  void butAskFskXClick(int channel);
  void butAddClick(int channel);
  void lstDescriptionsClick();
  void butCloseClick();
  void FormKeyPress(int key);
  void butDelClick(int channel);
  void butBasClick(int channel);
  void butHautClick(int channel);
  void cboBrodDropDown();
  void cboIndDropDown();
  void cboLFPhaseDropDown();
  void SaisieChiffres(QChar& key);
  void txtIDKeyPress(QChar& key);
  void mnuPasteIDClick();
  void mnuCopyIDsClick();
  void butGetIDClick();
  void butOKClick();
  void butCancelClick();
  void chkLFPhase1Click();
  void chkLFPhase2Click();
  void chkLFPhase3Click();
  void chkLFPhase4Click();
  void chkAlertActiveClick();
  void butAlertFile1Click();
  void butAlertFile2Click();
  void panOptionsOutResize();
  void scbRunConfOptionsScroll(int position);
  // The RF side of an EMC phase 1..4 and of the TSTLF measurement, edited with frmEMCConf.
  void butConfPhasexClick(int phase);
  void butTSTLFconfigureClick();
  // The test-controller port tests: open and close, nothing sent.
  void butEMCTestClick();
  void butTSTLFTestClick();

  // Run start and stop in EMC and TSTLF mode, as TestRun does them (its records hold what the
  // preparations give).
  bool PrepareEMCPhases();
  bool PrepareTSTLF();
  bool StartControllerRun(int mode);
  void StopControllerRun(int mode);

  // The first count IDs the run window received, joined by ", "; empty without the run window.
  std::string ReceivedIDList(int count) const;

  // Installed by the main window: the ID that the run window's "Copy ID" kept, and the run
  // window's first count IDs received.
  std::function<std::string()> CopiedIDs;
  std::function<std::string(int count)> ReceivedIDs;

  bool Loading = false;
  // The channel list the open description chooser adds to; nullptr when it is closed.
  QListWidget* DescriptionTarget = nullptr;

  // The phase records of the model: the RF side that the configuration keeps.
  std::array<TEMCPhase, 4>& EMCPhases;
  std::array<TTSTLFPhase, 4>& TSTLFPhases;
  // The test controller that the Test buttons and an EMC or TSTLF run under RS232 control use.
  TestController Controller;
  // An EMC or TSTLF run's phases and controller port, which the run uses too.
  ControllerRun TestRun;

  QTabWidget* PageControl;
  QWidget* tabLFParameters;
  QWidget* tabRFParameters;
  QWidget* TabSheet1;

  // LF parameters.
  QRadioButton* rdbLFManual;
  QRadioButton* rdbLFScript;
  QRadioButton* rdbLFBrodcast;
  QRadioButton* rdbLFIndividual;
  QRadioButton* rdbLFEMC;
  QRadioButton* rdbLFTSTLF;
  QFrame* panParamCyclic;
  QFrame* panBroadcast;
  QFrame* panIndividual;
  QFrame* panLF;
  runconf::TShape* shaBroadcast;
  runconf::TShape* shaIndividual;
  runconf::TDropDownComboBox* cboBrodcast;
  runconf::TDropDownComboBox* cboIndividual;
  QLineEdit* txtON;
  QLineEdit* txtOFF;
  QComboBox* cboInterFrame;

  // EMC, phases 1 to 4.
  QFrame* panEMC;
  QCheckBox* chkLFPhase1;
  QCheckBox* chkLFPhase2;
  QCheckBox* chkLFPhase3;
  QCheckBox* chkLFPhase4;
  runconf::TShape* shaPhase1;
  runconf::TShape* shaPhase2;
  runconf::TShape* shaPhase4;
  QLineEdit* txtPhase1;
  QLineEdit* txtPhase2;
  QLineEdit* txtPhase3;
  QLineEdit* txtPhase4;
  runconf::TDropDownComboBox* cboLFPhase1;
  runconf::TDropDownComboBox* cboLFPhase2;
  runconf::TDropDownComboBox* cboLFPhase3;
  runconf::TDropDownComboBox* cboLFPhase4;
  QLineEdit* txtInterframePhase1;
  QLineEdit* txtInterframePhase2;
  QLineEdit* txtInterframePhase3;
  QLineEdit* txtInterframePhase4;
  QLineEdit* txtDurationPhase1;
  QLineEdit* txtDurationPhase2;
  QLineEdit* txtDurationPhase3;
  QLineEdit* txtDurationPhase4;
  QLineEdit* txtSilentPhase1;
  QLineEdit* txtSilentPhase2;
  QLineEdit* txtSilentPhase3;
  QLineEdit* txtSilentPhase4;
  // The RF test of each phase: "No test", "Presence", "Absence".
  QRadioButton* rdbPhase1_X;
  QRadioButton* rdbPhase1_Y;
  QRadioButton* rdbPhase1_N;
  QRadioButton* rdbPhase2_X;
  QRadioButton* rdbPhase2_Y;
  QRadioButton* rdbPhase2_N;
  QRadioButton* rdbPhase3_X;
  QRadioButton* rdbPhase3_Y;
  QRadioButton* rdbPhase3_N;
  QRadioButton* rdbPhase4_X;
  QRadioButton* rdbPhase4_Y;
  QRadioButton* rdbPhase4_N;
  QPushButton* butConfPhase1;
  QPushButton* butConfPhase2;
  QCheckBox* chkCalibration;
  QCheckBox* chkRecalibration;
  QLineEdit* txtRecalibration;
  QRadioButton* rdbPhaseOutput;
  QRadioButton* rdbCycleOutput;
  QLineEdit* txtEMCPort;
  QComboBox* cboEMCBaudrate;
  QPushButton* butEMCTest;
  QCheckBox* rdbEMCCom;
  QCheckBox* chkEMCOutFields;

  // TSTLF.
  QFrame* panTSTLF;
  runconf::TDropDownComboBox* cboTSTLF;
  QLineEdit* txtInterframeTSTLF;
  QLineEdit* txtDurationTSTLF;
  QLineEdit* txtSilentTSTLF;
  QPushButton* butTSTLFconfigure;
  QLineEdit* txtTSTLFPort;
  QComboBox* cboTSTLFBaudrate;
  QPushButton* butTSTLFTest;
  QCheckBox* rdbTSTLFCom;
  QCheckBox* chkTSTLFOutFields;

  // Rx parameters, channels 1 to 4.
  QCheckBox* chk1;
  QCheckBox* chk2;
  QCheckBox* chk3;
  QCheckBox* chk4;
  QComboBox* cbo1;
  QComboBox* cbo2;
  QComboBox* cbo3;
  QComboBox* cbo4;
  QToolButton* butAskFsk1;
  QToolButton* butAskFsk2;
  QToolButton* butAskFsk3;
  QToolButton* butAskFsk4;
  QListWidget* lstFrames1;
  QListWidget* lstFrames2;
  QListWidget* lstFrames3;
  QListWidget* lstFrames4;
  QToolButton* butAdd2;
  QToolButton* butAdd3;
  QToolButton* butDel3;
  QToolButton* butBas3;
  QToolButton* butHaut3;
  QFrame* panListeDescriptions;
  QListWidget* lstDescriptions;
  QToolButton* butClose;

  // ID filter.
  QRadioButton* rdbIDAll;
  QRadioButton* rdbIDManual;
  QLineEdit* txtID;
  QAction* mnuPasteID;
  QAction* mnuCopyIDs;
  QLineEdit* txtCopyID;
  QPushButton* butGetID;
  runconf::TShape* shaGetID;
  QFrame* panGetID;
  QComboBox* cboFirst;
  QPushButton* butOK;
  QPushButton* butCancel;
  QCheckBox* chkUncompleted;
  QCheckBox* chkReject;

  // Options.
  QWidget* panOptionsOut;
  QWidget* panOptionsIn;
  QScrollBar* scbRunConfOptions;
  QComboBox* cboNFull;
  QComboBox* cboNDatas;
  QComboBox* cboMaxID;
  QCheckBox* chkColoration;
  QComboBox* cboDisplayedDigits;
  QLineEdit* txtMeterMax;
  QCheckBox* chkNoFiles;
  QLineEdit* txtCSVLines;
  QGroupBox* grbLSE;

  // Alert: the warning (1) and the alert (2).
  QCheckBox* chkAlertActive;
  QLabel* imgAlertActiveON;
  QLabel* imgAlertActiveOFF;
  QLineEdit* txtAlertField1;
  QLineEdit* txtAlertField2;
  QRadioButton* chkAlertInf1;
  QRadioButton* chkAlertSup1;
  QLineEdit* txtAlertThreshold1;
  QRadioButton* chkAlertFix1;
  QRadioButton* chkAlertBlink1_500;
  QRadioButton* chkAlertBlink1_2000;
  QRadioButton* chkAlertWaveNo1;
  QRadioButton* chkAlertWaveYes1;
  QLineEdit* txtAlertWave1;
  QRadioButton* chkAlertInf2;
  QRadioButton* chkAlertSup2;
  QRadioButton* chkAlertFix2;
  QRadioButton* chkAlertBlink2_1000;
  QRadioButton* chkAlertBlink2_2000;
  QRadioButton* chkAlertWaveNo2;
  QRadioButton* chkAlertWaveYes2;
  QLineEdit* txtAlertWave2;
  QPushButton* butAlertFile2;
  QCheckBox* chkTimeOut;
  QLineEdit* txtTimeOut;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLFTab();
  void BuildEMCPanel(QWidget* parent);
  void BuildTSTLFPanel(QWidget* parent);
  void BuildRxTab();
  void BuildIDTab();
  void BuildOptionsTab();
  void BuildAlertTab();
  void Connect();
  void ShowModePanels(int mode);
  void PhaseMarker(int phase);
  void AlertWaveFile(QLineEdit* target);
  void ReadDescriptionLists(const toolkit::IniFile& ini);

  // The controls of one receiver channel and of one EMC phase, in the order 1 to 4.
  struct Channel {
    QCheckBox* chk;
    QComboBox* cbo;
    QToolButton* butAskFsk;
    QListWidget* lstFrames;
  };
  struct Phase {
    QCheckBox* chkLFPhase;
    runconf::TShape* shaPhase;
    QLineEdit* txtPhase;
    runconf::TDropDownComboBox* cboLFPhase;
    QLineEdit* txtInterframePhase;
    QLineEdit* txtDurationPhase;
    QLineEdit* txtSilentPhase;
    QRadioButton* rdbPhase_X;
    QRadioButton* rdbPhase_Y;
    QRadioButton* rdbPhase_N;
    QPushButton* butConfPhase;
  };
  std::array<Channel, 4> channels_{};
  std::array<Phase, 4> phases_{};
  bool ControllerTest(QComboBox* baud, QLineEdit* port);
  void EditRFSide(int phase);
  // Every radio group of the window; exclusive except while a configuration is set.
  std::vector<QButtonGroup*> groups_;

  // Controls nothing outside the window uses.
  QWidget* tabIDFilter;
  QWidget* tabAlert;
  runconf::TShape* shaPhase3;
  QPushButton* butConfPhase3;
  QPushButton* butConfPhase4;
  QToolButton* butAdd1;
  QToolButton* butAdd4;
  QToolButton* butDel1;
  QToolButton* butDel2;
  QToolButton* butDel4;
  QToolButton* butBas1;
  QToolButton* butBas2;
  QToolButton* butBas4;
  QToolButton* butHaut1;
  QToolButton* butHaut2;
  QToolButton* butHaut4;
  QMenu* popCollerID;
  QLineEdit* txtMeterMin;
  QCheckBox* chkLSEOffset;
  QLineEdit* txtLSEOffset;
  QRadioButton* chkAlertBlink1_1000;
  QPushButton* butAlertFile1;
  QLineEdit* txtAlertThreshold2;
  QRadioButton* chkAlertBlink2_500;

  model::Configuration& config_;
  const TLFFrameTable& lfFrames_;
  TfrmEMCConf& emcConf_;
  model::Observation observer_;
  // Each control's showing of its field; an edit is not written back while the model is shown.
  void Bind();
  void ShowSettings();
  std::vector<std::function<void()>> shows_;
  bool showing_ = false;
};
