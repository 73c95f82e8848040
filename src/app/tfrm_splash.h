// The start-up splash: the logo and "Initialization ...".
#pragma once

#include "toolkit/form.h"

class TfrmSplash : public toolkit::TForm {
 public:
  TfrmSplash();
};
