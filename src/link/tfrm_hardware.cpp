#include "link/tfrm_hardware.h"

TfrmHardware* frmHardware = nullptr;

int TfrmHardware::ConfigurationIni(toolkit::IniFile*, int) {
  return 0;
}
