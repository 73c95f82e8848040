// The program in a live run for bench/live_run_cpu.sh, which measures its CPU from /proc:
//   tellavix_live_run stream FILE SECONDS   writes SECONDS of the benchmark acquisition at 50
//                                           telegrams a second as the Rx board's stream bytes
//   tellavix_live_run run SECONDS           starts the program as a user does (main window
//                                           maximised, Run tab and "Rx Full-Datas" on screen),
//                                           starts a run on the box of TELLAVIX_PORTS, prints
//                                           "running ...", and after SECONDS stops the run, prints
//                                           "rows N" and ends
#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/tfrm_main.h"
#include "program_setup.h"
#include "replay_acquisition.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "toolkit/application.h"

namespace {

constexpr double kTelegramsPerSecond = 50;

int Usage() {
  std::fputs("usage: tellavix_live_run stream FILE SECONDS | run SECONDS\n", stderr);
  return 2;
}

int Seconds(std::string_view text) {
  int s = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), s);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && s > 0 ? s : 0;
}

int Stream(const std::string& path, int seconds) {
  const replay::Samples s = replay::MakeSamples(
      static_cast<std::int64_t>(seconds) * replay::kSamplesPerSecond, kTelegramsPerSecond, 17);
  if (!replay::WriteStreamFile(path, s.levels)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  std::printf("telegrams %lld\n", static_cast<long long>(s.telegrams));
  return 0;
}

int Run(int argc, char** argv, int seconds) {
  const std::string home = bench::PrepareProgram();
  int rc = 0;
  {
    toolkit::TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    std::unique_ptr<TfrmMain> frmMain = bench::StartConfiguredProgram();
    TfrmRun* frmRun = frmMain->Windows().frmRun;
    frmMain->acRunStartExecute();  // Ctrl+Alt+R
    if (!frmRun->Session().Running) {
      std::fputs("the run did not start\n", stderr);
      rc = 1;
    } else {
      QCoreApplication::processEvents();
      std::printf("running, main window %dx%d, Full list %dx%d on screen: %s\n", frmMain->width(),
                  frmMain->height(), frmRun->lstFull->width(), frmRun->lstFull->height(),
                  frmRun->lstFull->isVisible() ? "yes" : "no");
      std::fflush(stdout);
      QTimer::singleShot(seconds * 1000, [frmRun] {
        const ResultRows& r = frmRun->Session().Engine->Rows;
        const int rows = r.FullFileIndex == 0 ? 0 : r.FullRowCount;
        frmRun->StopRun();
        std::printf("rows %d\n", rows);
        std::fflush(stdout);
        // Not quit(): that closes the windows, and this may run inside a drain's yield.
        QCoreApplication::exit(0);
      });
      rc = app.exec();
    }
    bench::EndProgram(std::move(frmMain), home);
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "stream" && Seconds(argv[3]))
    return Stream(argv[2], Seconds(argv[3]));
  if (argc == 3 && std::string_view(argv[1]) == "run" && Seconds(argv[2]))
    return Run(argc, argv, Seconds(argv[2]));
  return Usage();
}
