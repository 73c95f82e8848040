#pragma once

#include "toolkit/form.h"

class TfrmProcessing : public toolkit::TForm {
 public:
  TfrmProcessing() : TForm("frmProcessing", "Processing") {}
};

extern TfrmProcessing* frmProcessing;
