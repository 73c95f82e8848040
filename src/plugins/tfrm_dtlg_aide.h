// The data logger's user manual.
#pragma once

#include "toolkit/form.h"

class QTextBrowser;

class TfrmDtlgAide : public toolkit::TForm {
 public:
  TfrmDtlgAide();
  // The manual as rich text (HTML), its chapters numbered 1 to 7.
  static const char* ManualText();

  QTextBrowser* txtAide;
};
