#pragma once

#include "toolkit/form.h"

class TfrmRFParameterComp : public toolkit::TForm {
 public:
  TfrmRFParameterComp() : TForm("frmRFParameterComp", "Computed Field description") {}
};

extern TfrmRFParameterComp* frmRFParameterComp;
