// The run window: START/STOP and the mode panels over the run session, which it shows as one
// of its observers and whose rows it lists.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"
#include "model/observation.h"
#include "run/core/run_modes.h"
#include "run/core/run_settings.h"
#include "run/core/supervision.h"
#include "runconf/core/run_conf_check.h"
#include "session/run_plugin.h"
#include "session/run_session.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QString;
class QScrollBar;
class QSlider;
class QTableWidget;
class QTabWidget;
class QTimer;
class QWidget;
class EMCCycle;
class EMCCycleHost;
class TfraGraphic;
class TfrmAlert;
class TfrmLOS;
class TfrmLOSM;
class ControllerRun;
class RunHost;
class TestController;
class TLFFrameTable;
struct TLFEMI;
struct TCYCLIC;
struct GaugeMeter;
struct TRXREC;
namespace boardlink {
class Boards;
}
namespace toolkit {
class IniFile;
class TColumnListBox;
}  // namespace toolkit
namespace model {
class Configuration;
}

class TfrmRun : public toolkit::TForm, private RunObserver {
 public:
  using TStringList = std::vector<std::string>;

  // What shows the rows of the session's pipeline: the result lists, the ID list, the
  // bargraph and the gauges.
  struct ResultsView;
  // The labels of one supervised ID; its record is SupervisedIds.Ids[k].
  struct TSupervised {
    QLabel* lblPhase = nullptr;
    QLabel* lblNB = nullptr;
    QLabel* lblNF = nullptr;
    QLabel* lblMis = nullptr;
  };

  // What it shows and works with: the run session it is the view of, the boards, the LF frame
  // table of the frames it sends, the alert window (whose icon it shows), the LSE sensor windows
  // it refreshes and the main window's services.
  TfrmRun(model::Configuration& config, boardlink::Boards& boards, TLFFrameTable& lfFrames,
          RunSession& session, TfrmAlert& alert, TfrmLOS& los, TfrmLOSM& losm, RunHost& host);
  ~TfrmRun() override;

  void InitDisplay();
  // The [RUN] section: mode 1 write, 2 read, 3 reset.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  // The RUN record's column widths and level shown again.
  void ShowRunPage();
  void FormClose();
  void ModificationConfiguration();

  void ShowManualPanel();
  void ShowScriptPanel();
  void ShowBroadcastPanel();
  void ShowIndividualPanel();
  void ShowEMCPanel();
  void ShowTSTLFPanel();
  void RaiseDebugPanel();
  // The start-up switches: "+EMUL" shows the emulation panel, "+DEBUG" the Debug button.
  void ShowEmulationPanel();
  void ShowDebugButton();
  // Fixing the authorised LF level is for an Admin.
  void AllowLevelFix(bool allowed);
  // The external channel's receiver caption, as the hardware window names it.
  void ShowExternalReceiver(const QString& name);
  // The trace panel of the peer's commands (DLLTRACES).
  bool DllTracesShown() const;
  void ShowDllTraces();
  // Adds a line to the trace panel while it is shown.
  void AddDllTrace(const std::string& line);
  // A parameter value 0..2 of the manual request, shown in the manual panel.
  void SetManualParameter(int index, const std::string& value);

  // The manual request's frame, count, interframe and duration (0 leaves it), shown in the
  // manual panel. 0 found, 1 unknown name (then only the frame list is refilled).
  int SelectManualFrame(const std::string& name, int count, int interframe, int duration);
  void UpdateGraphicColumns();

  // START/STOP: with the left Ctrl key down and Alt up it only shows the information panel.
  void StartStopRun();
  void butRunClick();
  // 0 the run is active; 1 refused or failed, and whatever it had started is stopped again.
  int StartRun();
  int ClosePortsOfStoppedStart();
  void StopRun();

  // The run engine's entry points.
  bool AttributeDescriptions();
  void CopyDescription(int slot, int index);
  void SliceSamples(int channel, int level);
  void DecodeSymbols(TRXREC& rec);
  bool DecodeFrame(TRXREC& rec, int channel);
  std::string FieldValue(TRXREC& rec, int field, int firstBit);
  std::string ComputedValue(TRXREC& rec, int k);
  bool IDInFilterList(const std::string& id) const;
  std::string TimePrefix(const TRXREC* rec) const;
  void WriteResultRow(int channel, TRXREC& rec, bool accepted);
  // A row that no description made: a plug-in's, the EMC cycle's, a script's.
  void WriteEventRow(const EventRow& row);

