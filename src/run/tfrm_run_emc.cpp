// The run window's side of the EMC and TSTLF test cycles: the Results list, the pause panel,
// the emulation panel, and the host that gives the cycle the window, the boards and the
// controller link.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "boardlink/boards.h"
#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "run/core/decoder.h"
#include "run/core/emc_cycle.h"
#include "run/image_index.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/controller/test_controller.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

QPushButton* PanelButton(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 70, 24);
  return b;
}

QLabel* PanelLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  if (name) l->setObjectName(name);
  l->setGeometry(x, y, w, 20);
  return l;
}

// The lines of the Results list drawn by their content.
class ResultLineDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const std::string text = FromQ(index.data().toString());
    const bool selected = option.state & QStyle::State_Selected;
    const ResultLineLook look = ResultLineStyle(text, selected);
    painter->save();
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    QFont font = option.font;
    font.setBold(look.Bold);
    font.setUnderline(look.Underline);
    painter->setFont(font);
    QColor colour =
        selected ? option.palette.highlightedText().color() : option.palette.text().color();
    if (look.Colour == ResultLineLook::Green) colour = QColor(0, 128, 0);
    if (look.Colour == ResultLineLook::Red) colour = QColor(255, 0, 0);
    painter->setPen(colour);
    painter->drawText(option.rect.adjusted(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data().toString());
    painter->restore();
  }
};

}  // namespace

// ---- The host of the cycle ----

struct TfrmRun::EMCHost final : EMCCycleHost {
  explicit EMCHost(TfrmRun& window) : run(window) {}
  TfrmRun& run;

  std::int64_t NowMs() override { return run.PhaseClock ? run.PhaseClock() : SteadyNowMs(); }
  std::string DateTimeText(std::int64_t) override {
    const std::time_t now = run.Session().Clock(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &t);
    return text;
  }
  bool ReadControllerLine(std::string& line) override {
    if (TakeKeptTrigger(line)) return true;
    if (!run.controller_.ReadControllerLine()) return false;
    line = run.controller_.ControllerLastReply;
    return true;
  }
  bool TakeKeptTrigger(std::string& line) override {
    std::vector<std::string>& kept = run.controller_.KeptControllerTriggers;
    if (kept.empty()) return false;
    line = kept.front();
    kept.erase(kept.begin());
    return true;
  }
  void SendConfigurationFile() override { run.controller_.SendConfigurationFile(); }
  void SendInitOk() override { run.controller_.SendInitOk(); }
  bool RequestRFOff() override { return run.butRFOFFClick(); }
  bool RequestRFOn() override { return run.butRFONClick(); }
  void SendToController(const std::string& text) override { run.SendToController(text); }
  void Wait50() override { toolkit::SleepPumping(50); }
  // After each exchange with the Tx board: a board that is gone stops the run (SameRun false).
  bool StartEmission(int frame, int interframe) override {
    const bool sent = run.StartPhaseEmission(frame, interframe);
    run.Session().CheckBoxPorts();
    return sent;
  }
  void StopEmission() override {
    run.Session().SetLFLamp(false);
    run.StopLFEmission();
    run.Session().CheckBoxPorts();
  }
  void SelectFrame(int frame) override { run.cboManualFrames->setCurrentIndex(frame); }
  void SetOutputPin(int level) override {
    run.boards_.Tx().SetOutputPin(level);
    run.Session().CheckBoxPorts();
  }
  void SendPauseFrame() override {
    const PauseFrameRequest& pause = run.Session().PauseFrame;
    const int interframe = toolkit::ParseInteger(toolkit::TrimBlanks(pause.Interframe)).value_or(0);
    run.SelectManualFrame(pause.Frame, 0, interframe, 0);
    run.SendManualFrame();
    run.Session().CheckBoxPorts();
  }
  void ShowPausePanel(bool shown) override {
    run.panEMCPause->setVisible(shown);
    if (shown) run.panEMCPause->raise();
  }
  void ShowSendStop(bool shown) override { run.butEMCSendStop->setVisible(shown); }
  void EnableCycleButtons(bool enabled) override {
    run.butEMCPause->setEnabled(enabled);
    run.butRecalibDirect->setEnabled(enabled);
  }
  void AddResultLine(const std::string& line) override { run.AddResultLine(line); }
  void SetLastResultLine(const std::string& line) override {
    if (QListWidgetItem* last = run.lstEXTDatas->item(run.lstEXTDatas->count() - 1))
      last->setText(ToQ(line));
  }
  void ScrollResults() override {
    if (run.chkEXTAutoScroll->isChecked() && run.lstEXTDatas->count() > 0)
      run.lstEXTDatas->setCurrentRow(run.lstEXTDatas->count() - 1);
  }
  void SaveResultsList() override { run.SaveResultsList(); }
  void WriteEventRow(const std::string& id, const std::string& attributes,
                     const std::string& display) override {
    EventRow row;
    row.IdText = id;
    row.RowText = run.TimePrefix(nullptr);
    AppendAttribute(row.RowText, "Channel", "Plugin");
    AppendAttribute(row.RowText, "Desc",
                    run.Session().Settings.RunMode == LFMode::TSTLF ? "TSTLF" : "EMC");
    row.RowText += attributes;
    row.DisplayText = display;
    run.WriteEventRow(row);
  }
  void ShowText(Text which, const std::string& text) override {
    const bool tstlf = run.Session().Settings.RunMode == LFMode::TSTLF;
    QLabel* label = nullptr;
    switch (which) {
      case Text::Status:
        label = tstlf ? run.lblTSTLFStatus : run.lblStatus;
        break;
      case Text::Phase:
        label = run.lblPhase;
        break;
      case Text::Cycle:
        label = tstlf ? run.lblTSTLFCycle : run.lblEMCCycle;
        break;
      case Text::NextRecalibration:
        label = run.lblEMCNextRecalib;
        break;
    }
    label->setText(ToQ(text));
  }
  void ShowPhaseErrors(int phase, const std::string& text) override {
    if (QLabel* l = run.PhaseErrorLabels[static_cast<std::size_t>(phase & 3)])
      l->setText(ToQ(text));
  }
  void ShowMessage(const std::string& text) override { toolkit::ShowMessage(text); }
  void Log(const std::string& line) override { LogAdd(line); }
  void StopRun() override { run.StopRun(); }
  bool SameRun() override {
    return run.Session().Running && run.Session().RunGeneration == run.CycleGeneration;
  }
};

