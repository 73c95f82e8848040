// A saved 100 s acquisition replayed through the run engine as a run takes it: the RF analysis of
// twelve descriptions, their attribution to three receivers, the slicer, the decoder and the row
// writer with its XML files in a temporary folder (the window's lists left out). The argument:
// 1 with result files, 0 with "No files". x_realtime is seconds of stream per second of replay.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"
#include "quiet_row_host.h"
#include "replay_acquisition.h"
#include "run/core/alert_state.h"
#include "run/core/run_pipeline.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSamples = 100LL * replay::kSamplesPerSecond;
constexpr double kTelegramsPerSecond = 30;

// The run's pipeline as the run session holds it, with a host and a view that show nothing.
struct Engine {
  Engine() {
    pipeline.SetSampleYieldEvery(256);  // as in the run session
    pipeline.Rows.SetView(&host);
    pipeline.Decoder.AlertState = &alert;
    pipeline.Decoder.Settings.ReceiverNames = {"not connected", replay::kReceivers[0],
                                               replay::kReceivers[1], replay::kReceivers[2]};
  }
  struct Host final : QuietRowHost {
    void RowWritten(const RowFiles&) override { ++written; }
    std::int64_t written = 0;
  } host;
  TAlertState alert;
  RFDescriptions compiled;
  RunPipeline pipeline{host, compiled};
  Acquisition& acq = pipeline.Acq;
  ResultRows& rows = pipeline.Rows;
};

struct SavedAcquisition {
  fs::path dir;
  std::string path;
  std::int64_t telegrams = 0;
  SavedAcquisition() {
    std::string pattern = (fs::temp_directory_path() / "engine-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    path = (dir / "last.bin").string();
    const replay::Samples s = replay::MakeSamples(kSamples, kTelegramsPerSecond, 17);
    telegrams = s.telegrams;
    if (!replay::WriteAcquisitionFile(path, s.levels)) path.clear();
  }
  ~SavedAcquisition() { fs::remove_all(dir); }
};

void BM_EngineReplay(benchmark::State& state) {
  static SavedAcquisition saved;
  if (saved.path.empty()) return state.SkipWithError("acquisition not written");
  const bool files = state.range(0) != 0;

  RFAnalysis analysis = AnalyseRFDescriptions(replay::AllDescriptionItems(), PwmChips{});
  if (!analysis.ok) return state.SkipWithError(analysis.log.back().c_str());
  Engine engine;
  engine.compiled.RFDescriptionTable = analysis.table;
  engine.compiled.RFDescriptionCount = analysis.count;
  engine.compiled.FieldTables = analysis.tables;
  std::vector<AttributionColumn> columns;
  for (int r = 0; r < 3; ++r) {
    columns.push_back({true, replay::kReceivers[r], "ASK", replay::DescriptionNames(r)});
  }
  if (!engine.acq.AttributeDescriptions(
          {"not connected", replay::kReceivers[0], replay::kReceivers[1], replay::kReceivers[2]},
          columns))
    return state.SkipWithError("attribution failed");

  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = saved.dir / ("run" + std::to_string(++run));
    fs::create_directory(folder);
    engine.rows.NoFiles = !files;
    engine.rows.ResultsBase = (folder / "Bench").string();
    engine.rows.StartRun();
    engine.acq.Reset();
    engine.host.written = 0;
    state.ResumeTiming();
    if (!engine.acq.Replay(saved.path)) return state.SkipWithError("replay failed");
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
  }
  state.counters["telegrams"] = static_cast<double>(saved.telegrams);
  state.counters["rows"] = static_cast<double>(engine.host.written);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSamples) / replay::kSamplesPerSecond *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineReplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
