// The EMC and TSTLF cycles driven by what the test controller sends and the telegrams that come,
// at any moments: the cycle stays in its known states and never calls its unknown-state fault;
// every verdict it sends is one line "TRIG:<0..3> ..." ended by CR, and every field record is
// "#;<5 digits>;<values>" CR LF whose digits count its values (99999 at most); a STOP line ends
// the run only while a trigger is awaited.
//
// Input: a first byte of options (bit 0 TSTLF, 1 the RS232 control, 2 calibration, 3
// recalibration, 4 the field record), a line of field expectations for each of the four phases
// (elements joined by 0x86), then lines of steps: "L" and a controller line, "T" and a tick
// (its second byte the time passed, in 50 ms), "F" and a telegram (the description, then
// name=value fields joined by 0x86, "*" at the end for a bad checksum), "P" pause, "R" restart,
// "N" recalibrate now.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/item_string.h"
#include "frames/core/rf_analysis.h"
#include "run/core/emc_cycle.h"
#include "run/core/run_modes.h"
#include "runconf/core/emc_phase.h"

namespace {

class Host : public EMCCycleHost {
 public:
  std::int64_t Now = 1'000'000;
  std::deque<std::string> Lines;
  std::vector<std::string> Sent;
  bool Stopped = false;
  bool UnknownState = false;

