#pragma once

#include "toolkit/form.h"

class TfrmLFStop : public toolkit::TForm {
 public:
  TfrmLFStop() : TForm("frmLFStop", "LF power") {}
};

extern TfrmLFStop* frmLFStop;
