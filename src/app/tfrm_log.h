// The log window: the lines written by the checks and device tests.
#pragma once

#include "toolkit/form.h"

namespace toolkit {
class IniFile;
}

class TfrmLog : public toolkit::TForm {
 public:
  TfrmLog();
  // Section LOG: the window's position and size.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
};

extern TfrmLog* frmLog;

void LogShow();