  std::int64_t NowMs() override { return Now; }
  std::string DateTimeText(std::int64_t) override { return "16/12/2026 04:00:00"; }
  bool ReadControllerLine(std::string& line) override {
    if (Lines.empty()) return false;
    line = Lines.front();
    Lines.pop_front();
    return true;
  }
  void SendConfigurationFile() override {}
  void SendInitOk() override {}
  bool RequestRFOff() override { return false; }
  bool RequestRFOn() override { return false; }
  void SendToController(const std::string& text) override { Sent.push_back(text); }
  void Wait50() override {}
  bool StartEmission(int, int) override { return true; }
  void StopEmission() override {}
  void SelectFrame(int) override {}
  void SetOutputPin(int) override {}
  void SendPauseFrame() override {}
  void ShowPausePanel(bool) override {}
  void ShowSendStop(bool) override {}
  void EnableCycleButtons(bool) override {}
  void AddResultLine(const std::string&) override {}
  void SetLastResultLine(const std::string&) override {}
  void ScrollResults() override {}
  void SaveResultsList() override {}
  void WriteEventRow(const std::string&, const std::string&, const std::string&) override {}
  void ShowText(Text, const std::string&) override {}
  void ShowPhaseErrors(int, const std::string&) override {}
  void ShowMessage(const std::string& text) override {
    if (text.starts_with("ERROR iStateLF")) UnknownState = true;
  }
  void Log(const std::string&) override {}
  void StopRun() override { Stopped = true; }
  bool SameRun() override { return !Stopped; }
};

bool KnownState(int s, bool tstlf) {
  if (tstlf) return s == 0 || s == 1 || s == 19 || s == 20 || s == 21 || s == 28;
  return s == 0 || s == 1 || (s >= 10 && s <= 28) || s == 30 || s == 31 || s == 33 ||
         (s >= 40 && s <= 48);
}

void CheckSent(const std::string& text) {
  if (text.starts_with("#;")) {
    FUZZ_CHECK(text.size() >= 10 && text[7] == ';' && text.ends_with("\r\n"), text);
    const std::size_t declared = std::stoul(text.substr(2, 5));
    FUZZ_CHECK(declared == text.size() - 10 && declared <= kMaxFieldRecord, text.substr(0, 8));
    return;
  }
  FUZZ_CHECK(text.size() >= 7 && text.starts_with("TRIG:") && text[5] >= '0' && text[5] <= '3' &&
                 text.back() == '\r' && text.find('\r') == text.size() - 1,
             text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::vector<std::string> lines = fuzz::Lines(fuzz::Text(data + 1, size - 1), 300);
  const bool tstlf = options & 1;
  EMCCycleOptions o;
  o.Com = options & 2;
  o.Calibration = options & 4;
  o.Recalibration = options & 8;
  o.OutFields = options & 16;
  o.RecalibrationS = 1;
  o.IdText = "12AB";

  static auto emc = std::make_unique<std::array<TEMCPhase, 4>>();
  static auto tst = std::make_unique<std::array<TTSTLFPhase, 4>>();
  static auto row = std::make_unique<TRXREC>();
  for (int i = 0; i < 4; ++i) {
    TEMCPhase& p = (*emc)[static_cast<std::size_t>(i)];
    TTSTLFPhase& t = (*tst)[static_cast<std::size_t>(i)];
    p = TEMCPhase{};
    t = TTSTLFPhase{};
    p.Enabled = true;
    p.Caption = "Phase" + std::to_string(i + 1);
    p.RFMode = 1 + i % 3;
    p.RFFrameName = t.RFFrameName = "Tpms";
    p.DurationS = t.DurationS = 1;
    p.SilenceTenths = t.SilenceTenths = 5;
    p.FieldsText = t.FieldsText = static_cast<std::size_t>(i) < lines.size() ? lines[i] : "";
    std::string fault;
    if (!PrepareFieldExpectations(p, "EMC", fault)) p.FieldCount = 0;
    if (!PrepareFieldExpectations(t, "TSTLF", fault)) t.FieldCount = 0;
  }
  Host host;
  int state = 0;
  EMCCycle cycle(host, state, *emc, *tst);
  cycle.StartRun(tstlf, o);
  std::size_t sentChecked = 0;
  for (std::size_t i = 4; i < lines.size() && !host.Stopped; ++i) {
    const std::string& step = lines[i];
    if (step.empty()) continue;
    const std::string rest = step.substr(1);
    switch (step[0]) {
      case 'L':
        host.Lines.push_back(rest);
        break;
      case 'F': {
        TRXREC& r = *row;
        std::vector<std::string> parts = SplitText(rest, kFieldListSep);
        r.DescriptionName = parts.empty() ? "" : parts[0];
        r.CksEnabled = !rest.empty() && rest.back() == '*';
        r.CksGood = !r.CksEnabled || rest.size() % 2 == 0;
        r.FieldCount = 0;
        for (std::size_t k = 1; k < parts.size() && r.FieldCount < kMaxFields; ++k) {
          const std::size_t eq = parts[k].find('=');
          r.FieldName[static_cast<std::size_t>(r.FieldCount)] = parts[k].substr(0, eq);
          r.FieldText[static_cast<std::size_t>(r.FieldCount)] =
              eq == std::string::npos ? "" : parts[k].substr(eq + 1);
          ++r.FieldCount;
        }
        if (tstlf) {
          cycle.CountTSTLFFrame(1, r);
        } else {
          cycle.CountEMCFrame(1, r);
        }
        break;
      }
      case 'P':
        cycle.PauseClick();
        break;
      case 'R':
        cycle.RestartClick();
        break;
      case 'N':
        cycle.RecalibrateClick();
        break;
      default: {
        host.Now += 50 * (rest.empty() ? 1 : static_cast<unsigned char>(rest[0]) + 1);
        const int before = state;
        const bool awaitingTrigger = state == lf::kEMCWaitTrig;
        const bool stopLine = !host.Lines.empty() && host.Lines.front().starts_with("STOP");
        if (tstlf) {
          cycle.TSTLFTick();
        } else {
          cycle.EMCTick();
        }
        FUZZ_CHECK(!host.UnknownState, "state " + std::to_string(before));
        FUZZ_CHECK(KnownState(state, tstlf), "state " + std::to_string(state));
        if (host.Stopped)
          FUZZ_CHECK(awaitingTrigger && stopLine && o.Com,
                     "stopped in state " + std::to_string(before));
        break;
      }
    }
    for (; sentChecked < host.Sent.size(); ++sentChecked) CheckSent(host.Sent[sentChecked]);
  }
  return 0;
}
