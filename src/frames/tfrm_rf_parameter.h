#pragma once

#include "toolkit/form.h"

class TfrmRFParameter : public toolkit::TForm {
 public:
  TfrmRFParameter() : TForm("frmRFParameter", "Field description") {}
};

extern TfrmRFParameter* frmRFParameter;
