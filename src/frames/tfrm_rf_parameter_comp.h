// The computed-field dialog: one computed-field line of an RF description.
#pragma once

#include "toolkit/form.h"

class QLineEdit;
class QPushButton;

class TfrmRFParameterComp : public toolkit::TForm {
 public:
  TfrmRFParameterComp();

  void butSaveClick();
  void butCancelClick();

  QLineEdit* txtName;
  QLineEdit* txtFormula;
  QLineEdit* txtUnite;
  QLineEdit* txtDisplay;
  QLineEdit* txtContent;
  QPushButton* butSave;
  QPushButton* butCancel;
};

extern TfrmRFParameterComp* frmRFParameterComp;
