// The run's pipeline as the session holds it: the acquisition, the decoder and the row writer,
// the watch over the result files, the alert state and the LSE sensor, and what they need of
// the run around them. The rows show in the row writer's view (the run window's).
#pragma once

#include <string>

#include "run/core/alert_state.h"
#include "run/core/lse_sensor.h"
#include "run/core/row_file_watch.h"
#include "run/core/run_pipeline.h"

class EMCCycle;
class RunHost;
class RunSession;
namespace boardlink {
class Boards;
}
namespace model {
class Configuration;
}

class RunEngine final : public PipelineHost {
 public:
  RunEngine(RunSession& session, model::Configuration& config, boardlink::Boards& boards,
            RunHost& host);

  // What the pipeline takes of the run's settings and of the boards at the start.
  void StartRun();
  // Drops the lists and tables (the run window is closing).
  void Release();
  // Rows lost to a held file closed for good (see ResultRows::TakeUnsaved) go to FileWatch;
  // true when its Failing() changed.
  bool RecordUnsaved();

  RunPipeline Pipeline;
  Acquisition& Acq = Pipeline.Acq;
  FrameDecoder& Decoder = Pipeline.Decoder;
  ResultRows& Rows = Pipeline.Rows;
  RowFileWatch FileWatch;  // files that cannot be written: logged, the lamp lit
  TAlertState AlertState;
  LseSensor Lse;
  char LseType = 0;  // the sensor on channel 0 at run start: 'O', 'M' or none
  // The "Max XML lines" in force: the run configuration's as it is at each row; a text the
  // check before the run would refuse keeps the last one.
  int MaxXmlLines = 32000;
  unsigned Generation = 0;  // the run generation the current drain belongs to
  // The EMC / TSTLF cycle that counts the frames (made by the session at the first such run);
  // none before.
  EMCCycle* Cycle = nullptr;

  // The pipeline's side.
  void RowWritten(const RowFiles& files) override;
  void Log(const std::string& line) override;
  bool Yield() override;
  void ScrollGauges() override;
  bool LsePresent() const override;
  // The supervision's countdowns follow the stream, live or replayed.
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
  bool Supervising() override;
  void SuperviseRow(const std::string& id, const std::string& row) override;
  bool PluginRowGraphical(const std::string& row) override;
  void UpdateGaugeFromCandidate(int j) override;
  std::string LseSpeedText() override;
  void AfterRow() override;

 private:
  RunSession& session_;
  model::Configuration& config_;
  boardlink::Boards& boards_;
  RunHost& host_;
};
