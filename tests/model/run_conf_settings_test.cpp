// Section RUNCONF without a window: what a read takes, a write gives back and a reset sets.
#include "model/run_conf_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"

namespace {

using model::RunConfIni;
using model::RunConfSettings;

// Writes in mode 1 into an empty file. The return value is not checked here.
std::string Write(RunConfSettings& s) {
  toolkit::IniFile ini;
  RunConfIni(s, &ini, 1);
  return ini.Text();
}

void Read(RunConfSettings& s, const std::string& text) {
  toolkit::IniFile ini;
  ini.SetText(text);
  RunConfIni(s, &ini, 2);
}

// A key missing from the text reads as "<absent>", so it fails against any expected value, empty
// ones included.
std::string Value(const std::string& text, const std::string& key) {
  toolkit::IniFile ini;
  ini.SetText(text);
  return ini.ReadString("RUNCONF", key, "<absent>");
}

// Every setting away from the defaults, each to a value of its own.
RunConfSettings Scrambled() {
  // Each receiver and phase gets values of its own, indexed by k. Receiver k holds k descriptions,
  // so receivers[0] has none and receivers[3] has three. Phase 2 is the only unchecked one.
  RunConfSettings s;
  for (int k = 0; k < 4; ++k) {
    auto& r = s.receivers[k];
    r.checked = k % 2 == 0;
    r.type = "Type" + std::to_string(k);
    r.modulation = k == 1 ? "ASK" : "";
    r.descriptions.assign(static_cast<std::size_t>(k), "D" + std::to_string(k));
    auto& p = s.phases[k];
    p.checked = k != 2;
    p.lfFrame = "LF" + std::to_string(k);
    p.interframe = std::to_string(100 + k);
    p.duration = std::to_string(60 + k);
    p.silence = "0." + std::to_string(k);
    p.caption = "Cap" + std::to_string(k);
    p.rfMode = k;  // 0 is none checked
    s.EMCPhases[k].RFFrameName = "RF" + std::to_string(k);
    s.EMCPhases[k].NbFrames = 7 + k;
    s.EMCPhases[k].FieldsText = "F;None;;;\x86G" + std::to_string(k);
  }
  s.uncompleted = false;
  s.lfMode = 4;
  s.broadcastFrame = "B";
  s.individualFrame = "I";
  s.on = "5";
  s.off = "6";
  s.interFrame = "7";
  s.idFilter = 1;
  s.ids = "AB, CD";
  s.calibration = false;
  s.recalibration = false;
  s.recalibrationPeriod = "99";
  s.output = -1;
  s.emcCom = true;
  s.emcOutFields = true;
  s.emcPort = "3";
  s.emcBaudrate = 4;
  s.tstlfFrame = "T";
  s.tstlfInterframe = "12";
  s.tstlfDuration = "13";
  s.tstlfSilence = "1.4";
  s.tstlfPort = "15";
  s.tstlfBaudrate = 2;
  s.TSTLFPhases[0].RFFrameName = "TRF";
  s.TSTLFPhases[0].FieldsText = "T;Tol.;1.0;0.1;N";
  s.nFull = "500";
  s.nDatas = "200";
  s.maxXml = "1000";
  s.meterMin = "-1.5";
  s.meterMax = "9.5";
  s.displayedDigits = 8;
  s.noFiles = true;
  s.lseOffsetOn = true;
  s.lseOffset = "250";
  s.alertActive = true;
  s.timeOut = true;
  s.timeOutText = "9";
  s.alerts[0] = {"Temp", 1, "3.5", 3, 1, "a.wav"};
  s.alerts[1] = {"Speed", -1, "4.5", 2, -1, "b.wav"};
  return s;
}

TEST(RunConfSettingsTest, WhatIsWrittenReadsBackToTheSameBytes) {
  // Each record is copied because Write takes a non-const reference. Both the defaults and the
  // scrambled record must survive write, read and write unchanged.
  for (RunConfSettings written : {RunConfSettings{}, Scrambled()}) {
    const std::string text = Write(written);
    RunConfSettings read;
    Read(read, text);
    EXPECT_EQ(Write(read), text);
  }
}

TEST(RunConfSettingsTest, KeysComeInTheFileOrder) {
  RunConfSettings s;
  const std::string text = Write(s);
  const std::vector<std::string> order = {"chk1",
                                          "chk4",
                                          "cbo1",
                                          "Mode4",
                                          "Uncompleted",
                                          "NbDescription1",
                                          "NbDescription4",
                                          "Manual",
                                          "TSTLF",
                                          "cboInterFrame",
                                          "rdbIDAll",
                                          "txtID",
                                          "chkLFPhase1",
                                          "aRFFramePhase1",
                                          "iNbFramesPhase1",
                                          "aFieldsPhase4",
                                          "txtRecalibration",
                                          "txtPhase1",
                                          "rdbRFModePhase4",
                                          "EMCSimulation",
                                          "rdbCycleOutput",
                                          "cboTSTLF",
                                          "aFieldsTSTLF",
                                          "aRFFrameTSTLF",
                                          "cboNFull",
                                          "cboDisplayedDigits",
                                          "NoFile",
                                          "LSEOffset",
                                          "chkAlertActive",
                                          "txtAlertField2",
                                          "chkAlertInf1",
                                          "txtAlertWave1",
                                          "chkAlertInf2",
                                          "txtAlertWave2"};
  // Each search starts where the previous key was found, so a key that is present but earlier
  // fails as if missing. The leading newline and trailing '=' keep chk1 from matching inside a
  // longer key.
  std::size_t at = 0;
  for (const std::string& key : order) {
    const std::size_t found = text.find("\n" + key + "=", at);
    ASSERT_NE(found, std::string::npos) << key << " missing or out of order";
    at = found;
  }
}

// In the last test, key instead holds input lines and value holds "|"-separated key=value pairs
// expected after the write.
struct KeyCase {
  const char* key;
  const char* value;
};

// What a read of an empty section leaves, as the next write shows it.
TEST(RunConfSettingsTest, AMissingKeyReadsItsDefault) {
  // The record starts scrambled so that any key the read skips would show. The read defaults
  // differ from the reset ones in the next test: cboInterFrame 1 here against 0 there, cboNFull 50
  // against 100, and EMCBaudrate 1 against 0.
  RunConfSettings s = Scrambled();
  Read(s, "");
  const std::string text = Write(s);
  const KeyCase cases[] = {
      {"chk1", "0"},
      {"cbo2", ""},
      {"Mode1", "FSK"},
      {"Uncompleted", "0"},
      {"NbDescription3", "0"},
      {"Manual", "1"},
      {"EMC", "0"},
      {"cboInterFrame", "1"},
      {"rdbIDAll", "1"},
      {"rdbIDManual", "0"},
      {"cboLFPhase2", "(No emission)"},
      {"txtDurationPhase1", "10"},
      {"Silent3", "0.0"},
      {"iNbFramesPhase2", "0"},
      {"chkCalibration", "1"},
      {"txtRecalibration", "2400"},
      {"txtPhase3", "Phase3"},
      {"rdbRFModePhase1", "1"},
      {"EMCSimulation", "0"},
      {"EMCBaudrate", "1"},
      {"rdbPhaseOutput", "1"},
      {"txtDurationTSTLF", "10"},
      {"cboNFull", "50"},
      {"cboDisplayedDigits", "4"},
      {"NoFile", "0"},
      {"txtAlertWave1", "-none-"},
      // Every member of an alert group defaults to checked: the last one read wins.
      {"chkAlertInf1", "0"},
      {"chkAlertSup1", "1"},
      {"chkAlertFix2", "0"},
      {"chkAlertBlink2_2000", "1"},
      {"chkAlertWaveNo2", "0"},
      {"chkAlertWaveYes2", "1"}};
  // The key is streamed into the message so that a failure names which key was wrong.
  for (const KeyCase& c : cases) EXPECT_EQ(Value(text, c.key), c.value) << c.key;
}

TEST(RunConfSettingsTest, AResetSetsANewConfigurationAndKeepsTheRest) {
  RunConfSettings s = Scrambled();
  // The reset takes no file and works on the record alone. The write that follows only makes its
  // result readable. For example, txtPhase2 becomes "2", while a missing key reads as "Phase3" for
  // txtPhase3.
  RunConfIni(s, nullptr, 3);
  const std::string text = Write(s);
  const KeyCase cases[] = {
      {"chk1", "0"},
      {"Uncompleted", "1"},
      {"NbDescription2", "0"},
      {"Manual", "1"},
      {"EMC", "0"},
      {"cboBrodcast", ""},
      {"cboInterFrame", "0"},
      {"rdbIDAll", "1"},
      {"txtID", ""},
      {"cboLFPhase1", "(No emission)"},
      {"txtInterframePhase2", "10"},
      {"Silent1", "1"},
      {"aRFFramePhase1", ""},
      {"iNbFramesPhase3", "0"},
      {"txtRecalibration", "2400"},
      {"txtPhase2", "2"},
      {"rdbRFModePhase1", "1"},
      {"EMCBaudrate", "0"},
      {"rdbPhaseOutput", "1"},
      {"rdbCycleOutput", "0"},
      {"cboNFull", "100"},
      {"cboDisplayedDigits", "4"},
      {"chkAlertSup1", "0"},
      {"chkAlertBlink1_500", "1"},
      {"chkAlertBlink1_2000", "0"},
      {"chkAlertFix2", "1"},
      {"chkAlertBlink2_1000", "0"},
      {"chkAlertWaveNo2", "1"},
      // Kept: the receivers' types and modulations, the controller link, the file switch.
      {"cbo1", "Type0"},
      {"Mode2", "ASK"},
      {"EMCSimulation", "0"},
      {"NoFile", "1"}};
  for (const KeyCase& c : cases) EXPECT_EQ(Value(text, c.key), c.value) << c.key;
}

// What a read makes of values no write gives.
TEST(RunConfSettingsTest, AReadShowsWhatTheControlsWouldHold) {
  // Out-of-range choices collapse differently: rdbRFModePhase2=7 gives 0, EMCBaudrate=5 and
  // cboDisplayedDigits=-3 give -1, and EMCSimulation=3 gives 1. Cuts keep 3 characters of 12345
  // and 4 of 123456.
  const KeyCase cases[] = {// A group with no member checked stays so.
                           {"Manual=0\r\nScript=0", "Manual=0|Script=0|Brodcast=0"},
                           // Two members checked: the later one.
                           {"rdbIDAll=1\r\nrdbIDManual=1", "rdbIDAll=0|rdbIDManual=1"},
                           {"rdbRFModePhase2=7", "rdbRFModePhase2=0"},
                           {"EMCBaudrate=5", "EMCBaudrate=-1"},
                           {"cboDisplayedDigits=-3", "cboDisplayedDigits=-1"},
                           // The edits keep so many characters.
                           {"txtInterframePhase1=12345\r\ntxtRecalibration=123456",
                            "txtInterframePhase1=123|"
                            "txtRecalibration=1234"},
                           // ... without the blanks a cut leaves at the end, which no load reads.
                           {"txtInterframePhase1=1 \x05"
                            "9\r\ntxtRecalibration=12\t\t12",
                            "txtInterframePhase1=1|txtRecalibration=12"},
                           // An LF receiver has no modulation.
                           {"cbo1=LF 125\r\nMode1=ASK\r\ncbo2=RF\r\nMode2=ASK", "Mode1=|Mode2=ASK"},
                           {"EMCSimulation=1", "EMCSimulation=1"},
                           {"EMCSimulation=3", "EMCSimulation=1"}};
  for (const KeyCase& c : cases) {
    RunConfSettings s;
    Read(s, std::string("[RUNCONF]\r\n") + c.key + "\r\n");
    const std::string text = Write(s);
    std::string expected = c.value;
    // bar falls back to the string's end for the last pair, and from then moves past the end,
    // which ends the loop. "Manual=0|Script=0|Brodcast=0" gives three checks. The text after '='
    // may be empty, as in "Mode1=".
    for (std::size_t from = 0; from <= expected.size();) {
      const std::size_t bar = std::min(expected.find('|', from), expected.size());
      const std::string pair = expected.substr(from, bar - from);
      const std::size_t eq = pair.find('=');
      EXPECT_EQ(Value(text, pair.substr(0, eq)), pair.substr(eq + 1)) << c.key;
      from = bar + 1;
    }
  }
}

// A log sink that collects each added line so the test can compare them. Show returns 0.
class Lines final : public toolkit::LogSink {
 public:
  void Add(std::string_view line) override { lines.emplace_back(line); }
  void Clear() override { lines.clear(); }
  int Show() override { return 0; }
  std::vector<std::string> lines;
};

// Only receiver index 2 is tested, which the keys name as NbDescription3 and L3_n. A count of 2
// reads both lines with no log. -4 reads none and 65537 reads 65536, each with one line that names
// the bound and the count read.
TEST(RunConfSettingsTest, ADamagedDescriptionCountIsLoggedAndBounded) {
  struct Case {
    const char* count;
    std::size_t read;
    const char* line;
  };
  const Case cases[] = {
      {"2", 2, nullptr},
      {"-4", 0, "RUNCONF : NbDescription3=-4 is out of 0..65536, 0 read"},
      {"65537", 65536, "RUNCONF : NbDescription3=65537 is out of 0..65536, 65536 read"}};
  for (const Case& c : cases) {
    Lines log;
    toolkit::SetLogSink(&log);
    RunConfSettings s;
    Read(s, std::string("[RUNCONF]\r\nNbDescription3=") + c.count + "\r\nL3_0=First\r\nL3_1=\r\n");
    // The sink is cleared before any ASSERT, because an ASSERT leaves the test early and would
    // otherwise leave it pointing at log after log is destroyed.
    toolkit::SetLogSink(nullptr);
    const auto& list = s.receivers[2].descriptions;
    ASSERT_EQ(list.size(), c.read) << c.count;
    // The -4 case reads no entries, so this guard keeps the indexing in range.
    if (c.read >= 2) {
      EXPECT_EQ(list[0], "First");
      EXPECT_EQ(list[1], "");
    }
    if (c.line)
      EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    else
      EXPECT_TRUE(log.lines.empty());
  }
}

}  // namespace
