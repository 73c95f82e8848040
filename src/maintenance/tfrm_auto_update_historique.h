// The history window of the update: the version file's history as rich text.
#pragma once

#include "toolkit/form.h"

class QTextEdit;

class TfrmAutoUpdateHistorique : public toolkit::TForm {
 public:
  TfrmAutoUpdateHistorique();
  QTextEdit* txtHistorique;
};

extern TfrmAutoUpdateHistorique* frmAutoUpdateHistorique;
