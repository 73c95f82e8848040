// The field dialog: one field line of an RF description.
#pragma once

#include <vector>

#include "frames/core/row_names.h"
#include "toolkit/form.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;

class TfrmRFParameter : public toolkit::TForm {
 public:
  TfrmRFParameter();

  void butSaveClick();
  void butCancelClick();
  void chkTableUsedClick();

  QLineEdit* txtName;
  QLineEdit* txtSize;
  QFrame* panOffset;
  QLineEdit* txtOffset;
  QLineEdit* txtResolution;
  QCheckBox* chkTableUsed;
  QFrame* panTableUsed;
  QLineEdit* txtFile;
  QLineEdit* txtUnite;
  QLineEdit* txtDisplay;
  QLineEdit* txtContent;
  QPushButton* butSave;
  QPushButton* butCancel;
  // The description's other fields and computed fields, set by the description page: the name
  // must not repeat one of their row attributes.
  std::vector<RowField> OtherFields;
};