  // The session's LF emission (RunSession::SendLFFrame, ...).
  std::string SendLFFrame(int frameIndex, int count, int interframe);
  std::string SendLFCarrier(std::int64_t durationMs);
  int ApplyFrameParameters(int frameIndex, const std::string& value1, const std::string& value2,
                           const std::string& value3);
  int CountTxSentFrames();
  // Stops the manual sending (STOPF too).
  void StopManualFrame();
  void butSendStopClick();

  // The LF level panel.
  void ShowLFLevel();
  void SetLFLevelPercent(int percent);
  void trbPuissanceLFChange();
  void trbPuissanceLFMouseUp();
  void butLFClick(QPushButton* sender);  // butLFHaut or butLFBas
  void ApplyLFLevel();
  void AcceptLFLevel();
  void RefuseLFLevel();
  void RestoreLFLevel();
  void butFixClick();
  // The LF emission of the run modes, one state machine per mode over iStateLF.
  void tmrLFTimer();
  // The session's manual sender (RunSession::SendManualFrame).
  bool SendManualFrame();
  void butSendClick();
  void cboManualFramesChange();
  // The manual panel edited: its values are the manual request's.
  void ManualPanelEdited();
  // The manual request in the manual panel.
  void ShowManualRequest();
  // The EMC pause panel edited: its values are the pause request's.
  void PausePanelEdited();
  void butReExecStopClick();
  void butViewScriptClick();
  std::string ScriptVariableValue(const std::string& name) const;
  void BuildScriptFrameChips(int frameIndex);
  bool EndBurst();
  void tmrAcquisitionsTimer();
  void tmrLEDTimer();
  void lblChannel1DblClick();
  void tmrPerfTimer();
  // The result lists.
  void lstFullClick();
  void lstDatasClick();
  void lstIDClick();
  void butSortClick();
  void butClearFullClick();
  void butClearIDClick();
  void butClearBarGraphClick();
  void butClearEMCClick();
  void mnuCopyIDLastClick(QListWidget* list);
  void butDecalageGaucheDroite(QPushButton* sender);
  void butRazInformationsClick();
  // Sorts the per-ID table, then its first n IDs joined with ", ".
  std::string IDListText(int n);
  void tmrSupervisingTimer();
  // Supervision of expected IDs. The restart gives the integer-conversion error of the grid.
  std::optional<std::string> SupervisionReinit();
  std::optional<std::string> LoadSupervisionGrid();
  SupGrid SupervisionGridTexts() const;
  void ShowSupervision();  // the labels from the records
  void SetUpSupGrid();     // its cells drawn by stgSupInDrawCell
  void SuperviseFrame(TRXREC& rec);
  void SupervisionTick();
  void LoadSupervisionFile(const std::string& path);
  void SaveSupervisionFile(const std::string& path);
  void butSupLoadClick();
  void butSupSaveClick();
  void butSupReinitClick();
  void scbSupScrollChange();
  // The EMC and TSTLF test cycles' panels, over the session's cycle.
  void butEMCPauseClick();
  void butResCycleClick();
  void butRecalClick();
  void cboEMCManualFramesChange();
  void butEMCSendClick();
  void butEMCSendStopClick();
  // True when RS232 control is used and the controller did not answer.
  bool butRFOFFClick();
  bool butRFONClick();
  void butEmulInitClick();
  void butEmulTrigClick();
  void butEmulRfOffClick();
  void butEmulRfOnClick();
  void butEmulStopClick();
  void butDtlgClick();
  // Service functions: endurance cycling, the test row, the trace panel, the alert icon.
  void tmrEndurancesStartStopTimer();
  void imgOrvoRxDblClick();
  void lblLED_RXDblClick();
  void butTracesCopieClick();
  void butClearDLLTracesClick();
  void imgAlertONClick();

  // The run it shows.
  RunSession& Session() { return session_; }
  const RunSession& Session() const { return session_; }

  std::unique_ptr<ResultsView> Results;
  std::array<TSupervised, 4> Supervised{};
  std::string SupervisionFileName;
  std::int64_t FullClickTime = -1;
  std::int64_t DatasClickTime = -1;
  std::array<TfraGraphic*, 8> GaugeFrames{};  // entry 0 is fraGraphic8
  // Built by InitDisplay, freed at close.
  std::array<QLabel*, 4> PhaseErrorLabels{};
  int GraphicColumns[3] = {0, 0, 0};  // x of the ID, N and data columns in lstGraphic

