#pragma once

#include "toolkit/form.h"

class TfrmAbout : public toolkit::TForm {
 public:
  TfrmAbout() : TForm("frmAbout", "Informations") { Position = toolkit::TPosition::poScreenCenter; }
};

extern TfrmAbout* frmAbout;
