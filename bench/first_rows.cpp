// How long the program holds its event loop from a run's start through its first rows, as a user
// starts it: the program in this process (main window maximised on a 1920x1080 offscreen screen,
// Run tab and "Rx Full-Datas" on screen, result files written), the box simulator in this
// process streaming the benchmark acquisition at 50 telegrams a second on three receivers.
//
//   tellavix_first_rows [rf|dtlg]
//
// rf: a plain RF run. dtlg: the same with the data logger against the instrument simulator,
// which scans 40 channels every 10 ms (4000 readings a second, far faster than a bench needs).
// A 1 ms timer of the GUI thread notes the longest time between two of its ticks: during the
// start (Ctrl+Alt+R until the run is under way), and from the first row on for 3 s. One run, in
// a program just started (its caches empty, as a user's first run); repeat it from the shell.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/tfrm_main.h"
#include "boxsim.h"
#include "plugins/tfrm_analysis.h"
#include "program_setup.h"
#include "replay_acquisition.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/application.h"
#include "toolkit/qt_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double kTelegramsPerSecond = 50;
constexpr int kStreamSeconds = 20;

// The longest stretch between two ticks of a 1 ms timer, since the last Reset.
class Holds {
 public:
  Holds() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    Reset();
    timer_.start();
  }
  void Reset() {
    last_ = Clock::now();
    longest_ = {};
  }
  void Tick() {
    const auto now = Clock::now();
    if (now - last_ > longest_) {
      longest_ = now - last_;
      from_ = last_;
    }
    last_ = now;
  }
  double LongestMs() const { return Ms(longest_).count(); }
  // When the longest stretch began, in seconds of the monotonic clock (perf's with
  // -k CLOCK_MONOTONIC): where to look in a profile.
  double LongestFrom() const {
    return std::chrono::duration<double>(from_.time_since_epoch()).count();
  }

 private:
  QTimer timer_;
  Clock::time_point last_;
  Clock::time_point from_;
  Clock::duration longest_{};
};

struct Figures {
  double startMs = 0;      // the start's longest hold
  double firstRowsMs = 0;  // the longest hold in the 3 s from the first row on
  double startFrom = 0, firstRowsFrom = 0;
  int rows = 0;
};

// The data logger's file: 40 channels scanned every 10 ms, for ever.
std::string DtlgFile(const std::string& home) {
  const std::string path = home + "/bench.dtlg";
  std::ofstream out(path, std::ios::binary);
  const char sep = '\xAC';
  out << "[COMMANDS]\r\nNbr=5\r\n";
  out << "L0=V" << sep << "CONF:VOLT:DC 10,0.01,(@101:140)" << sep << "x*2" << sep << "V\r\n";
  out << "L1=Format" << sep << "FORM:READ:TIME ON;:FORM:READ:CHAN ON;:FORM:READ:UNIT OFF\r\n";
  out << "L2=Trigger" << sep << "TRIG:SOUR TIMER;:TRIG:TIMER 0.01\r\n";
  out << "L3=Count" << sep << "TRIG:COUN INF\r\n";
  out << "L4=Start" << sep << "INIT\r\n";
  return path;
}

Figures OneRun(int argc, char** argv, bool dtlg) {
  const std::string home = bench::PrepareProgram();
  Figures f;
  {
    toolkit::TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    boxsim::Box box;
    setenv("TELLAVIX_PORTS", box.PortFolder().c_str(), 1);
    const std::string stream = home + "/stream.bin";
    const replay::Samples samples = replay::MakeSamples(
        std::int64_t{kStreamSeconds} * replay::kSamplesPerSecond, kTelegramsPerSecond, 17);
    replay::WriteStreamFile(stream, samples.levels);
    box.Rx().PlayFile(stream);
    if (dtlg) setenv("TELLAVIX_GPIB_LIBRARY", GPIBSIM_PATH, 1);

    std::unique_ptr<TfrmMain> frmMain = bench::StartConfiguredProgram();
    const ProgramWindows& w = frmMain->Windows();
    if (dtlg) {
      w.frmAnalysis->txtDataLogger->setText(toolkit::ToQ(DtlgFile(home)));
      w.frmAnalysis->chkDtlgEnable->setChecked(true);
    }
    frmMain->Modified = false;
    // The program on screen and idle, as a user sees it before pressing START.
    const auto idle = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < idle) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    Holds holds;
    holds.Start();
    frmMain->acRunStartExecute();  // Ctrl+Alt+R
    QCoreApplication::processEvents();
    f.startMs = holds.LongestMs();
    f.startFrom = holds.LongestFrom();
    if (!w.frmRun->Session().Running) {
      std::fputs("the run did not start\n", stderr);
    } else {
      // The first row, then 3 s of rows.
      const auto limit = Clock::now() + std::chrono::seconds(15);
      while (w.frmRun->lstFull->count() == 0 && Clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      holds.Reset();
      const auto end = Clock::now() + std::chrono::seconds(3);
      while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      f.firstRowsMs = holds.LongestMs();
      f.firstRowsFrom = holds.LongestFrom();
      f.rows = w.frmRun->lstFull->count();
      frmMain->acRunStartExecute();
      w.frmAnalysis->WaitForBus();
    }
    bench::EndProgram(std::move(frmMain), home);
  }
  unsetenv("TELLAVIX_GPIB_LIBRARY");
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "rf";
  if (kind != "rf" && kind != "dtlg") {
    std::fputs("usage: tellavix_first_rows [rf|dtlg]\n", stderr);
    return 2;
  }
  const Figures f = OneRun(argc, argv, kind == "dtlg");
  std::printf(
      "%s: longest hold of the event loop: start %.1f ms (from %.6f s), first rows %.1f ms (from "
      "%.6f s), %d rows\n",
      kind.c_str(), f.startMs, f.startFrom, f.firstRowsMs, f.firstRowsFrom, f.rows);
  return 0;
}
