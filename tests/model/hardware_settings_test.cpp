// The HARDWARE section routine: a file read and written back is the same file, what a missing key
// reads as, what a reset gives, and a pair of radios with neither checked.
#include <gtest/gtest.h>

#include <string>

#include "model/hardware_settings.h"
#include "toolkit/core/ini_file.h"

namespace {

using model::HardwareSettings;

// The section as one line per key, in the order of the file.
std::string Section(const char* txEnabled, const char* automaticTx, const char* manualTx,
                    const char* txtTx, const char* cboTx, const char* rxEnabled,
                    const char* automaticRx, const char* manualRx, const char* txtRx,
                    const char* cboRx, const char* tail) {
  // Builds the section with its keys in a fixed order and appends tail, the check-box keys,
  // followed by one blank line. With an empty tail the text is only fit for reading, since a write
  // always adds the six check keys.
  return std::string("[HARDWARE]\r\nTxEnabled=") + txEnabled + "\r\nrdbAutomaticTx=" + automaticTx +
         "\r\nrdbManualTx=" + manualTx + "\r\ntxtAutomaticTx=" + txtTx +
         "\r\ncboManualTx=" + cboTx + "\r\nRxEnabled=" + rxEnabled +
         "\r\nrdbAutomaticRx=" + automaticRx + "\r\nrdbManualRx=" + manualRx +
         "\r\ntxtAutomaticRx=" + txtRx + "\r\ncboManualRx=" + cboRx + "\r\n" + tail + "\r\n";
}

// What a fresh record writes, and what a read of empty text or a reset must give back.
const std::string kDefaults =
    Section("1", "1", "0", "", "COM3", "1", "1", "0", "", "COM4",
            "chkSimulation=0\r\nchkAcqFilter=0\r\nchkRxPin2Used=0\r\nchkTriggerChan1=0\r\n"
            "chkTriggerChan2=0\r\nchkTriggerChan3=0\r\n");

// Mode 1 into an empty file, which must return 0. The record is passed by reference because the
// routine takes it non-const.
std::string Written(HardwareSettings& s) {
  toolkit::IniFile ini;
  EXPECT_EQ(model::HardwareIni(s, &ini, 1), 0);
  return ini.Text();
}

HardwareSettings Read(const std::string& text) {
  toolkit::IniFile ini;
  ini.SetText(text);
  HardwareSettings s;
  // Not the defaults, so that a key the routine forgets to read shows.
  s.TxEnabled = false;
  s.rdbAutomaticRx = false;
  s.cboManualTx = "COM99";
  s.chkTriggerChan3 = true;
  EXPECT_EQ(model::HardwareIni(s, &ini, 2), 0);
  return s;
}

// Each text is read into a record seeded away from the defaults and must be written back
// unchanged. The third case shows that a radio pair with both set to 0 is not forced to one
// member. The fourth shows that both set to 1 are kept, and that port texts, even empty or with
// high bytes, are not checked.
TEST(HardwareSettingsTest, AFileReadIsWrittenBackByteForByte) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"the defaults", kDefaults},
      {"every value changed",
       Section("0", "0", "1", "COM9", "COM12", "0", "0", "1", "COM2", "COM127",
               "chkSimulation=1\r\nchkAcqFilter=1\r\nchkRxPin2Used=1\r\nchkTriggerChan1=1\r\n"
               "chkTriggerChan2=1\r\nchkTriggerChan3=1\r\n")},
      {"neither radio of either pair",
       Section("1", "0", "0", "", "COM3", "1", "0", "0", "", "COM4",
               "chkSimulation=0\r\nchkAcqFilter=0\r\nchkRxPin2Used=0\r\nchkTriggerChan1=0\r\n"
               "chkTriggerChan2=1\r\nchkTriggerChan3=0\r\n")},
      {"both radios of a pair, texts that are no port",
       Section("1", "1", "1", "x y", "\xE9t\xE9", "1", "1", "0", "COM", "",
               "chkSimulation=0\r\nchkAcqFilter=1\r\nchkRxPin2Used=0\r\nchkTriggerChan1=0\r\n"
               "chkTriggerChan2=0\r\nchkTriggerChan3=0\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HardwareSettings s = Read(c.text);
    EXPECT_EQ(Written(s), c.text);
  }
}

// The Tx pair has neither member set and stays so. The Rx pair has only the manual one set.
TEST(HardwareSettingsTest, NeitherRadioOfAPairStaysSo) {
  const HardwareSettings s =
      Read(Section("1", "0", "0", "", "COM3", "1", "0", "1", "", "COM4", ""));
  EXPECT_FALSE(s.rdbAutomaticTx);
  EXPECT_FALSE(s.rdbManualTx);
  EXPECT_FALSE(s.rdbAutomaticRx);
  EXPECT_TRUE(s.rdbManualRx);
}

// Reading "" must replace each seeded value, for example COM99, with its default. A partial
// section reads TxEnabled as 0 and the missing cboManualTx as COM3. Mode 3 with a null file resets
// every field, which the last write confirms against kDefaults.
TEST(HardwareSettingsTest, MissingKeysAndAResetGiveTheDefaults) {
  HardwareSettings fresh;
  EXPECT_EQ(Written(fresh), kDefaults);

  HardwareSettings empty = Read("");
  EXPECT_EQ(Written(empty), kDefaults);

  HardwareSettings other = Read("[HARDWARE]\r\nTxEnabled=0\r\n");
  EXPECT_FALSE(other.TxEnabled);
  EXPECT_EQ(other.cboManualTx, "COM3");

  HardwareSettings edited =
      Read(Section("0", "0", "1", "COM9", "COM12", "0", "0", "1", "COM2", "COM7",
                   "chkSimulation=1\r\nchkAcqFilter=1\r\nchkRxPin2Used=1\r\n"
                   "chkTriggerChan1=1\r\nchkTriggerChan2=1\r\n"
                   "chkTriggerChan3=1\r\n"));
  EXPECT_EQ(model::HardwareIni(edited, nullptr, 3), 0);
  EXPECT_EQ(Written(edited), kDefaults);
}

}  // namespace
