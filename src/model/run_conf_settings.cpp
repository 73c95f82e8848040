// The section routine of RUNCONF.
#include "model/run_conf_settings.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"

namespace model {

namespace {

// Every key of this routine lives in this one section; each lambda below names it directly.
constexpr const char* kSection = "RUNCONF";
// The caption of the no-frame choice: the read default and the reset value of each phase's LF
// frame and of the TSTLF frame.
constexpr const char* kNoEmission = "(No emission)";
// The sizes of the fixed lists that the Index keys check against; an index at or past them becomes
// -1.
constexpr int kBaudrates = 5;
constexpr int kDigits = 9;

std::string Num(int n) {
  return std::to_string(n);
}

// One key: what it writes, what a read takes (the default is what a read gives when the key is
// absent) and what a new configuration sets (nothing: the value stays).
struct Key {
  // Each lambda captures its settings field by reference, so a Key must not outlive the
  // RunConfSettings it was built from; RunConfIni builds and drops its lists within one call.
  std::function<void(toolkit::IniFile&)> write;
  std::function<void(const toolkit::IniFile&)> read;
  std::function<void()> reset;
};
using Keys = std::vector<Key>;

// missing is the read default; a reset of std::nullopt leaves the field as it is on mode 3, as
// NoFile uses.
Key Bool(std::string name, bool& field, bool missing, std::optional<bool> reset) {
  return {[name, &field](toolkit::IniFile& ini) { ini.WriteBool(kSection, name, field); },
          [name, &field, missing](const toolkit::IniFile& ini) {
            field = ini.ReadBool(kSection, name, missing);
          },
          [&field, reset] {
            if (reset) field = *reset;
          }};
}

// An edit of at most maxLength characters keeps the head of a longer text, without the blanks
// the cut may leave at its end: a load never reads those, so a save would not load as it was.
Key Text(std::string name, std::string& field, std::string missing,
         std::optional<std::string> reset, std::size_t maxLength = std::string::npos) {
  return {[name, &field](toolkit::IniFile& ini) { ini.WriteString(kSection, name, field); },
          [name, &field, missing, maxLength](const toolkit::IniFile& ini) {
            // substr with npos keeps the whole text, and trimming runs after the cut, so "ab  c"
            // with maxLength 3 becomes "ab".
            const std::string head = ini.ReadString(kSection, name, missing).substr(0, maxLength);
            field = std::string(toolkit::TrimBlanks(head));
          },
          [&field, reset, maxLength] {
            // The reset value is cut to maxLength but not trimmed; std::nullopt keeps the field.
            if (reset) field = reset->substr(0, maxLength);
          }};
}

// The index of a fixed list of count items; one outside it selects nothing (-1).
Key Index(std::string name, int& field, int missing, int reset, int count) {
  // With count 5, values 0..4 stay and 5 or -2 become -1; the reset value passes the same check.
  auto in = [count](int i) { return i >= 0 && i < count ? i : -1; };
  return {[name, &field](toolkit::IniFile& ini) { ini.WriteInteger(kSection, name, field); },
          [name, &field, missing, in](const toolkit::IniFile& ini) {
            field = in(ini.ReadInteger(kSection, name, missing));
          },
          [&field, reset, in] { field = in(reset); }};
}

// A plain integer with no range check: 0 when absent and 0 after a reset.
Key Int(std::string name, int& field) {
  return {
      [name, &field](toolkit::IniFile& ini) { ini.WriteInteger(kSection, name, field); },
      [name, &field](const toolkit::IniFile& ini) { field = ini.ReadInteger(kSection, name, 0); },
      [&field] { field = 0; }};
}

// One radio of a group: true checks it and unchecks the others, false only unchecks it.
Key Member(std::string name, int& group, int member, bool missing, bool reset) {
  // Keeps the group as a single index: a later true from another member overrides an earlier one,
  // and a false clears the group only when this member held it.
  auto set = [&group, member](bool checked) {
    if (checked)
      group = member;
    else if (group == member)
      group = -1;
  };
  return {[name, &group, member](toolkit::IniFile& ini) {
            // Each member writes its own bool, true for at most the checked one; with group -1 all
            // of them write false.
            ini.WriteBool(kSection, name, group == member);
          },
          [name, set, missing](const toolkit::IniFile& ini) {
            set(ini.ReadBool(kSection, name, missing));
          },
          [set, reset] { set(reset); }};
}

// The RF test of a phase as one number: 1 no test, 2 absence, 3 presence, 0 none checked.
Key RFMode(std::string name, int& field) {
  // Anything outside 1..3 in the file becomes 0, none checked; a missing key and a reset both give
  // 1, no test.
  auto in = [](int m) { return m >= 1 && m <= 3 ? m : 0; };
  return {[name, &field](toolkit::IniFile& ini) { ini.WriteInteger(kSection, name, field); },
          [name, &field, in](const toolkit::IniFile& ini) {
            field = in(ini.ReadInteger(kSection, name, 1));
          },
          [&field] { field = 1; }};
}

// Keys run in list order, which matters for Member keys that share a group: the last true read
// wins. Mode 3 ignores ini.
void Apply(const Keys& keys, toolkit::IniFile* ini, int mode) {
  for (const Key& k : keys) {
    if (mode == 1) k.write(*ini);
    if (mode == 2) k.read(*ini);
    if (mode == 3) k.reset();
  }
}

void Descriptions(std::vector<std::string>& list, int k, toolkit::IniFile* ini, int mode) {
  const std::string countKey = "NbDescription" + Num(k);
  const std::string prefix = "L" + Num(k) + "_";
  if (mode == 1) {
    ini->WriteInteger(kSection, countKey, static_cast<std::int64_t>(list.size()));
    for (std::size_t j = 0; j < list.size(); ++j)
      ini->WriteString(kSection, prefix + Num(static_cast<int>(j)), list[j]);
  } else if (mode == 2) {
    // The list is rebuilt from the file, so old lines never mix with the lines read.
    list.clear();
    std::int32_t count = ini->ReadInteger(kSection, countKey, 0);
    // A damaged count must neither build millions of lines nor pass unnoticed.
    if (count < 0 || count > toolkit::kMaxIniListItems) {
      // A count of -3 reads no line; one above the bound reads just the bound's number of lines.
      // Either way the count is logged.
      const std::int32_t clamped = std::clamp(count, 0, toolkit::kMaxIniListItems);
      LogAdd("RUNCONF : " + countKey + "=" + Num(count) + " is out of 0.." +
             Num(toolkit::kMaxIniListItems) + ", " + Num(clamped) + " read");
      count = clamped;
    }
    for (std::int32_t j = 0; j < count; ++j)
      list.push_back(ini->ReadString(kSection, prefix + Num(j), ""));
  } else if (mode == 3) {
    // A reset only empties the list; ini is not used.
    list.clear();
  }
}

}  // namespace

bool IsLFReceiver(const std::string& type) {
  // True only for a type that starts with "LF"; a shorter or empty type compares unequal and gives
  // false.
  return type.compare(0, 2, "LF") == 0;
}

int RunConfIni(RunConfSettings& s, toolkit::IniFile* ini, int mode) {
  // Mode 3 is the only mode allowed without a file; any mode outside 1..3 returns with nothing
  // changed.
  if (mode < 1 || mode > 3 || (mode != 3 && !ini)) return 0;
  Keys receivers;
  for (int k = 1; k <= 4; ++k)
    receivers.push_back(Bool("chk" + Num(k), s.receivers[k - 1].checked, false, false));
  for (int k = 1; k <= 4; ++k)
    receivers.push_back(Text("cbo" + Num(k), s.receivers[k - 1].type, "", std::nullopt));
  for (int k = 1; k <= 4; ++k)
    receivers.push_back(Text("Mode" + Num(k), s.receivers[k - 1].modulation, "FSK", std::nullopt));
  // A file without this key reads false, while a new configuration sets it true.
  receivers.push_back(Bool("Uncompleted", s.uncompleted, false, true));
  // The receiver keys run before the rest so that the types are known when the LF modulation is
  // cleared below.
  Apply(receivers, ini, mode);
  // After a read, an LF receiver's modulation is emptied whatever the file holds, e.g. type
  // "LF125" with Mode "FSK" ends with an empty modulation.
  if (mode == 2)
    for (RunConfSettings::Receiver& r : s.receivers)
      if (IsLFReceiver(r.type)) r.modulation.clear();
  // Runs in every mode; mode 3 empties all four lists.
  for (int k = 1; k <= 4; ++k) Descriptions(s.receivers[k - 1].descriptions, k, ini, mode);

  Keys keys;
  // Key names are matched as written, spelling included; renaming one leaves the value it held in
  // a file unread.
  const char* modes[] = {"Manual", "Script", "Brodcast", "Individual", "EMC", "TSTLF"};
  // Only Manual (m 0) reads true when absent and is set by a reset, so a file without any mode key
  // selects Manual, and a later true key overrides it.
  for (int m = 0; m < 6; ++m) keys.push_back(Member(modes[m], s.lfMode, m, m == 0, m == 0));
  // For Text keys the third value is the missing-key read and the fourth the reset; they differ
  // for cboInterFrame, Silent, txtPhase, cboNFull and cboNDatas.
  keys.push_back(Text("cboBrodcast", s.broadcastFrame, "", ""));
  keys.push_back(Text("cboIndividual", s.individualFrame, "", ""));
  keys.push_back(Text("cboON", s.on, "1", "1"));
  keys.push_back(Text("cboOFF", s.off, "1", "1"));
  keys.push_back(Text("cboInterFrame", s.interFrame, "1", "0"));
  // Read and reset both give filter 0, all; rdbIDManual takes over only when its key is true.
  keys.push_back(Member("rdbIDAll", s.idFilter, 0, true, true));
  keys.push_back(Member("rdbIDManual", s.idFilter, 1, false, false));
  keys.push_back(Text("txtID", s.ids, "", ""));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Bool("chkLFPhase" + Num(p), s.phases[p - 1].checked, false, false));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Text("cboLFPhase" + Num(p), s.phases[p - 1].lfFrame, kNoEmission, kNoEmission));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Text("txtInterframePhase" + Num(p), s.phases[p - 1].interframe, "10", "10", 3));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Text("txtDurationPhase" + Num(p), s.phases[p - 1].duration, "10", "10"));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Text("Silent" + Num(p), s.phases[p - 1].silence, "0.0", "1"));
  for (int p = 1; p <= 4; ++p) {
    // The two keys of one EMC phase are pushed together, so the list holds aRFFramePhase1,
    // iNbFramesPhase1, aRFFramePhase2 and so on.
    TEMCPhase& record = s.EMCPhases[static_cast<std::size_t>(p - 1)];
    keys.push_back(Text("aRFFramePhase" + Num(p), record.RFFrameName, "", ""));
    keys.push_back(Int("iNbFramesPhase" + Num(p), record.NbFrames));
  }
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Text("aFieldsPhase" + Num(p), s.EMCPhases[p - 1].FieldsText, "", ""));
  keys.push_back(Bool("chkCalibration", s.calibration, true, true));
  keys.push_back(Bool("chkRecalibration", s.recalibration, true, true));
  keys.push_back(Bool("chkEMCOutFields", s.emcOutFields, false, false));
  keys.push_back(Text("txtRecalibration", s.recalibrationPeriod, "2400", "2400", 4));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(Text("txtPhase" + Num(p), s.phases[p - 1].caption, "Phase" + Num(p), Num(p)));
  for (int p = 1; p <= 4; ++p)
    keys.push_back(RFMode("rdbRFModePhase" + Num(p), s.phases[p - 1].rfMode));
  // Simulation is the controller link not used.
  keys.push_back(
      {[&s](toolkit::IniFile& i) { i.WriteInteger(kSection, "EMCSimulation", s.emcCom ? 0 : 1); },
       [&s](const toolkit::IniFile& i) {
         // Any value but 0 means simulation, so emcCom is true only for 0 or a missing key; a
         // reset leaves emcCom as it is.
         s.emcCom = i.ReadInteger(kSection, "EMCSimulation", 0) == 0;
       },
       [] {}});
  keys.push_back(Text("EMCPort", s.emcPort, "1", "1"));
  // Index 1 when absent and 0 after a reset; anything past the five entries becomes -1.
  keys.push_back(Index("EMCBaudrate", s.emcBaudrate, 1, 0, kBaudrates));
  keys.push_back(Member("rdbPhaseOutput", s.output, 0, true, true));
  keys.push_back(Member("rdbCycleOutput", s.output, 1, false, false));
  keys.push_back(Text("cboTSTLF", s.tstlfFrame, kNoEmission, kNoEmission));
  keys.push_back(Text("txtInterframeTSTLF", s.tstlfInterframe, "10", "10", 3));
  keys.push_back(Text("txtDurationTSTLF", s.tstlfDuration, "10", "10"));
  keys.push_back(Text("txtSilentTSTLF", s.tstlfSilence, "1", "1"));
  keys.push_back(Text("TSTLFPort", s.tstlfPort, "1", "1"));
  keys.push_back(Index("TSTLFBaudrate", s.tstlfBaudrate, 1, 0, kBaudrates));
  // Only the first TSTLF phase record is kept in the file.
  keys.push_back(Text("aFieldsTSTLF", s.TSTLFPhases[0].FieldsText, "", ""));
  keys.push_back(Text("aRFFrameTSTLF", s.TSTLFPhases[0].RFFrameName, "", ""));
  keys.push_back(Text("cboNFull", s.nFull, "50", "100"));
  keys.push_back(Text("cboNDatas", s.nDatas, "50", "100"));
  keys.push_back(Text("txtMaxXML", s.maxXml, "32000", "32000"));
  keys.push_back(Text("MeterMin", s.meterMin, "0.0", "0.0"));
  keys.push_back(Text("MeterMax", s.meterMax, "100.0", "100.0"));
  // Four both when absent and after a reset, unlike the record's own start value of 5.
  keys.push_back(Index("cboDisplayedDigits", s.displayedDigits, 4, 4, kDigits));
  // No reset value, so a new configuration keeps this setting.
  keys.push_back(Bool("NoFile", s.noFiles, false, std::nullopt));
  keys.push_back(Bool("ChkLSEOffset", s.lseOffsetOn, false, false));
  keys.push_back(Text("LSEOffset", s.lseOffset, "0", "0"));
  keys.push_back(Bool("chkAlertActive", s.alertActive, false, false));
  keys.push_back(Bool("chkTimeOut", s.timeOut, false, false));
  keys.push_back(Text("txtTimeOut", s.timeOutText, "2", "2"));
  keys.push_back(Text("txtAlertField1", s.alerts[0].field, "Pressure", "Pressure"));
  keys.push_back(Text("txtAlertField2", s.alerts[1].field, "-none-", "-none-"));
  // Every member of an alert group defaults to true on read, so the last one wins there.
  for (int l = 1; l <= 2; ++l) {
    RunConfSettings::Alert& a = s.alerts[static_cast<std::size_t>(l - 1)];
    const std::string n = Num(l);
    keys.push_back(Member("chkAlertInf" + n, a.compare, 0, true, true));
    // compare resets to 0, yet a read with both keys absent ends at 1, since both default true and
    // Sup comes last.
    keys.push_back(Member("chkAlertSup" + n, a.compare, 1, true, false));
    keys.push_back(
        Text("txtAlertThreshold" + n, a.threshold, l == 1 ? "2.0" : "1.5", l == 1 ? "2.0" : "1.5"));
    // A reset ends alert 1 at output 1 and alert 2 at 0, each having one member reset true; a read
    // with no keys ends both at 3, from Blink_2000.
    keys.push_back(Member("chkAlertFix" + n, a.output, 0, true, l == 2));
    keys.push_back(Member("chkAlertBlink" + n + "_500", a.output, 1, true, l == 1));
    keys.push_back(Member("chkAlertBlink" + n + "_1000", a.output, 2, true, false));
    keys.push_back(Member("chkAlertBlink" + n + "_2000", a.output, 3, true, false));
    // A read with both keys absent gives wave 1; a reset gives 0.
    keys.push_back(Member("chkAlertWaveNo" + n, a.wave, 0, true, true));
    keys.push_back(Member("chkAlertWaveYes" + n, a.wave, 1, true, false));
    keys.push_back(Text("txtAlertWave" + n, a.waveFile, "-none-", "-none-"));
  }
  // The remaining keys run in list order after the receivers and descriptions; the routine returns
  // 0 in every mode.
  Apply(keys, ini, mode);
  return 0;
}

}  // namespace model
