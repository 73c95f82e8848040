// boxsim: plays the box's two boards until SIGINT or SIGTERM. The first line on standard output is
// the port folder to put in TELLAVIX_PORTS; the rest goes to standard error.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "boot_loader.h"
#include "boxsim.h"
#include "controller.h"
#include "pulse_pattern.h"
#include "receivers.h"

namespace {

constexpr const char* kUsage =
    "usage: boxsim [options]\n"
    "  --tx N            COM number of the Tx board (1)\n"
    "  --rx N            COM number of the Rx board (2)\n"
    "  --dead N,M,...    further ports where nothing answers\n"
    "  --folder DIR      port folder (a temporary one by default)\n"
    "  --tx-id N         ID the Tx board answers (105)\n"
    "  --rx-id N         ID the Rx board answers (150)\n"
    "  --version A.B.C   firmware version of both boards (4.1.1)\n"
    "  --image FILE      firmware image: a board programmed with it runs v4.1.1 afterwards\n"
    "  --delay MS        delay before every reply\n"
    "  --receivers LIST  what the four receivers plugged into the box read, the external input\n"
    "                    first: receiver type names or readings 0..1023 separated by commas,\n"
    "                    for example \"not connected,RF 433.92MHz\" (left out: not connected)\n"
    "  --silent tx|rx    that board answers nothing\n"
    "  --busy tx|rx      that board's port is held by another program\n"
    "  --stream FILE     recorded stream bytes the Rx board sends first, then idle\n"
    "  --idle-levels N   levels of the idle samples of the Rx stream, bit k = channel k (0)\n"
    "  --pulses C:W,...  channel C of the Rx stream toggles with these widths (samples of\n"
    "                    10 us), high first, over and over\n"
    "  --frame-period MS the Tx board emits a frame every MS ms, whatever its bytes say\n"
    "  --ignore-stops N  the Tx board lets the first N stops (00) of each emission go by\n"
    "  --fe-before-fc    the Tx board answers a frame command FE FC instead of FC\n"
    "  --controller N    the EMC / TSTLF test controller on COM N\n"
    "  --controller-send MS:TEXT\n"
    "                    the controller sends TEXT MS ms after its previous send (repeatable;\n"
    "                    \\r, \\n and \\\\ are CR, LF and a backslash), e.g. \"500:INIT\\r\"\n"
    "  --controller-silent  the controller leaves RFOFF and RFON unanswered\n"
    "  --trace           print the bytes each board receives and the Tx board's emissions\n"
    "  --control         read commands from standard input, one a line, until its end:\n"
    "                    telegram CH CHIPS CHIP_SAMPLES IDLE_SAMPLES  queues a chip string\n"
    "                    of '0' and '1' on Rx channel CH (0..3)\n";

// Takes only the whole text as a decimal int. Empty text, trailing characters and values out of
// int range all throw.
int ToInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("not a number: " + std::string(text));
  }
  return value;
}

// Splits on every separator, so an empty field such as the middle of "1,,2" or the end of "1,"
// throws through ToInt.
std::vector<int> ToInts(std::string_view text, char separator) {
  std::vector<int> values;
  while (true) {
    const auto at = text.find(separator);
    values.push_back(ToInt(text.substr(0, at)));
    if (at == std::string_view::npos) return values;
    text.remove_prefix(at + 1);
  }
}

// The defaults match the values the usage text gives.
struct Settings {
  boxsim::Options options;
  int txId = 105, rxId = 150;
  std::vector<int> version{4, 1, 1};
  int delayMs = 0;
  std::array<int, 4> receivers{};
  std::vector<std::string> silent, busy;
  std::string stream;
  std::string image;
  int idleLevels = 0;
  std::optional<boxsim::PulsePattern> pulses;
  int framePeriodMs = 0;
  int ignoredStops = 0;
  bool feBeforeFc = false;
  bool trace = false;
  int controllerCom = 0;  // 0: no controller
  std::vector<boxsim::ControllerStep> controllerSteps;
  bool controllerSilent = false;
  bool control = false;
};

