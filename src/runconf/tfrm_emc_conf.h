#pragma once

#include "toolkit/form.h"

class TfrmEMCConf : public toolkit::TForm {
 public:
  TfrmEMCConf() : TForm("frmEMCConf", "-") { Position = toolkit::TPosition::poScreenCenter; }
};

extern TfrmEMCConf* frmEMCConf;
