#pragma once

#include "toolkit/form.h"

class TfrmAutotests : public toolkit::TForm {
 public:
  TfrmAutotests() : TForm("frmAutotests", "Autotests") {}
};

extern TfrmAutotests* frmAutotests;