// Flags without a value are handled first. Every other argument takes the next one as its value. A
// repeated option keeps its last value, except --controller-send, --silent and --busy, which
// collect every occurrence.
Settings Parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--trace") {
      s.trace = true;
      continue;
    }
    if (flag == "--control") {
      s.control = true;
      continue;
    }
    if (flag == "--fe-before-fc") {
      s.feBeforeFc = true;
      continue;
    }
    if (flag == "--controller-silent") {
      s.controllerSilent = true;
      continue;
    }
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // A trailing option with no value is reported here rather than read past argv.
    if (i + 1 >= argc) throw std::invalid_argument("missing value after " + std::string(flag));
    const std::string_view value = argv[++i];
    if (flag == "--tx") {
      s.options.txCom = ToInt(value);
    } else if (flag == "--rx") {
      s.options.rxCom = ToInt(value);
    } else if (flag == "--dead") {
      s.options.deadComs = ToInts(value, ',');
    } else if (flag == "--folder") {
      s.options.portFolder = value;
    } else if (flag == "--tx-id") {
      s.txId = ToInt(value);
    } else if (flag == "--rx-id") {
      s.rxId = ToInt(value);
    } else if (flag == "--version") {
      s.version = ToInts(value, '.');
      // Exactly three numbers are required because main reads version[0..2] without checking.
      if (s.version.size() != 3) throw std::invalid_argument("version needs three numbers");
    } else if (flag == "--delay") {
      s.delayMs = ToInt(value);
    } else if (flag == "--receivers") {
      s.receivers = boxsim::ReceiverLevels(value);
    } else if (flag == "--image") {
      s.image = value;
    } else if (flag == "--stream") {
      s.stream = value;
    } else if (flag == "--idle-levels") {
      s.idleLevels = ToInt(value);
    } else if (flag == "--pulses") {
      s.pulses = boxsim::PulsePattern::Parse(value);
    } else if (flag == "--frame-period") {
      s.framePeriodMs = ToInt(value);
    } else if (flag == "--ignore-stops") {
      s.ignoredStops = ToInt(value);
    } else if (flag == "--controller") {
      s.controllerCom = ToInt(value);
    } else if (flag == "--controller-send") {
      s.controllerSteps.push_back(boxsim::ParseControllerStep(value));
    } else if (flag == "--silent" || flag == "--busy") {
      // Only the exact words "tx" and "rx" are accepted, since main picks the board by comparing
      // against "tx".
      if (value != "tx" && value != "rx")
        throw std::invalid_argument("tx or rx after " + std::string(flag));
      (flag == "--silent" ? s.silent : s.busy).emplace_back(value);
    } else {
      throw std::invalid_argument("unknown option " + std::string(flag));
    }
  }
  return s;
}

// Prints only the bytes received since the last call and moves shown past them. hex holds a space,
// two digits and the terminating NUL.
void Trace(const char* name, const boxsim::Board& board, std::size_t& shown) {
  const auto received = board.Received();
  if (received.size() <= shown) return;
  std::string line = std::string(name) + " <-";
  for (std::size_t i = shown; i < received.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", received[i].value);
    line += hex;
  }
  shown = received.size();
  std::fprintf(stderr, "%s\n", line.c_str());
}

// shown counts the emissions already printed, so each emission is printed once, even though
// Emissions keeps growing.
void TraceEmissions(const boxsim::Board& tx, std::size_t& shown) {
  const auto emissions = tx.Emissions();
  for (; shown < emissions.size(); ++shown) {
    const boxsim::LfEmission& e = emissions[shown];
    if (e.carrier) {
      std::fprintf(stderr, "Tx carrier: level %d, %d ms\n", e.levelCode, e.carrierMs);
    } else {
      std::fprintf(stderr, "Tx frame: level %d, count %d, interframe %d ms, chip %d us, chips %s\n",
                   e.levelCode, e.count, e.interframe, e.chipUs, e.chips.c_str());
    }
  }
}

void TraceController(const boxsim::TestController& controller, std::size_t& shown) {
  const auto lines = controller.Received();
  for (; shown < lines.size(); ++shown)
    std::fprintf(stderr, "Controller <- %s\n", lines[shown].text.c_str());
}

// One command line of --control; false (said on standard error) when it is not one.
bool Control(boxsim::Box& box, const std::string& line) {
  std::istringstream in(line);
  std::string word, chips;
  int channel = 0, chipSamples = 0, idle = 0;
  // A blank or whitespace-only line is not an error.
  if (!(in >> word)) return true;
  // Words after the four fields are ignored. A missing or non-numeric field fails the extraction
  // and falls through to "not a command".
  if (word == "telegram" && in >> channel >> chips >> chipSamples >> idle) {
    try {
      box.Rx().QueueTelegram(channel, chips, chipSamples, idle);
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "boxsim: %s: %s\n", line.c_str(), e.what());
      return false;
    }
  }
  std::fprintf(stderr, "boxsim: not a command: %s\n", line.c_str());
  return false;
}

// Reads standard input until its end (then the simulator stops) or until stop is set.
void ReadControl(boxsim::Box& box, const std::atomic<bool>& stop) {
  std::string pending;
  char buf[4096];
  while (!stop) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // The 100 ms timeout makes the loop check stop at least that often, even when no input
    // arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    // End of input or a read error stops reading. An unterminated last line left in pending is
    // dropped.
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    // A line may arrive split across reads, so only complete lines are taken from the front and
    // the rest waits in pending.
    for (auto at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
      Control(box, pending.substr(0, at));
      pending.erase(0, at + 1);
    }
  }
  // At the end of input, SIGTERM stops the main loop's signal wait. This is skipped when main is
  // already leaving and has set stop.
  if (!stop) kill(getpid(), SIGTERM);
}

}  // namespace

