#pragma once

#include "toolkit/form.h"

class TfrmAlert : public toolkit::TForm {
 public:
  TfrmAlert() : TForm("frmAlert", "Alert Status") {}
};

extern TfrmAlert* frmAlert;
