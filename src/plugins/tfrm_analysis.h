// The Plugins view: GPIB instruments and the data logger.
#pragma once

#include "toolkit/form.h"

namespace toolkit {
class IniFile;
}

class TfrmAnalysis : public toolkit::TForm {
 public:
  TfrmAnalysis() : TForm("frmAnalysis", "Plugins") {}
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
};

extern TfrmAnalysis* frmAnalysis;