// Exit code 2 means the arguments could not be parsed, 1 means setting up failed, and 0 means a
// stop signal arrived.
int main(int argc, char** argv) {
  Settings settings;
  try {
    settings = Parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boxsim: %s\n%s", e.what(), kUsage);
    return 2;
  }

  // Blocked before the service threads start, so that only sigtimedwait below takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Locals are destroyed in reverse order. joiner stops the control thread first, then controller
  // and feeder go, and only then box, whose Rx board feeder and the control thread still use.
  try {
    boxsim::Box box(settings.options);
    box.Tx().SetId(settings.txId);
    box.Rx().SetId(settings.rxId);
    // Both boards get the same version and reply delay.
    for (boxsim::Board* board : {&box.Tx(), &box.Rx()}) {
      board->SetVersion(settings.version[0], settings.version[1], settings.version[2]);
      board->SetReplyDelay(std::chrono::milliseconds(settings.delayMs));
    }
    for (const std::string& which : settings.silent)
      (which == "tx" ? box.Tx() : box.Rx()).SetSilent(true);
    for (const std::string& which : settings.busy)
      (which == "tx" ? box.Tx() : box.Rx()).SetBusy(true);
    // The Tx board's converter measures the receivers.
    for (int c = 0; c < 4; ++c) box.Tx().SetChannelLevel(c, settings.receivers[c]);
    if (!settings.stream.empty()) box.Rx().PlayFile(settings.stream);
    // The whole file is read into one string before parsing, and both boards' boot loaders get the
    // same records.
    if (!settings.image.empty()) {
      std::ifstream in(settings.image, std::ios::binary);
      if (!in) throw std::runtime_error("boxsim: cannot read " + settings.image);
      const auto records = boxsim::BootLoader::ParseImage(
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
      for (boxsim::Board* board : {&box.Tx(), &box.Rx()})
        board->Boot().SetImage(records, {4, 1, 1});
    }
    box.Rx().SetIdleLevels(settings.idleLevels);
    std::optional<boxsim::PulseFeeder> feeder;
    if (settings.pulses)
      feeder.emplace(box.Rx(), *settings.pulses, static_cast<std::uint8_t>(settings.idleLevels));
    // A frame period of 0 leaves the period to the frame command's bytes.
    box.Tx().SetFramePeriod(std::chrono::milliseconds(settings.framePeriodMs));
    box.Tx().SetIgnoredStops(settings.ignoredStops);
    box.Tx().SetFeBeforeFc(settings.feBeforeFc);

    std::unique_ptr<boxsim::TestController> controller;
    if (settings.controllerCom != 0) {
      const auto& o = settings.options;
      // The controller's COM number must differ from the Tx, Rx and dead ports.
      if (settings.controllerCom == o.txCom || settings.controllerCom == o.rxCom ||
          std::find(o.deadComs.begin(), o.deadComs.end(), settings.controllerCom) !=
              o.deadComs.end())
        throw std::invalid_argument("boxsim: every port needs its own COM number");
      controller =
          std::make_unique<boxsim::TestController>(box.PortFolder(), settings.controllerCom);
      controller->SetAnswerRF(!settings.controllerSilent);
      // Each step's delay counts from the previous send, so the steps are queued in the order they
      // were given.
      for (const auto& step : settings.controllerSteps) controller->Send(step.bytes, step.delay);
    }

    // The port folder is the only output on standard output. fflush makes it readable at once when
    // stdout is a pipe.
    std::printf("%s\n", box.PortFolder().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "boxsim: Tx on COM%d (%s), Rx on COM%d (%s)", box.Tx().ComNumber(),
                 box.Tx().DevicePath().c_str(), box.Rx().ComNumber(),
                 box.Rx().DevicePath().c_str());
    for (const int com : settings.options.deadComs) std::fprintf(stderr, ", COM%d dead", com);
    if (controller) std::fprintf(stderr, ", controller on COM%d", controller->ComNumber());
    std::fprintf(stderr, "\n");

    std::atomic<bool> stopControl = false;
    std::thread control;
    if (settings.control) control = std::thread(ReadControl, std::ref(box), std::cref(stopControl));
    // On normal exit and on an exception alike, the destructor sets stop, and the reader sees it
    // within one poll timeout before the join.
    struct Joiner {
      std::atomic<bool>& stop;
      std::thread& thread;
      ~Joiner() {
        stop = true;
        if (thread.joinable()) thread.join();
      }
    } joiner{stopControl, control};

    // Each counter remembers how much of its list has been printed.
    std::size_t txShown = 0, rxShown = 0, emissionsShown = 0, controllerShown = 0;
    const timespec tick{0, 100'000'000};
    while (true) {
      // With tracing, the wait returns every 100 ms so the new traffic can be printed. Without it,
      // the thread sleeps until a stop signal arrives.
      const int signal = settings.trace ? sigtimedwait(&stopSignals, nullptr, &tick)
                                        : sigwaitinfo(&stopSignals, nullptr);
      if (signal == SIGINT || signal == SIGTERM) break;
      if (settings.trace) {
        Trace("Tx", box.Tx(), txShown);
        Trace("Rx", box.Rx(), rxShown);
        TraceEmissions(box.Tx(), emissionsShown);
        if (controller) TraceController(*controller, controllerShown);
      }
    }
  } catch (const std::exception& e) {
    // Setup errors, such as an unreadable image or a COM conflict, end the program here.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
