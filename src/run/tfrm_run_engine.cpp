// The run engine inside the run window: the acquisition timer, the attribution, the decoder and
// the row writer, and what each of them shows in the window.
#include "run/tfrm_run_engine.h"

#include "run/core/emc_cycle.h"
#include "session/run_host.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>

#include "boardlink/boards.h"
#include "model/configuration.h"
#include "run/core/receive_ring.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/program_args.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

QListWidgetItem* RowListItem(const RowItem& row) {
  auto* item = new QListWidgetItem(ToQ(row.Text));
  item->setData(Qt::UserRole, row.Channel);
  return item;
}

}  // namespace

TfrmRun::RunEngine::RunEngine(TfrmRun& window)
    : run(window), FileWatch([](const std::string& line) { LogAdd(line); }) {
  // The message loop runs at most once a millisecond anyway: most per-sample yields need not
  // reach it (a stop can only arrive through one that does).
  Pipeline.SetSampleYieldEvery(256);
  Decoder.AlertState = &AlertState;
  // Read again for every row: a limit changed during the run applies from the next row.
  Rows.MaxLines = [this] {
    MaxXmlLines = MaxXmlLinesValue(run.config_.runConf.maxXml).value_or(MaxXmlLines);
    return MaxXmlLines;
  };
}

void TfrmRun::RunEngine::StartRun() {
  DecodeSettings& s = Decoder.Settings;
  const RunSettings& settings = run.Session().Settings;
  s.Pwm0 = settings.Pwm0;
  s.Pwm1 = settings.Pwm1;
  // The list holds the digits 0 .. 8 in order; nothing chosen is none.
  const int digits = settings.RunConf.displayedDigits;
  s.DisplayedDigits = digits >= 0 && digits <= 8 ? digits : 0;
  s.RejectBadContent = settings.RunConf.reject;
  s.IdFilter = settings.IdFilter;
  s.IdFilterList = settings.IdFilterList;
  s.LsePresent = run.boards_.LSEPresent;
  s.LseSensor = run.boards_.LSESensor;
  LseType = s.LsePresent ? s.LseSensor : 0;
  s.ReceiverNames = run.ChannelReceiverNames;
  Acq.AlwaysHexa = settings.AlwaysHexa;
  Rows.NoFiles = settings.NoFiles;
  MaxXmlLines = MaxXmlLinesValue(settings.RunConf.maxXml).value_or(MaxXmlLines);
  Rows.ResultsBase = run.Session().ResultsBase;
  Rows.FullListSize = settings.FullListSize;
  Rows.DataListSize = settings.DataListSize;
  Rows.RunMode = static_cast<int>(settings.RunMode);
  Rows.IpcMode = run.host_.IpcMode();
  FileWatch.Clear();
  ShowRowsNotSaved();
}

void TfrmRun::RunEngine::ShowRowsNotSaved() {
  QLabel* lamp = run.lblRowsNotSaved;
  lamp->setVisible(FileWatch.Failing());
  if (FileWatch.Failing())
    lamp->setToolTip(QStringLiteral("Result rows are not being saved: %1 not saved (see the log)")
                         .arg(FileWatch.LostRows()));
}

void TfrmRun::RunEngine::Release() {
  ReleaseRows();
  datasEntry_ = -1;
  Rows.CloseFiles();
  Rows.ReadList1.clear();
  Rows.ReadList2.clear();
  Rows.ClearIds();
  Decoder.Settings.IdFilterList.clear();
}

// ---- The pipeline's side ----

void TfrmRun::RunEngine::RowWritten(const RowFiles& files) {
  bool changed = FileWatch.Record(files);
  changed = RecordUnsaved() || changed;
  if (changed || FileWatch.Failing()) ShowRowsNotSaved();
}

bool TfrmRun::RunEngine::RecordUnsaved() {
  bool changed = false;
  for (const UnsavedRows& lost : Rows.TakeUnsaved())
    changed = FileWatch.Record(lost.File, lost.Rows) || changed;
  return changed;
}

void TfrmRun::RunEngine::Log(const std::string& line) {
  LogAdd(line);
}

bool TfrmRun::RunEngine::Yield() {
  toolkit::ProcessMessages();
  return run.Session().Running && run.Session().RunGeneration == Generation;
}

void TfrmRun::RunEngine::ScrollGauges() {
  for (TfraGraphic* frame : run.GaugeFrames)
    // The frame's own flag: its tab, or the window, may be off screen.
    if (frame && !frame->isHidden()) frame->ScrollHistory();
}

bool TfrmRun::RunEngine::Supervising() const {
  return run.Supervising;
}

