// One field expectation of an EMC phase or of the TSTLF measurement: its mode, expected values,
// tolerance and whether its value is sent to the test controller.
#pragma once

#include "toolkit/form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmEMCParameter : public toolkit::TForm {
 public:
  TfrmEMCParameter();

  void cboModeChange();
  void butSaveClick();
  void butCancelClick();

  QLineEdit* txtName;
  QComboBox* cboMode;
  QLineEdit* txtValues;
  QLineEdit* txtTolerance;
  QLineEdit* txtSent;
  QPushButton* butSave;
  QPushButton* butCancel;
};