void TfrmRun::BuildEMCPanels() {
  lstEXTDatas->setItemDelegate(new ResultLineDelegate(lstEXTDatas));
  chkEXTAutoScroll = new QCheckBox(QStringLiteral("Autoscroll"), lstEXTDatas->parentWidget());
  chkEXTAutoScroll->setObjectName("chkEXTAutoScroll");
  chkEXTAutoScroll->setChecked(true);
  if (auto* box = lstEXTDatas->parentWidget()->layout()) box->addWidget(chkEXTAutoScroll);

  // The pause panel, moved by dragging its caption.
  panEMCPause = new QFrame(this);
  panEMCPause->setObjectName("panEMCPause");
  panEMCPause->setFrameShape(QFrame::Panel);
  panEMCPause->setAutoFillBackground(true);
  panEMCPause->setGeometry(300, 120, 330, 130);
  panEMCPause->hide();
  PanelLabel(panEMCPause, nullptr, "EMC Pause", 6, 2, 120);
  cboEMCManualFrames = new QComboBox(panEMCPause);
  cboEMCManualFrames->setObjectName("cboEMCManualFrames");
  cboEMCManualFrames->setGeometry(6, 26, 150, 22);
  lblEMCInterFrame = PanelLabel(panEMCPause, "lblEMCInterFrame", "Interframe", 164, 26, 70);
  cboEMCInterFrame->setParent(panEMCPause);
  cboEMCInterFrame->setGeometry(236, 26, 60, 22);
  cboEMCInterFrame->show();
  lblEMCms = PanelLabel(panEMCPause, "lblEMCms", "ms", 300, 26, 24);
  butEMCSend = PanelButton(panEMCPause, "butEMCSend", "Send", 6, 54);
  butEMCSendStop = PanelButton(panEMCPause, "butEMCSendStop", "Stop", 80, 54);
  butEMCSendStop->hide();
  butResCycle = PanelButton(panEMCPause, "butResCycle", "Restart", 250, 54);
  butRFOFF = PanelButton(panEMCPause, "butRFOFF", "RF OFF", 6, 90);
  butRFON = PanelButton(panEMCPause, "butRFON", "RF ON", 80, 90);
  lblRFOFF_Status = PanelLabel(panEMCPause, "lblRFOFF_Status", "", 156, 92, 170);

  // The emulation of the test controller ("+EMUL").
  PanelLabel(panDebug, nullptr, "Emulation", 6, 2, 100);
  const std::pair<QPushButton**, const char*> emul[] = {{&butEmulInit, "butEmulInit"},
                                                        {&butEmulTrig, "butEmulTrig"},
                                                        {&butEmulRfOff, "butEmulRfOff"},
                                                        {&butEmulRfOn, "butEmulRfOn"},
                                                        {&butEmulStop, "butEmulStop"}};
  const char* captions[] = {"INIT", "TRIG", "RFOFF:OK", "RFON:OK", "STOP"};
  for (int i = 0; i < 5; ++i) {
    *emul[i].first = PanelButton(panDebug, emul[i].second, captions[i], 6, 24 + 26 * i);
  }
  PanelLabel(panDebug, nullptr, "COM RX", 84, 24, 60);
  lstControleur = new QListWidget(panDebug);
  lstControleur->setObjectName("lstControleur");
  lstControleur->setGeometry(84, 44, 210, 90);
  txtDtlg = new QLineEdit(QStringLiteral("2.61950000E+01 , 00000000.017 , 104 , 0"), panDebug);
  txtDtlg->setObjectName("txtDtlg");
  txtDtlg->setGeometry(6, 160, 230, 22);
  butDtlg = PanelButton(panDebug, "butDtlg", "OK", 240, 160);
  butDtlg->resize(54, 24);

  QObject::connect(butEMCPause, &QPushButton::clicked, this, [this] { butEMCPauseClick(); });
  QObject::connect(butResCycle, &QPushButton::clicked, this, [this] { butResCycleClick(); });
  QObject::connect(cboEMCManualFrames, &QComboBox::currentIndexChanged, this,
                   [this] { cboEMCManualFramesChange(); });
  QObject::connect(cboEMCInterFrame, &QComboBox::currentTextChanged, this,
                   [this] { PausePanelEdited(); });
  QObject::connect(cboEMCInterFrame, &QComboBox::editTextChanged, this,
                   [this] { PausePanelEdited(); });
  QObject::connect(butEMCSend, &QPushButton::clicked, this, [this] { butEMCSendClick(); });
  QObject::connect(butEMCSendStop, &QPushButton::clicked, this, [this] { butEMCSendStopClick(); });
  QObject::connect(butRecalibDirect, &QPushButton::clicked, this, [this] { butRecalClick(); });
  QObject::connect(butRFOFF, &QPushButton::clicked, this, [this] { butRFOFFClick(); });
  QObject::connect(butRFON, &QPushButton::clicked, this, [this] { butRFONClick(); });
  QObject::connect(butEmulInit, &QPushButton::clicked, this, [this] { butEmulInitClick(); });
  QObject::connect(butEmulTrig, &QPushButton::clicked, this, [this] { butEmulTrigClick(); });
  QObject::connect(butEmulRfOff, &QPushButton::clicked, this, [this] { butEmulRfOffClick(); });
  QObject::connect(butEmulRfOn, &QPushButton::clicked, this, [this] { butEmulRfOnClick(); });
  QObject::connect(butEmulStop, &QPushButton::clicked, this, [this] { butEmulStopClick(); });
  QObject::connect(butDtlg, &QPushButton::clicked, this, [this] { butDtlgClick(); });
}

