// The run window's engine: the slicer, the decoder and the row writer, with the window's side of
// each (lists, lamps, log, the message loop).
#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "run/core/alert_state.h"
#include "run/core/lse_sensor.h"
#include "run/core/row_file_watch.h"
#include "run/core/run_pipeline.h"
#include "run/tfrm_run.h"

class QCheckBox;
class QListWidget;
class QTimer;
class QWidget;

struct TfrmRun::RunEngine final : PipelineHost {
  explicit RunEngine(TfrmRun& window);

  // Settings of the windows copied at run start.
  void StartRun();
  // Drops the lists and tables (the window is closing).
  void Release();
  // lblRowsNotSaved as the file watch has it.
  void ShowRowsNotSaved();

  TfrmRun& run;
  RunPipeline Pipeline{*this, run.Descriptions};
  Acquisition& Acq = Pipeline.Acq;
  FrameDecoder& Decoder = Pipeline.Decoder;
  ResultRows& Rows = Pipeline.Rows;
  RowFileWatch FileWatch;  // files that cannot be written: logged, lblRowsNotSaved lit
  TAlertState AlertState;
  LseSensor Lse;
  char LseType = 0;  // the sensor on channel 0 at run start: 'O', 'M' or none
  // The "Max XML lines" in force: the run configuration's as it is at each row; a text the
  // check before the run would refuse keeps the last one.
  int MaxXmlLines = 32000;
  unsigned Generation = 0;  // the run generation the current drain belongs to

  // Rows lost to a held file closed for good (see ResultRows::TakeUnsaved) go to FileWatch;
  // true when its Failing() changed.
  bool RecordUnsaved();

  // The pipeline's side.
  void RowWritten(const RowFiles& files) override;
  void Log(const std::string& line) override;
  bool Yield() override;
  void ScrollGauges() override;
  bool LsePresent() const override;
  // The supervision's countdowns follow the replayed stream.
  bool Supervising() const override;
  void SupervisionTick() override;
  void LseSample(int level) override;
  void WriteLseRow() override;
  int LseHistoryPosition() const override;
  int LseOffset() const override;
  LseHistoryEntry LseHistoryAt(int index) const override;

  // The row writer's side.
  void CountEMCFrame(int channel, TRXREC& rec) override;
  void CountTSTLFFrame(int channel, TRXREC& rec) override;
  void ChannelActivity(int channel) override;
  void AddFullRow(const RowItem& row, int maxItems) override;
  bool Supervising() override;
  void SuperviseRow(const std::string& id, const std::string& row) override;
  bool PluginRowGraphical(const std::string& row) override;
  void RepaintBargraph() override;
  void AddBar() override;
  void RewriteBar(int j) override;
  void AddIdLine(const std::string& id) override;
  void SetIdLine(int j, const std::string& id) override;
  int SelectedId() override;
  void ShowIdRows(int j, const std::deque<RowItem>& rows) override;
  void AddIdRow(int j, const RowItem& row, int maxItems) override;
  void ShowGauge(int j, const std::string& id) override;
  void UpdateGauge(int j, const GaugeValues& values) override;
  void UpdateGaugeFromCandidate(int j) override;
  std::string LseSpeedText() override;
  void AfterRow() override;

  // The rows of one drain or replay are painted once, at its end (and a list that rows keep
  // coming to at most every kListPaintMs): the result lists the rows change take no repaint
  // meanwhile, though the drain lets the message loop run, and select their last row once.
  static constexpr int kListPaintMs = 200;
  void BeginRowBurst();
  void EndRowBurst();
  // Paints at once what the bursts held.
  void ReleaseRows();
  // The clock of that coalescing, and what arms the one pending release after ms (by default a
  // single-shot timer of the window that calls ReleaseRows). Tests put a manual clock and tick
  // here, so that what they count never depends on how fast the machine is.
  std::function<std::chrono::steady_clock::time_point()> PaintClock = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<void(int ms)> ArmRelease;

 private:
  void Hold(QListWidget* list);
  // Selects the last row when the box is checked.
  void AutoScroll(QListWidget* list, QCheckBox* box);
  bool burst_ = false;
  std::vector<QPointer<QWidget>> held_;
  std::vector<std::pair<QPointer<QListWidget>, QPointer<QCheckBox>>> scrolls_;
  QTimer* releaseTimer_ = nullptr;
  bool releasePending_ = false;
  std::chrono::steady_clock::time_point released_{};
  // lstDatas shows the rows of entry datasEntry_, datasCount_ of them; -1 when not known.
  int datasEntry_ = -1;
  int datasCount_ = 0;
};

// Arms a run timer again when the handler that stopped it ends, however it ends, but only while
// the run it belongs to goes on.
class RunTimerGuard {
 public:
  RunTimerGuard(TfrmRun& run, QTimer* timer);
  ~RunTimerGuard();
  RunTimerGuard(const RunTimerGuard&) = delete;
  RunTimerGuard& operator=(const RunTimerGuard&) = delete;
  unsigned Generation() const { return generation_; }

 private:
  TfrmRun& run_;
  QTimer* timer_;
  unsigned generation_;
};
