#pragma once

#include "toolkit/form.h"

class TfrmAbout : public toolkit::TForm {
 public:
  TfrmAbout() : TForm("frmAbout", "Informations") {}
};

extern TfrmAbout* frmAbout;
