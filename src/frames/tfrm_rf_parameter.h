// The field dialog: one field line of an RF description.
#pragma once

#include <string>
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

  // Shows a field line's eight columns: Name, Size, Offset, Resolution, Unit, Display, Content
  // and File (a missing one is empty); "Table used" when it names a file.
  void ShowField(const std::vector<std::string>& columns);
  // The line the dialog holds: its columns, each followed by ';', the file only with "Table
  // used".
  std::string FieldLine() const;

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
