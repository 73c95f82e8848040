// The automatic update settings window and the start-up update check.
#pragma once

#include "toolkit/form.h"

class TfrmAutoUpdate : public toolkit::TForm {
 public:
  TfrmAutoUpdate() : TForm("frmAutoUpdate", "Automatic update") {
    Position = toolkit::TPosition::poMainFormCenter;
  }
  void CheckAtStartup();
};

extern TfrmAutoUpdate* frmAutoUpdate;