void TfrmRun::RunEngine::SupervisionTick() {
  run.SupervisionTick();
}

bool TfrmRun::RunEngine::LsePresent() const {
  return LseType != 0;
}

void TfrmRun::RunEngine::LseSample(int level) {
  if (Lse.Sample(LseType, level)) Acq.ChannelAttachments[0].Activity = 100;
}

void TfrmRun::RunEngine::WriteLseRow() {
  Pipeline.WriteEventRow(Lse.LseRow(LseType, Rows.TimePrefix(Acq.SampleCount, nullptr)));
}

int TfrmRun::RunEngine::LseHistoryPosition() const {
  return Lse.LseHistoryIndex;
}

int TfrmRun::RunEngine::LseOffset() const {
  return run.CheckedValues.LSEOffset;
}

LseHistoryEntry TfrmRun::RunEngine::LseHistoryAt(int index) const {
  return Lse.LseHistory[static_cast<std::size_t>(index & (kLseHistorySize - 1))];
}

// ---- The row writer's side ----

void TfrmRun::RunEngine::CountEMCFrame(int channel, TRXREC& rec) {
  if (run.Cycle) run.Cycle->CountEMCFrame(channel, rec);
}
void TfrmRun::RunEngine::CountTSTLFFrame(int channel, TRXREC& rec) {
  if (run.Cycle) run.Cycle->CountTSTLFFrame(channel, rec);
}

void TfrmRun::RunEngine::ChannelActivity(int channel) {
  if (channel >= 0 && channel < kChannelCount)
    Acq.ChannelAttachments[static_cast<std::size_t>(channel)].Activity = 100;
}

void TfrmRun::RunEngine::AddFullRow(const RowItem& row, int maxItems) {
  QListWidget* list = run.lstFull;
  Hold(list);
  list->addItem(RowListItem(row));
  while (list->count() > maxItems && list->count() > 0) delete list->takeItem(0);
  AutoScroll(list, run.chkAutoScrollFull);
  run.lblNbFull->setText(QString::number(list->count()));
}

bool TfrmRun::RunEngine::Supervising() {
  return run.Supervising;
}
void TfrmRun::RunEngine::SuperviseRow(const std::string& id, const std::string& row) {
  run.SupervisedIds.SuperviseRow(id, row);
}
bool TfrmRun::RunEngine::PluginRowGraphical(const std::string& row) {
  return ::PluginRowGraphical(run.host_.Plugins(), row);
}

void TfrmRun::RunEngine::RepaintBargraph() {
  run.lstGraphic->viewport()->update();
}

namespace {
std::string BarLine(const ResultRows& rows, int j) {
  const auto k = static_cast<std::size_t>(j);
  return ";" + rows.IdTexts[k] + ";" + std::to_string(rows.IdRows[k]) + ";" + rows.IdDisplay[k];
}
}  // namespace

void TfrmRun::RunEngine::AddBar() {
  run.lstGraphic->addItem(QString());
}

void TfrmRun::RunEngine::RewriteBar(int j) {
  if (QListWidgetItem* item = run.lstGraphic->item(j)) item->setText(ToQ(BarLine(Rows, j)));
}

void TfrmRun::RunEngine::AddIdLine(const std::string& id) {
  if (datasEntry_ == run.lstID->count()) datasEntry_ = -1;  // a new ID in that entry
  run.lstID->addItem(ToQ(id));
}

void TfrmRun::RunEngine::SetIdLine(int j, const std::string& id) {
  if (datasEntry_ == j) datasEntry_ = -1;  // another ID in that entry now
  if (QListWidgetItem* item = run.lstID->item(j)) item->setText(ToQ(id));
}

int TfrmRun::RunEngine::SelectedId() {
  return run.lstID->currentRow();
}

void TfrmRun::RunEngine::ShowIdRows(int j, const std::deque<RowItem>& rows) {
  QListWidget* list = run.lstDatas;
  Hold(list);
  list->clear();
  for (const RowItem& row : rows) list->addItem(RowListItem(row));
  datasEntry_ = j;
  datasCount_ = list->count();
  run.lblNbID->setText(QString::number(list->count()));
  AutoScroll(list, run.chkAutoScrollDatas);
}