// ---- Run start ----

// The cycle works on the run's own phase records (its settings), which each start prepares.
EMCCycle& TfrmRun::TestCycle() {
  if (!Cycle) {
    CycleHost = std::make_unique<EMCHost>(*this);
    Cycle = std::make_unique<EMCCycle>(*CycleHost, session_.iStateLF,
                                       session_.Settings.RunConf.EMCPhases,
                                       session_.Settings.RunConf.TSTLFPhases);
    session_.Engine->Cycle = Cycle.get();
  }
  return *Cycle;
}

std::string TfrmRun::StartTestCycle() {
  const bool tstlf = session_.Settings.RunMode == LFMode::TSTLF;
  EMCCycleOptions o;
  const model::RunConfSettings& c = session_.Settings.RunConf;
  o.Com = tstlf ? c.tstlfCom : c.emcCom;
  o.OutFields = tstlf ? c.tstlfOutFields : c.emcOutFields;
  o.Calibration = !tstlf && c.calibration;
  o.Recalibration = !tstlf && c.recalibration;
  o.PhaseOutput = c.output == 0;
  o.CycleOutput = c.output == 1;
  o.IdText = c.ids;
  // Caught here rather than in the middle of a cycle.
  if (o.Recalibration) {
    const std::string period = c.recalibrationPeriod;
    const auto seconds = toolkit::ParseInteger(toolkit::TrimBlanks(period));
    if (!seconds)
      return "the recalibration period '" + period + "' is not a whole number of seconds";
    o.RecalibrationS = *seconds;
  }
  const std::string interframe = session_.PauseFrame.Interframe;
  if (!tstlf && !toolkit::TrimBlanks(interframe).empty() &&
      !toolkit::ParseInteger(toolkit::TrimBlanks(interframe)))
    return "the pause interframe '" + interframe + "' is not a whole number of ms";

  TestCycle();
  CycleGeneration = session_.RunGeneration;
  Cycle->StartRun(tstlf, o);
  ResultsFileName =
      session_.ResultsBase.empty() ? std::string() : session_.ResultsBase + "_Results.txt";
  lstEXTDatas->clear();
  panEMCPause->hide();
  butEMCSendStop->hide();
  butEMCPause->setEnabled(false);
  butRecalibDirect->setEnabled(false);
  lblRFOFF_Status->clear();
  cboEMCManualFrames->clear();
  for (int i = 0; i < cboManualFrames->count(); ++i)
    cboEMCManualFrames->addItem(cboManualFrames->itemText(i));
  controller_.ControllerLost = [this](const std::string& failure) { ControllerPortLost(failure); };
  controller_.ControllerHistoryChanged = [this] {
    lstControleur->clear();
    for (const std::string& line : controller_.ControllerHistory) lstControleur->addItem(ToQ(line));
  };
  return {};
}

