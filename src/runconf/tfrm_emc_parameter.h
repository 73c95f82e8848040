// One field expectation of an EMC phase or of the TSTLF measurement: its mode, expected values,
// tolerance and whether its value is sent to the test controller.
#pragma once

#include <string>

#include "toolkit/form.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmEMCParameter : public toolkit::TForm {
 public:
  TfrmEMCParameter();

  // One expectation as the dialog shows and edits it.
  struct Expectation {
    std::string Name;
    std::string Mode;
    std::string Values;
    std::string Tolerance;
    std::string Sent;
  };
  void ShowExpectation(const Expectation& e);
  Expectation EditedExpectation() const;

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