void TfrmRun::RunEngine::AddIdRow(int j, const RowItem& row, int maxItems) {
  QListWidget* list = run.lstDatas;
  // Anything else than this entry's rows before this one (another entry, a list emptied or
  // refilled meanwhile) is shown afresh.
  if (j != datasEntry_ || list->count() != datasCount_ || j < 0 || j >= ResultRows::kIdEntries)
    return ShowIdRows(j, Rows.IdLists[static_cast<std::size_t>(j)]);
  Hold(list);
  list->addItem(RowListItem(row));
  while (list->count() > maxItems && list->count() > 0) delete list->takeItem(0);
  datasCount_ = list->count();
  run.lblNbID->setText(QString::number(list->count()));
  AutoScroll(list, run.chkAutoScrollDatas);
}

void TfrmRun::RunEngine::BeginRowBurst() {
  burst_ = true;
}

void TfrmRun::RunEngine::EndRowBurst() {
  burst_ = false;
  for (const auto& [list, box] : scrolls_)
    if (list && box) AutoScroll(list, box);
  scrolls_.clear();
  if (held_.empty()) return;
  const auto wait = released_ + std::chrono::milliseconds(kListPaintMs) - PaintClock();
  if (wait <= std::chrono::steady_clock::duration::zero()) return ReleaseRows();
  if (releasePending_) return;
  releasePending_ = true;
  const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
  if (ArmRelease) return ArmRelease(ms);
  if (!releaseTimer_) {
    releaseTimer_ = new QTimer(&run);
    releaseTimer_->setSingleShot(true);
    QObject::connect(releaseTimer_, &QTimer::timeout, &run, [this] { ReleaseRows(); });
  }
  releaseTimer_->start(ms);
}

void TfrmRun::RunEngine::ReleaseRows() {
  if (releaseTimer_) releaseTimer_->stop();
  releasePending_ = false;
  released_ = PaintClock();
  for (const QPointer<QWidget>& w : held_)
    if (w) w->setUpdatesEnabled(true);  // and one repaint
  held_.clear();
}

void TfrmRun::RunEngine::AutoScroll(QListWidget* list, QCheckBox* box) {
  // In a burst the last row is selected once, at its end: selecting lays the list out.
  if (burst_) {
    if (std::find_if(scrolls_.begin(), scrolls_.end(),
                     [list](const auto& s) { return s.first == list; }) == scrolls_.end())
      scrolls_.emplace_back(list, box);
    return;
  }
  if (box->isChecked() && list->count() > 0) list->setCurrentRow(list->count() - 1);
}

void TfrmRun::RunEngine::Hold(QListWidget* list) {
  // Only the rows are held: the scroll bars repaint when they change. A hidden list does not
  // paint anyway; one held already has its updates off.
  QWidget* rows = list->viewport();
  if (!burst_ || !rows->isVisible() || !rows->updatesEnabled()) return;
  rows->setUpdatesEnabled(false);
  held_.emplace_back(rows);
}

void TfrmRun::RunEngine::ShowGauge(int j, const std::string& id) {
  if (j < 0 || j >= static_cast<int>(run.GaugeFrames.size())) return;
  TfraGraphic* frame = run.GaugeFrames[static_cast<std::size_t>(j)];
  frame->lblID->setText(ToQ(id));
  frame->imgOuvrirClick();
  frame->show();
}

void TfrmRun::RunEngine::UpdateGauge(int j, const GaugeValues& values) {
  if (j < 0 || j >= static_cast<int>(run.GaugeFrames.size())) return;
  run.GaugeFrames[static_cast<std::size_t>(j)]->UpdateValues(
      run.Meter(), values.PlotText, values.Names, values.Values, values.Shown);
}

void TfrmRun::RunEngine::UpdateGaugeFromCandidate(int j) {
  TFrameGraphic& g = Decoder.FrameGraphics[static_cast<std::size_t>(
      std::clamp(Acq.CurrentCandidate, 0, kFrameGraphics - 1))];
  if (j >= 0 && j < static_cast<int>(run.GaugeFrames.size()))
    run.GaugeFrames[static_cast<std::size_t>(j)]->UpdateValues(
        run.Meter(), g.PlotValue, g.FieldNames, g.FieldValues, g.Shown);
  g.Shown.fill(false);
}

std::string TfrmRun::RunEngine::LseSpeedText() {
  return Lse.LseSpeedText;
}
void TfrmRun::RunEngine::AfterRow() {
  run.host_.AfterResultRow();
}

// ---- The window's entry points ----

GaugeMeter TfrmRun::Meter() const {
  return GaugeMeter{CheckedValues.MeterMin, CheckedValues.MeterScale, CheckedValues.MeterStep};
}

void TfrmRun::CreateEngine() {
  Engine = std::make_unique<RunEngine>(*this);
}

