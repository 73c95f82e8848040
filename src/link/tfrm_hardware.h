// The hardware window: the box's ports and boards.
#pragma once

#include "toolkit/form.h"

namespace toolkit {
class IniFile;
}

class TfrmHardware : public toolkit::TForm {
 public:
  TfrmHardware() : TForm("frmHardware", "Hardware") {}
  // The LSE sensor found on the external channel: 'O' optical, 'M' magnetic, 0 none.
  char LSESensor = 0;
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
};

extern TfrmHardware* frmHardware;
