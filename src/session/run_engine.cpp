/*
 * Connects a run's decoder, acquisition and row writer to its RunSession. StartRun copies the
 * session's settings into those parts before a run, and Release closes files and clears the lists
 * afterwards. The other methods answer calls from the pipeline and the row writer by forwarding
 * them to session state such as Running, the generation and supervision, or to the LSE sampler and
 * the emission cycle. Yield is where a long drain lets messages run and learns whether to go on.
 */
#include "session/run_engine.h"

#include <algorithm>

#include "boardlink/boards.h"
#include "model/configuration.h"
#include "run/core/emc_cycle.h"
#include "session/run_host.h"
#include "session/run_plugin.h"
#include "session/run_session.h"
#include "toolkit/core/hooks.h"

RunEngine::RunEngine(RunSession& session, model::Configuration& config, boardlink::Boards& boards,
                     RunHost& host)
    : Pipeline(*this, session.Descriptions),
      FileWatch([](const std::string& line) { LogAdd(line); }),
      session_(session),
      config_(config),
      boards_(boards),
      host_(host) {
  // The message loop runs at most once a millisecond anyway: most per-sample yields need not
  // reach it (a stop can only arrive through one that does).
  Pipeline.SetSampleYieldEvery(256);
  // The decoder reads the engine's own AlertState through this pointer.
  Decoder.AlertState = &AlertState;
  // Read again for every row: a limit changed during the run applies from the next row.
  Rows.MaxLines = [this] {
    // A maxXml text that gives no value keeps the last valid limit.
    MaxXmlLines = MaxXmlLinesValue(config_.runConf.maxXml).value_or(MaxXmlLines);
    return MaxXmlLines;
  };
}

void RunEngine::StartRun() {
  DecodeSettings& s = Decoder.Settings;
  const RunSettings& settings = session_.Settings;
  s.Pwm0 = settings.Pwm0;
  s.Pwm1 = settings.Pwm1;
  // The list holds the digits 0 .. 8 in order; nothing chosen is none.
  const int digits = settings.RunConf.displayedDigits;
  // For example, 5 stays 5, while -1 (nothing chosen) or 9 become 0.
  s.DisplayedDigits = digits >= 0 && digits <= 8 ? digits : 0;
  s.RejectBadContent = settings.RunConf.reject;
  s.IdFilter = settings.IdFilter;
  s.IdFilterList = settings.IdFilterList;
  s.LsePresent = boards_.LSEPresent;
  s.LseSensor = boards_.LSESensor;
  // 0 means no LSE; LsePresent reads it that way.
  LseType = s.LsePresent ? s.LseSensor : 0;
  s.ReceiverNames = session_.ChannelReceiverNames;
  Acq.AlwaysHexa = settings.AlwaysHexa;
  Rows.NoFiles = settings.NoFiles;
  MaxXmlLines = MaxXmlLinesValue(settings.RunConf.maxXml).value_or(MaxXmlLines);
  Rows.ResultsBase = session_.ResultsBase;
  Rows.FullListSize = settings.FullListSize;
  Rows.DataListSize = settings.DataListSize;
  Rows.RunMode = static_cast<int>(settings.RunMode);
  Rows.IpcMode = host_.IpcMode();
  // Cleared so that file failures from an earlier run are not counted in this one.
  FileWatch.Clear();
  session_.RowsNotSavedChanged();
}

void RunEngine::Release() {
  Rows.CloseFiles();
  Rows.ReadList1.clear();
  Rows.ReadList2.clear();
  Rows.ClearIds();
  Decoder.Settings.IdFilterList.clear();
}

// ---- The pipeline's side ----

void RunEngine::RowWritten(const RowFiles& files) {
  bool changed = FileWatch.Record(files);
  // RecordUnsaved is on the left of ||, so it always runs. The session is told when anything
  // changed or while writing keeps failing.
  changed = RecordUnsaved() || changed;
  if (changed || FileWatch.Failing()) session_.RowsNotSavedChanged();
}

bool RunEngine::RecordUnsaved() {
  bool changed = false;
  // Each batch of rows the row writer could not save is recorded against its file.
  for (const UnsavedRows& lost : Rows.TakeUnsaved())
    changed = FileWatch.Record(lost.File, lost.Rows) || changed;
  return changed;
}

void RunEngine::Log(const std::string& line) {
  LogAdd(line);
}

bool RunEngine::Yield() {
  toolkit::LetMessagesRun();
  // False once the run stopped or a newer run began: the Generation set by tmrAcquisitionsTimer
  // then no longer matches.
  return session_.Running && session_.RunGeneration == Generation;
}

void RunEngine::ScrollGauges() {
  if (RowView* view = Rows.View()) view->ScrollGauges();
}

bool RunEngine::Supervising() const {
  return session_.Supervising;
}

void RunEngine::SupervisionTick() {
  session_.SupervisedIds.Tick();
}

bool RunEngine::LsePresent() const {
  return LseType != 0;
}

void RunEngine::LseSample(int level) {
  // A sample that Sample accepts marks channel 0 active at full level.
  if (Lse.Sample(LseType, level)) Acq.ChannelAttachments[0].Activity = 100;
}

void RunEngine::WriteLseRow() {
  Pipeline.WriteEventRow(Lse.LseRow(LseType, Rows.TimePrefix(Acq.SampleCount, nullptr)));
}

int RunEngine::LseHistoryPosition() const {
  return Lse.LseHistoryIndex;
}

int RunEngine::LseOffset() const {
  return session_.CheckedValues.LSEOffset;
}

LseHistoryEntry RunEngine::LseHistoryAt(int index) const {
  // Masking with kLseHistorySize - 1 wraps the position; with a size of 16, index 18 reads entry
  // 2.
  return Lse.LseHistory[static_cast<std::size_t>(index & (kLseHistorySize - 1))];
}

// ---- The row writer's side ----

void RunEngine::CountEMCFrame(int channel, TRXREC& rec) {
  // Without a cycle, the frame is not counted.
  if (Cycle) Cycle->CountEMCFrame(channel, rec);
}

void RunEngine::CountTSTLFFrame(int channel, TRXREC& rec) {
  if (Cycle) Cycle->CountTSTLFFrame(channel, rec);
}

void RunEngine::ChannelActivity(int channel) {
  // An out-of-range channel is ignored.
  if (channel >= 0 && channel < kChannelCount)
    Acq.ChannelAttachments[static_cast<std::size_t>(channel)].Activity = 100;
}

bool RunEngine::Supervising() {
  return session_.Supervising;
}

void RunEngine::SuperviseRow(const std::string& id, const std::string& row) {
  session_.SupervisedIds.SuperviseRow(id, row);
}

bool RunEngine::PluginRowGraphical(const std::string& row) {
  return ::PluginRowGraphical(host_.Plugins(), row);
}

void RunEngine::UpdateGaugeFromCandidate(int j) {
  // CurrentCandidate is clamped into the graphics table. The Shown flags are cleared after the
  // update, so the next one shows only the fields set since.
  TFrameGraphic& g = Decoder.FrameGraphics[static_cast<std::size_t>(
      std::clamp(Acq.CurrentCandidate, 0, kFrameGraphics - 1))];
  if (RowView* view = Rows.View())
    view->UpdateGauge(j, g.PlotValue, g.FieldNames, g.FieldValues, g.Shown);
  g.Shown.fill(false);
}

std::string RunEngine::LseSpeedText() {
  return Lse.LseSpeedText;
}

void RunEngine::AfterRow() {
  session_.ReadListRowAdded();
}