bool TfrmRun::AttributeDescriptions() {
  std::vector<AttributionColumn> columns;
  for (const model::RunConfSettings::Receiver& r : session_.Settings.RunConf.receivers) {
    AttributionColumn a;
    a.Checked = r.checked;
    a.Receiver = r.type;
    a.Modulation = r.modulation;
    a.Frames = r.descriptions;
    columns.push_back(std::move(a));
  }
  const bool ok = Engine->Acq.AttributeDescriptions(ChannelReceiverNames, columns);
  QLabel* receivers[4] = {lblRecepteur1, lblRecepteur2, lblRecepteur3, lblRecepteur4};
  for (int k = 0; k < 4; ++k) {
    const bool holds = Engine->Acq.HoldsDescriptions(k);
    receivers[k]->setEnabled(holds);
    SetImageIndex(imgCh[static_cast<std::size_t>(k)], holds ? 2 : 5);
    if (k > 0) {
      QLabel* askFsk = imgAskFsk[static_cast<std::size_t>(k - 1)];
      askFsk->setVisible(holds);
      askFsk->setProperty("imageIndex",
                          Engine->Acq.ChannelAttachments[static_cast<std::size_t>(k)].Fsk);
    }
  }
  return ok;
}

void TfrmRun::CopyDescription(int slot, int index) {
  Engine->Acq.CopyDescription(slot, index);
}

void TfrmRun::SliceSamples(int channel, int level) {
  Engine->Acq.SliceSamples(channel, level);
}

void TfrmRun::DecodeSymbols(TRXREC& rec) {
  Engine->Pipeline.DecodeSymbols(rec);
}

bool TfrmRun::DecodeFrame(TRXREC& rec, int channel) {
  return Engine->Pipeline.DecodeFrame(rec, channel);
}

std::string TfrmRun::FieldValue(TRXREC& rec, int field, int firstBit) {
  return Engine->Decoder.FieldValue(rec, field, firstBit);
}

std::string TfrmRun::ComputedValue(TRXREC& rec, int k) {
  return Engine->Decoder.ComputedValue(rec, k);
}

bool TfrmRun::IDInFilterList(const std::string& id) const {
  return Engine->Decoder.IDInFilterList(id);
}

std::string TfrmRun::TimePrefix(const TRXREC* rec) const {
  return Engine->Rows.TimePrefix(Engine->Acq.SampleCount, rec);
}

void TfrmRun::WriteResultRow(int channel, TRXREC& rec, bool accepted) {
  Engine->Pipeline.WriteResultRow(channel, rec, accepted);
}

void TfrmRun::WriteEventRow(const EventRow& row) {
  Engine->Pipeline.WriteEventRow(row);
}

bool TfrmRun::Sampling() const {
  return Engine->Acq.SampleCount > 0;
}

bool TfrmRun::RunUnderWay() const {
  return session_.Running || session_.State != RunSession::RunState::Idle;
}

namespace {
class RowBurst {
 public:
  explicit RowBurst(TfrmRun::RunEngine& engine) : engine_(engine) { engine_.BeginRowBurst(); }
  ~RowBurst() { engine_.EndRowBurst(); }
  RowBurst(const RowBurst&) = delete;
  RowBurst& operator=(const RowBurst&) = delete;

 private:
  TfrmRun::RunEngine& engine_;
};
}  // namespace

RunTimerGuard::RunTimerGuard(TfrmRun& run, QTimer* timer)
    : run_(run), timer_(timer), generation_(run.Session().RunGeneration) {
  timer_->stop();
}

RunTimerGuard::~RunTimerGuard() {
  if (run_.Session().Running && run_.Session().RunGeneration == generation_) timer_->start();
}

void TfrmRun::tmrAcquisitionsTimer() {
  const RunTimerGuard rearm(*this, tmrAcquisitions);
  if (!session_.Running) return;
  if (session_.CheckBoxPorts()) return;
  const unsigned generation = rearm.Generation();
  Engine->Generation = generation;
  const RowBurst burst(*Engine);
  if (AcqSource == AcquisitionSource::Live) {
    const auto read = [this](std::uint8_t* out, std::size_t max) {
      return session_.ReceiveRing.Read(out, max);
    };
    if (!Engine->Acq.DrainLive(read)) return;
  } else if (AcqSource == AcquisitionSource::ReplayRequested) {
    Engine->Acq.Replay(host_.LastAcquisitionsFile());
    if (session_.RunGeneration != generation) return;
    AcqSource = AcquisitionSource::ReplayDone;
    host_.ReplayFinished();
  }
  if (toolkit::FirstArgument().find("+EV3") != std::string::npos) Engine->ScrollGauges();
}