// ---- The steps the window does ----

void TfrmRun::EMCTick() {
  session_.ReadElapsed();
  if (session_.Settings.RunMode == LFMode::TSTLF)
    Cycle->TSTLFTick();
  else
    Cycle->EMCTick();
}

void TfrmRun::AddResultLine(const std::string& text) {
  if (text.empty()) return;
  lstEXTDatas->addItem(ToQ(text));
  if (chkEXTAutoScroll->isChecked()) lstEXTDatas->setCurrentRow(lstEXTDatas->count() - 1);
}

void TfrmRun::SaveResultsList() {
  if (ResultsFileName.empty()) return;
  // Written beside the file, then put in its place: a failed write leaves the last one whole.
  const std::string temporary = ResultsFileName + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < lstEXTDatas->count(); ++i)
      out << FromQ(lstEXTDatas->item(i)->text()) << "\r\n";
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      LogAdd("The results list could not be written to " + ResultsFileName);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, ResultsFileName, ec);
  if (ec)
    LogAdd("The results list could not be written to " + ResultsFileName + ": " + ec.message());
}

bool TfrmRun::StartPhaseEmission(int frame, int interframe) {
  TLFEMI* entry = LFFrameEntryAt(frame);
  if (!entry) return true;
  session_.SetLFLamp(true);
  std::string refusal;
  if (entry->IsData) {
    if (ApplyFrameParameters(frame, FirstFilterID(config_.runConf.ids), "", "") != 0) {
      StopRun();
      return false;
    }
    entry->CommandText = BuildLFFrameCommand(frame);
    refusal = SendLFFrame(frame, 0, interframe);
  } else {
    refusal = SendLFCarrier(7200000);
  }
  if (refusal.empty()) return true;
  // Every cycle would send the same refused command.
  LogAdd(std::string(entry->IsData ? "LF frame" : "LF carrier") + " not sent: " + refusal +
         "; the run stops");
  StopRun();
  LogShow();
  return false;
}

void TfrmRun::StopLFEmission() {
  boards_.Tx().StopEmission();
}