  QPushButton* butRun;
  QFrame* shaRun;
  QPushButton* butDebug;
  QFrame* panLF;
  QSlider* trbPuissanceLF;
  QPushButton* butLFBas;
  QPushButton* butLFHaut;
  QFrame* shaPourcentage;
  QLabel* lblLFPower;
  QFrame* shaLevelMax;
  QPushButton* butFix;
  QLabel* lblLOS;      // shown while an LSE sensor is on the external channel
  QLabel* imgAlertON;  // shown while a field is watched for alerts
  QLabel* imgLF;       // LF lamp: image index 1 while an emission is under way
  // Lit while result rows cannot be written to their files; the tooltip counts the lost rows.
  QLabel* lblRowsNotSaved;
  QLabel* lblLED_TX;
  QLabel* imgOrvoTx;
  QLabel* lblLED_RX;
  QLabel* imgOrvoRx;
  std::array<QFrame*, 4> shaCh{};  // shaCh1..shaCh4
  std::array<QLabel*, 4> lblChannel{};
  QLabel* lblRecepteur1;
  QLabel* lblRecepteur2;
  QLabel* lblRecepteur3;
  QLabel* lblRecepteur4;
  std::array<QLabel*, 4> imgCh{};
  std::array<QLabel*, 3> imgAskFsk{};  // imgAskFsk2..imgAskFsk4

  QFrame* panManual;
  QComboBox* cboManualFrames;
  QPushButton* butSend;
  QLabel* lblNFrame;
  QComboBox* cboNFrame;
  QLabel* lblInterFrame;
  QComboBox* cboInterFrame;
  QLabel* lblDuration;
  QLineEdit* txtDuration;
  QLabel* lblDurationUnit;
  std::array<QLabel*, 3> lblParam{};
  std::array<QLineEdit*, 3> txtParam{};
  QPushButton* butSendStop;

  QFrame* panScript;
  QLabel* lblSCRIPTElapsed;
  QLabel* lblSCRIPTCommande;
  QPushButton* butReExecStop;
  QPushButton* butViewScript;

  QFrame* panBrodcast;
  QLabel* lblBRODCycle;
  QLabel* lblBRODElapsed;
  QLabel* lblBRODSentFrames;

  QFrame* panIndividual;
  QLabel* lblINDCycle;
  QLabel* lblINDElapsed;
  QLabel* lblINDSentFrames;
  QLabel* lblCurrentID;

  QFrame* panEMC;
  QLabel* lblEMCElapsed;
  QLabel* lblPhase;
  QLabel* lblStatus;
  QLabel* lblEMCCycle;
  QLabel* lblErreurPh1;
  QLabel* lblErreurPh2;
  QLabel* lblErreurPh3;
  QLabel* lblErreurPh4;
  QPushButton* butEMCPause;
  QComboBox* cboEMCInterFrame;
  QLabel* lblEMCNextRecalib;
  QPushButton* butRecalibDirect;
  QFrame* panEMCPause;
  QComboBox* cboEMCManualFrames;
  QLabel* lblEMCInterFrame;
  QLabel* lblEMCms;
  QPushButton* butEMCSend;
  QPushButton* butEMCSendStop;
  QPushButton* butResCycle;
  QPushButton* butRFOFF;
  QPushButton* butRFON;
  QLabel* lblRFOFF_Status;
  QCheckBox* chkEXTAutoScroll;
  QPushButton* butEmulInit;
  QPushButton* butEmulTrig;
  QPushButton* butEmulRfOff;
  QPushButton* butEmulRfOn;
  QPushButton* butEmulStop;
  QListWidget* lstControleur;
  QLineEdit* txtDtlg;
  QPushButton* butDtlg;

  QFrame* panTSTLF;
  QLabel* lblTSTLFElapsed;
  QLabel* lblTSTLFCycle;
  QLabel* lblTSTLFStatus;

  QTabWidget* PageControl = nullptr;
  QWidget* tabFull;
  QWidget* tabID;
  QWidget* tabGraphique;
  QWidget* tabGraphical;
  QWidget* tabEMC_TSTLF;
  QWidget* tabSupervising;
  QListWidget* lstFull;
  QListWidget* lstDatas;
  QListWidget* lstID;
  toolkit::TColumnListBox* lstGraphic;
  QListWidget* lstEXTDatas;
  QScrollBar* scbFull;
  QScrollBar* scbDatas;
  QLineEdit* txtLigneFull;
  QLineEdit* txtLigneDatas;
  QLabel* lblDeltaT;
  QLabel* lblDeltaT_ID;
  QLabel* lblDatasID;
  QPushButton* butClearFull;
  QPushButton* butClearID;
  QPushButton* butClearBarGraph;
  QPushButton* butClearEMC;
  QPushButton* butSort;
  QPushButton* butSortLists;
  QPushButton* butDecalageGauche;
  QPushButton* butDecalageDroite;
  std::array<TfraGraphic*, 8> fraGraphic{};  // fraGraphic1..fraGraphic8
  std::array<QLabel*, 4> lblSupPhase{};
  std::array<QLabel*, 4> lblSupNB{};
  std::array<QLabel*, 4> lblSupNF{};
  std::array<QLabel*, 4> lblSupMis{};
  QTableWidget* stgSupIn;
  QPushButton* butSupLoad;
  QPushButton* butSupSave;
  QPushButton* butSupReinit;
  QWidget* panSupScroll;
  QScrollBar* scbSupScroll;

