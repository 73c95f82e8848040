#pragma once

#include "toolkit/form.h"

class TfrmEMCConf : public toolkit::TForm {
 public:
  TfrmEMCConf() : TForm("frmEMCConf", "-") {}
};

extern TfrmEMCConf* frmEMCConf;