void TfrmRun::SendToController(const std::string& text) {
  if (platform::SerialPort* port = controller_.ControllerPort) {
    boardlink::WriteBytes(port, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    controller_.CheckControllerPort();
  }
}

// The controller port failed: the run stops as when the box is lost, before the message box.
void TfrmRun::ControllerPortLost(const std::string& failure) {
  if (!session_.Running) return;
  const std::string text = "Error :\nthe test controller's port failed (" + failure + ")";
  LogAdd("The test controller's port failed (" + failure + "): the run stops");
  StopRun();
  toolkit::ShowMessage(text);
}

void TfrmRun::SendSummaryLine() {
  TestCycle().SendSummaryLine();
}

// ---- Operator controls ----

void TfrmRun::butEMCPauseClick() {
  TestCycle().PauseClick();
}

void TfrmRun::butResCycleClick() {
  TestCycle().RestartClick();
}

void TfrmRun::butRecalClick() {
  TestCycle().RecalibrateClick();
}

void TfrmRun::PausePanelEdited() {
  PauseFrameRequest& r = session_.PauseFrame;
  r.FrameIndex = cboEMCManualFrames->currentIndex();
  r.Frame = FromQ(cboEMCManualFrames->currentText());
  r.Interframe = FromQ(cboEMCInterFrame->currentText());
}

void TfrmRun::cboEMCManualFramesChange() {
  PausePanelEdited();
  const TLFEMI* entry = LFFrameEntryAt(session_.PauseFrame.FrameIndex);
  const bool data = entry && entry->IsData;
  for (QWidget* w : std::initializer_list<QWidget*>{lblEMCInterFrame, cboEMCInterFrame, lblEMCms})
    w->setVisible(data);
}

void TfrmRun::butEMCSendClick() {
  PauseFrameRequest& pause = session_.PauseFrame;
  const std::string frame = pause.Frame;
  const std::string interframe(toolkit::TrimBlanks(pause.Interframe));
  const TLFEMI* entry = LFFrameEntryAt(pause.FrameIndex);
  if (entry && entry->IsData) {
    if (frame.empty() || interframe.empty()) return;
    if (!toolkit::ParseInteger(interframe)) {
      LogAdd("The pause interframe '" + interframe + "' is not a whole number of ms: not sent");
      return;
    }
    TestCycle().SendRequest = true;
    return;
  }
  if (frame.empty()) return;
  if (interframe.empty()) {
    pause.Interframe = "10";
    cboEMCInterFrame->setCurrentText(QStringLiteral("10"));
  }
  session_.ManualFrame.Duration = "7200000";  // a pause carrier: two hours
  ShowManualRequest();
  TestCycle().SendRequest = true;
}

void TfrmRun::butEMCSendStopClick() {
  TestCycle().StopSendRequest = true;
}

bool TfrmRun::RFRequest(bool off) {
  butRFOFF->setEnabled(false);
  butRFON->setEnabled(false);
  lblRFOFF_Status->setText(QStringLiteral("..."));
  const bool failed = off ? controller_.RequestRFOff() : controller_.RequestRFOn();
  lblRFOFF_Status->setText(
      failed ? QStringLiteral("ERROR, no response from controller")
             : (off ? QStringLiteral("OK, RF OFF") : QStringLiteral("OK, RF ON")));
  butRFOFF->setEnabled(true);
  butRFON->setEnabled(true);
  return failed;
}

bool TfrmRun::butRFOFFClick() {
  return RFRequest(true);
}

bool TfrmRun::butRFONClick() {
  return RFRequest(false);
}

// The emulation buttons stand for the controller: the line is taken at the next read.
void TfrmRun::butEmulInitClick() {
  controller_.ControllerLineBuffer = "INIT\r";
}
void TfrmRun::butEmulTrigClick() {
  controller_.ControllerLineBuffer = "TRIG_100_48V/m_vertical_AM\r";
}
void TfrmRun::butEmulRfOffClick() {
  controller_.ControllerLineBuffer = "RFOFF:OK\r";
}
void TfrmRun::butEmulRfOnClick() {
  controller_.ControllerLineBuffer = "RFON:OK\r";
}
void TfrmRun::butEmulStopClick() {
  controller_.ControllerLineBuffer = "STOP\r";
}

void TfrmRun::butDtlgClick() {
  session_.DtlgTestInput = FromQ(txtDtlg->text());
}