  QFrame* panDebug = nullptr;
  QFrame* panInformations;
  QFrame* panViewScript;
  QListWidget* lstScriptView;
  QFrame* panDLLTraces;
  QListWidget* lstTraces;
  QPushButton* butTracesCopie;
  QPushButton* butClearDLLTraces;
  QLabel* lblNoRecept;
  QLabel* lblBoucle;
  QLabel* lblBouclesCourant;
  QLabel* lblBoucleMsg;
  QLabel* lblBouclesCourantMsg;
  QPushButton* butRazInformations;
  QPushButton* butClose;
  QPushButton* butCloseDebug;
  QPushButton* butScriptViewClose;
  QLabel* lblDirectory;
  QLabel* lblNbFull;
  QLabel* lblNbID;
  QCheckBox* chkAutoScrollFull;
  QCheckBox* chkAutoScrollDatas;

  QTimer* tmrLED;
  QTimer* tmrPerf;
  QTimer* tmrSupervising;
  QTimer* tmrEndurancesStartStop;
  int EnduranceTag = 0;  // the endurance ticks taken with "+ENDURANCES"

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  model::Configuration& config_;
  boardlink::Boards& boards_;
  TLFFrameTable& lfFrames_;
  TfrmAlert& alert_;
  TfrmLOS& los_;
  TfrmLOSM& losm_;
  RunHost& host_;
  RunSession& session_;
  model::Observation observer_;
  // The LF frame table's entry i (nullptr outside it) and the command that sends frame i
  // (empty when it must not be sent).
  TLFEMI* LFFrameEntryAt(int i) const;
  std::string BuildLFFrameCommand(int frameIndex) const;
  // The mode panels and the page control take the window's width, the pages its height
  // (or the "+SMALL" height).
  void LayOutPages();
  // The page's minimum width and the pages' place for the emulation panel shown or hidden.
  void PlaceEmulationPanel();
  void BuildModePanels();
  void BuildLFPanel();
  void CreateResultsView();
  void BuildResultPages();
  GaugeMeter Meter() const;
  void RebindGauges(const std::array<std::string, 8>& idsBefore);
  void MoveLevelSlider(int position);  // a move by the program, which applies nothing
  void ShowLevelQuestion(bool admin);
  bool AdminAccess() const;
  bool settingSlider_ = false;
  void BuildPages();
  void BuildEMCPanels();
  // The pause panel's interframe only for a data frame.
  void ShowPauseFrameKind();
  void BuildServiceControls();
  bool showingManualRequest_ = false;  // the panel's changes are the request's own
  // An endurance tick came while a stop was under way: its start follows the stop.
  bool enduranceStartAfterStop_ = false;
  void EnduranceStartAfterStop();

  // What the session tells: the folder, the silence count, its messages, the LF emission.
  void ResultsFolderMade(const std::string& folder) override;
  void SilenceCountChanged() override;
  void RowsNotSavedChanged() override;
  void LampChanged(Lamp lamp) override;
  void MessageToShow(const std::string& text) override;
  void LFMachineArmed() override;
  void LFSenderChanged() override;
  void SupervisionReset() override;
  void RunStateChanged() override;
  void RunStarting() override;
  void RunSettingsTaken() override;
  void ChannelsChanged(ChannelChange change) override;
  void AttributionFailed() override;
  void AlertSetUp() override;
  void TestCycleStarted() override;
  void CycleTextShown(CycleText which, const std::string& text) override;
  void PhaseErrorsShown(int phase, const std::string& text) override;
  void ResultLinesChanged(ResultLinesChange change) override;
  void PausePanelChanged() override;
  void RFRequestChanged() override;
  void ControllerLinesChanged() override;
  void ManualRequestChanged() override;
  void LevelChanged() override;
  void ElapsedTimeChanged() override;
  void CycleStarted() override;
  void SentFramesCounted() override;
  void ScriptCommandShown(const std::string& text) override;
  void TraceLine(const std::string& line) override;
};
