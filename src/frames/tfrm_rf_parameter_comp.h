// The computed-field dialog: one computed-field line of an RF description.
#pragma once

#include <string>
#include <vector>

#include "frames/core/row_names.h"
#include "toolkit/form.h"

class QLineEdit;
class QPushButton;

class TfrmRFParameterComp : public toolkit::TForm {
 public:
  TfrmRFParameterComp();

  // Shows a computed-field line's five columns: Name, Formula, Unit, Display and Content (a
  // missing one is empty).
  void ShowField(const std::vector<std::string>& columns);
  // The line the dialog holds: its columns, each followed by ';'.
  std::string FieldLine() const;

  void butSaveClick();
  void butCancelClick();

  QLineEdit* txtName;
  QLineEdit* txtFormula;
  QLineEdit* txtUnite;
  QLineEdit* txtDisplay;
  QLineEdit* txtContent;
  QPushButton* butSave;
  QPushButton* butCancel;
  // The description's other fields and computed fields, set by the description page: the name
  // must not repeat one of their row attributes.
  std::vector<RowField> OtherFields;
};
