// boxsim: plays the box's two boards until SIGINT or SIGTERM. The first line on standard output is
// the port folder to put in TELLAVIX_PORTS; the rest goes to standard error.
#include <signal.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "boxsim.h"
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
    "  --trace           print the bytes each board receives and the Tx board's emissions\n";

int ToInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("not a number: " + std::string(text));
  }
  return value;
}

std::vector<int> ToInts(std::string_view text, char separator) {
  std::vector<int> values;
  while (true) {
    const auto at = text.find(separator);
    values.push_back(ToInt(text.substr(0, at)));
    if (at == std::string_view::npos) return values;
    text.remove_prefix(at + 1);
  }
}

struct Settings {
  boxsim::Options options;
  int txId = 105, rxId = 150;
  std::vector<int> version{4, 1, 1};
  int delayMs = 0;
  std::array<int, 4> receivers{};
  std::vector<std::string> silent, busy;
  std::string stream;
  int idleLevels = 0;
  std::optional<boxsim::PulsePattern> pulses;
  int framePeriodMs = 0;
  int ignoredStops = 0;
  bool feBeforeFc = false;
  bool trace = false;
};

Settings Parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (flag == "--trace") {
      s.trace = true;
      continue;
    }
    if (flag == "--fe-before-fc") {
      s.feBeforeFc = true;
      continue;
    }
    if (flag == "--help" || flag == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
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
      if (s.version.size() != 3) throw std::invalid_argument("version needs three numbers");
    } else if (flag == "--delay") {
      s.delayMs = ToInt(value);
    } else if (flag == "--receivers") {
      s.receivers = boxsim::ReceiverLevels(value);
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
    } else if (flag == "--silent" || flag == "--busy") {
      if (value != "tx" && value != "rx")
        throw std::invalid_argument("tx or rx after " + std::string(flag));
      (flag == "--silent" ? s.silent : s.busy).emplace_back(value);
    } else {
      throw std::invalid_argument("unknown option " + std::string(flag));
    }
  }
  return s;
}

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

}  // namespace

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

  try {
    boxsim::Box box(settings.options);
    box.Tx().SetId(settings.txId);
    box.Rx().SetId(settings.rxId);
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
    box.Rx().SetIdleLevels(settings.idleLevels);
    std::optional<boxsim::PulseFeeder> feeder;
    if (settings.pulses)
      feeder.emplace(box.Rx(), *settings.pulses, static_cast<std::uint8_t>(settings.idleLevels));
    box.Tx().SetFramePeriod(std::chrono::milliseconds(settings.framePeriodMs));
    box.Tx().SetIgnoredStops(settings.ignoredStops);
    box.Tx().SetFeBeforeFc(settings.feBeforeFc);

    std::printf("%s\n", box.PortFolder().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "boxsim: Tx on COM%d (%s), Rx on COM%d (%s)", box.Tx().ComNumber(),
                 box.Tx().DevicePath().c_str(), box.Rx().ComNumber(),
                 box.Rx().DevicePath().c_str());
    for (const int com : settings.options.deadComs) std::fprintf(stderr, ", COM%d dead", com);
    std::fprintf(stderr, "\n");

    std::size_t txShown = 0, rxShown = 0, emissionsShown = 0;
    const timespec tick{0, 100'000'000};
    while (true) {
      const int signal = settings.trace ? sigtimedwait(&stopSignals, nullptr, &tick)
                                        : sigwaitinfo(&stopSignals, nullptr);
      if (signal == SIGINT || signal == SIGTERM) break;
      if (settings.trace) {
        Trace("Tx", box.Tx(), txShown);
        Trace("Rx", box.Rx(), rxShown);
        TraceEmissions(box.Tx(), emissionsShown);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
