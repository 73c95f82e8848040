// The engine benchmark's 100 s acquisition replayed through the program's run window, as
// "Reload last acquisitions" does it: the program started on the offscreen platform with its
// main window maximised on a 1920x1080 screen, the Run tab and the "Rx Full-Datas" page on
// screen, result files written. Timed from the replay's start until every event it left behind
// (layouts, paints) has been handled. x_realtime is seconds of stream per second of replay.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <filesystem>
#include <string>

#include "app/tfrm_main.h"
#include "link/tfrm_hardware.h"
#include "program_setup.h"
#include "replay_acquisition.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "toolkit/application.h"

namespace {

constexpr std::int64_t kSamples = 100LL * replay::kSamplesPerSecond;
constexpr double kTelegramsPerSecond = 30;

std::string g_home;
TfrmMain* g_main = nullptr;  // the program's, for the benchmark function

// Lets the message loop run until nothing is left to do.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

void BM_WindowReplay(benchmark::State& state) {
  const std::string bin = g_home + "/last.bin";
  const replay::Samples samples = replay::MakeSamples(kSamples, kTelegramsPerSecond, 17);
  if (!replay::WriteAcquisitionFile(bin, samples.levels))
    return state.SkipWithError("acquisition not written");
  TfrmMain* frmMain = g_main;
  TfrmRun* frmRun = frmMain->Windows().frmRun;
  TfrmHardware* frmHardware = frmMain->Windows().frmHardware;
  frmHardware->chkTx->setChecked(false);
  frmHardware->chkRx->setChecked(false);
  int rows = 0, shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (frmRun->StartRun() != 0) return state.SkipWithError("the run did not start");
    Settle();
    frmMain->LastAcquisitionsFile = bin;
    frmMain->RequestReplay();
    state.ResumeTiming();
    frmRun->tmrAcquisitionsTimer();
    Settle();
    state.PauseTiming();
    if (frmRun->Session().AcqSource != AcquisitionSource::ReplayDone)
      return state.SkipWithError("the replay did not end");
    rows = frmRun->Session()
               .Engine->Rows.FullRowCount;  // one Full file: fewer rows than Max XML lines
    shown = frmRun->lstFull->count();
    const std::string folder = frmRun->Session().ResultsFolder;
    frmRun->StopRun();
    Settle();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    state.ResumeTiming();
  }
  state.counters["telegrams"] = static_cast<double>(samples.telegrams);
  state.counters["rows"] = rows;
  state.counters["full_list"] = shown;
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kSamples) / replay::kSamplesPerSecond *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowReplay)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_home = bench::PrepareProgram();
  int rc = 0;
  {
    toolkit::TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    std::unique_ptr<TfrmMain> main = bench::StartConfiguredProgram();
    g_main = main.get();
    Settle();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_main = nullptr;
    bench::EndProgram(std::move(main), g_home);
  }
  return rc;
}
