// The section routine of HARDWARE.
#include "model/hardware_settings.h"

#include "toolkit/core/ini_file.h"

namespace model {

// Each key goes through one of two lambdas that reach the record's field by member pointer, so one
// list of calls serves all three modes. Any other mode touches nothing, and the routine always
// gives 0.
int HardwareIni(HardwareSettings& s, toolkit::IniFile* ini, int mode) {
  // A default-built record gives both the fallback for a key the file lacks and the values a reset
  // copies in, for example "COM3" for cboManualTx.
  const HardwareSettings defaults;
  // In the order of the file.
  struct Flag {
    const char* key;
    bool HardwareSettings::*value;
  };
  struct Text {
    const char* key;
    std::string HardwareSettings::*value;
  };
  auto flag = [&](const Flag& f) {
    // Only modes 1 and 2 use ini, so a reset may be called with it null.
    if (mode == 1) ini->WriteBool("HARDWARE", f.key, s.*f.value);
    if (mode == 2) s.*f.value = ini->ReadBool("HARDWARE", f.key, defaults.*f.value);
    if (mode == 3) s.*f.value = defaults.*f.value;
  };
  auto text = [&](const Text& t) {
    if (mode == 1) ini->WriteString("HARDWARE", t.key, s.*t.value);
    if (mode == 2) s.*t.value = ini->ReadString("HARDWARE", t.key, defaults.*t.value);
    if (mode == 3) s.*t.value = defaults.*t.value;
  };
  using H = HardwareSettings;
  flag({"TxEnabled", &H::TxEnabled});
  flag({"rdbAutomaticTx", &H::rdbAutomaticTx});
  flag({"rdbManualTx", &H::rdbManualTx});
  text({"txtAutomaticTx", &H::txtAutomaticTx});
  text({"cboManualTx", &H::cboManualTx});
  flag({"RxEnabled", &H::RxEnabled});
  flag({"rdbAutomaticRx", &H::rdbAutomaticRx});
  flag({"rdbManualRx", &H::rdbManualRx});
  text({"txtAutomaticRx", &H::txtAutomaticRx});
  text({"cboManualRx", &H::cboManualRx});
  flag({"chkSimulation", &H::chkSimulation});
  flag({"chkAcqFilter", &H::chkAcqFilter});
  flag({"chkRxPin2Used", &H::chkRxPin2Used});
  flag({"chkTriggerChan1", &H::chkTriggerChan1});
  flag({"chkTriggerChan2", &H::chkTriggerChan2});
  flag({"chkTriggerChan3", &H::chkTriggerChan3});
  return 0;
}

}  // namespace model
