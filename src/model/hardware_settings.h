// The settings of section HARDWARE: the record and its section routine.
#pragma once

#include <string>

namespace toolkit {
class IniFile;
}

namespace model {

// The two boards' ports and the acquisition options, named after the file's keys. A pair of
// port-mode radios may hold neither choice (a file can say so); it is kept as it is.
struct HardwareSettings {
  bool TxEnabled = true;
  bool rdbAutomaticTx = true;
  bool rdbManualTx = false;
  std::string txtAutomaticTx;
  std::string cboManualTx = "COM3";
  bool RxEnabled = true;
  bool rdbAutomaticRx = true;
  bool rdbManualRx = false;
  std::string txtAutomaticRx;
  std::string cboManualRx = "COM4";
  bool chkSimulation = false;
  bool chkAcqFilter = false;
  bool chkRxPin2Used = false;
  bool chkTriggerChan1 = false;
  bool chkTriggerChan2 = false;
  bool chkTriggerChan3 = false;
};

// Mode 1 writes the section, 2 reads it (a missing key gives its default), 3 resets the record.
int HardwareIni(HardwareSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
