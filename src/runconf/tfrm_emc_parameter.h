#pragma once

#include "toolkit/form.h"

class TfrmEMCParameter : public toolkit::TForm {
 public:
  TfrmEMCParameter() : TForm("frmEMCParameter", "Field description") {
    Position = toolkit::TPosition::poMainFormCenter;
  }
};

extern TfrmEMCParameter* frmEMCParameter;
