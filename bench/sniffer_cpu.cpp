// CPU use of the Sniffer panel's monitor while the Rx board streams: the program in this process
// against the box simulator, channel 2 toggling, for a few seconds (argument 1, 5 by default).
// Prints the GUI thread's CPU time over the wall time (the simulator's threads are not counted).
#include <time.h>

#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/start_up.h"
#include "app/tfrm_main.h"
#include "boxsim.h"
#include "plugins/tfrm_analysis.h"
#include "pulse_pattern.h"
#include "toolkit/application.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  toolkit::TApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);

  char tmpl[] = "/tmp/tellavix-bench-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("TELLAVIX_HOME", home.c_str(), 1);
  std::ofstream(home + "/Test.cfg", std::ios::binary) << "";
  std::ofstream(home + "/LastConfiguration.dat", std::ios::binary) << home + "/Test.cfg";
  int result = 0;
  {
    boxsim::Box box;
    setenv("TELLAVIX_PORTS", box.PortFolder().c_str(), 1);
    box.Tx().SetChannelLevel(1, 200);
    box.Rx().SetIdleLevels(0x03);
    // Pulses of 10 and 12 samples on channel 2, kept ahead of the stream.
    boxsim::PulseFeeder feeder(box.Rx(), boxsim::PulsePattern{2, {10, 12}}, 0x03);
    toolkit::ScriptedResponder prompts;
    std::unique_ptr<TfrmMain> main = StartProgram("");
    TfrmAnalysis* frmAnalysis = main->Windows().frmAnalysis;
    double cpu0 = 0, cpu1 = 0;
    std::uint32_t samples0 = 0, samples1 = 0;
    auto wall0 = std::chrono::steady_clock::now(), wall1 = wall0;
    QTimer probe;
    int phase = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
      if (toolkit::FromQ(frmAnalysis->butTestSniffer->text()) != "Stop") return;
      const auto now = std::chrono::steady_clock::now();
      if (phase == 0) {
        // Past the first display period, so that the labels are in their steady state.
        if (frmAnalysis->Sniffer.SampleCount() < 20000) return;
        cpu0 = ThreadCpuSeconds();
        samples0 = frmAnalysis->Sniffer.SampleCount();
        wall0 = now;
        phase = 1;
      } else if (now - wall0 >= std::chrono::duration<double>(seconds)) {
        cpu1 = ThreadCpuSeconds();
        samples1 = frmAnalysis->Sniffer.SampleCount();
        wall1 = now;
        probe.stop();
        frmAnalysis->butTestSniffer->click();
      }
    });
    probe.start(10);
    frmAnalysis->butTestSniffer->click();
    const double wall = std::chrono::duration<double>(wall1 - wall0).count();
    if (phase == 0 || wall <= 0) {
      std::fprintf(stderr, "sniffer_cpu: the monitor did not stream\n");
      result = 1;
    } else {
      std::printf(
          "Sniffer monitor: %.1f %% of one core on the GUI thread over %.1f s, %.0f samples/s\n",
          100.0 * (cpu1 - cpu0) / wall, wall, (samples1 - samples0) / wall);
    }
    main.reset();
  }
  std::filesystem::remove_all(home);
  return result;
}
