// The field, computed-field and Processing dialogs.
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/field_input.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::Named;

using toolkit::SetText;
using toolkit::Text;

// Missing columns read as empty, so a short description line leaves the remaining boxes blank.
std::string Column(const std::vector<std::string>& columns, std::size_t i) {
  return i < columns.size() ? columns[i] : std::string();
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  return Named(new QLineEdit(parent), name);
}

// "Save" (Enter when it is the default) and "Cancel" (Esc) along the bottom.
QHBoxLayout* SaveCancel(toolkit::TForm* form, QPushButton*& save, QPushButton*& cancel,
                        const char* saveName, bool saveIsDefault) {
  auto* row = new QHBoxLayout;
  save = Named(new QPushButton(QStringLiteral("Save"), form), saveName);
  cancel = Named(new QPushButton(QStringLiteral("Cancel"), form), "butCancel");
  if (saveIsDefault) form->SetDefaultButton(save);
  form->SetCancelButton(cancel);
  row->addStretch();
  row->addWidget(save);
  row->addWidget(cancel);
  return row;
}

// Fixed reminder text shown to the right of both field dialogs.
QLabel* Hints(QWidget* parent) {
  return new QLabel(
      QStringLiteral("Spaces are not permitted\n"
                     "\"ID\" must be used for the identifier\n"
                     "\"CKS\" must be used for the checksum\n"
                     "\"CRC\" must be used for the CRC calc\n"
                     "Display = Y (Yes)\n          = N (No)\n          = P (Priority)\n"
                     "Specify a string to display\nonly frames with the right\ncontent."),
      parent);
}

// A name that cannot name its row's attribute: told of, and the dialog stays open.
bool RowNameRefused(QLineEdit* name, QLineEdit* unit, bool computed,
                    const std::vector<RowField>& others) {
  // The candidate is built from the edits as they stand, and its unit counts only when the unit
  // box is not empty.
  const std::string why = RowFieldFault({Text(name), !Text(unit).empty(), computed}, others);
  if (why.empty()) return false;
  toolkit::ShowMessage("Error with 'Name' field (" + why + ")");
  return true;
}

bool IsDisplayLetter(const std::string& d) {
  // Exactly one upper-case letter is accepted; an empty box fails too.
  return d == "Y" || d == "N" || d == "P";
}

// The texts saved into the description must not hold a separator of its line.
bool SeparatorsRefused(std::initializer_list<std::pair<const char*, const QLineEdit*>> fields) {
  // Stops at the first edit holding ';', 0x86, 0xAC, CR or LF, as HasLineSeparator tests, and
  // reports it by its label.
  for (const auto& [name, edit] : fields) {
    if (HasLineSeparator(Text(edit))) {
      toolkit::ShowMessage(SeparatorMessage(name));
      return true;
    }
  }
  return false;
}

// An Offset or Resolution re-written in its general form; false (reported) when not a number.
bool NormaliseNumber(QLineEdit* edit) {
  const std::string text = Text(edit);
  const auto value = toolkit::ParseFloat(text);
  if (!value) {
    toolkit::ShowMessage("'" + text + "' is not a valid floating point value");
    return false;
  }
  // On success the box is rewritten with the parsed value in FormatFloatGeneral form, so that form
  // is what gets saved, not the typed text.
  edit->setText(toolkit::ToQ(toolkit::FormatFloatGeneral(*value)));
  return true;
}

void TrimContent(QLineEdit* edit) {
  edit->setText(toolkit::ToQ(toolkit::TrimBlanks(Text(edit))));
}

}  // namespace

TfrmRFParameter::TfrmRFParameter() : TForm("frmRFParameter", "Field description") {
  // Opened as a tool window centred on the main form.
  setWindowFlags(Qt::Tool);
  Position = toolkit::TPosition::poMainFormCenter;
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  txtName = Edit(this, "txtName");
  txtSize = Edit(this, "txtSize");
  form->addRow(QStringLiteral("Name"), txtName);
  form->addRow(QStringLiteral("Size"), txtSize);
  left->addLayout(form);

  chkTableUsed = Named(new QCheckBox(QStringLiteral("Use Table conversion"), this), "chkTableUsed");
  left->addWidget(chkTableUsed);
  panOffset = Named(new QFrame(this), "panOffset");
  auto* offsetForm = new QFormLayout(panOffset);
  txtOffset = Edit(panOffset, "txtOffset");
  txtResolution = Edit(panOffset, "txtResolution");
  offsetForm->addRow(QStringLiteral("Offset"), txtOffset);
  offsetForm->addRow(QStringLiteral("Resolution"), txtResolution);
  panTableUsed = Named(new QFrame(this), "panTableUsed");
  auto* tableForm = new QFormLayout(panTableUsed);
  txtFile = Edit(panTableUsed, "txtFile");
  tableForm->addRow(QStringLiteral("File"), txtFile);
  // The table panel starts hidden and the offset panel shown, matching the unchecked box;
  // ShowField sets both again from the data.
  panTableUsed->hide();
  left->addWidget(panOffset);
  left->addWidget(panTableUsed);

  auto* form2 = new QFormLayout;
  txtUnite = Edit(this, "txtUnite");
  txtDisplay = Edit(this, "txtDisplay");
  txtContent = Edit(this, "txtContent");
  form2->addRow(QStringLiteral("Unite"), txtUnite);
  form2->addRow(QStringLiteral("Display"), txtDisplay);
  form2->addRow(QStringLiteral("Content"), txtContent);
  left->addLayout(form2);
  left->addLayout(SaveCancel(this, butSave, butCancel, "butSave", true));
  top->addLayout(left);
  top->addWidget(Hints(this));

  // Name keys refuse a space, and Unite keys refuse a space or the degree sign. Display keys put
  // only Y, N or P, upper-cased, into an empty box and drop everything else.
  InstallFieldKeyRule(txtName, FieldKeyRule::NoBlank);
  InstallFieldKeyRule(txtUnite, FieldKeyRule::Unit);
  InstallFieldKeyRule(txtDisplay, FieldKeyRule::DisplayLetter);
  QObject::connect(chkTableUsed, &QCheckBox::clicked, this, [this] { chkTableUsedClick(); });
  QObject::connect(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

void TfrmRFParameter::chkTableUsedClick() {
  // Leaving table conversion clears the unit, and the two panels are then shown one at a time.
  if (!chkTableUsed->isChecked()) txtUnite->clear();
  panTableUsed->setVisible(chkTableUsed->isChecked());
  panOffset->setVisible(!chkTableUsed->isChecked());
}

// Columns are 0 Name, 1 Size, 2 Offset, 3 Resolution, 4 Unite, 5 Display, 6 Content and 7 File; a
// non-empty File turns table conversion on.
void TfrmRFParameter::ShowField(const std::vector<std::string>& c) {
  SetText(txtName, Column(c, 0));
  SetText(txtSize, Column(c, 1));
  SetText(txtOffset, Column(c, 2));
  SetText(txtResolution, Column(c, 3));
  SetText(txtUnite, Column(c, 4));
  SetText(txtDisplay, Column(c, 5));
  SetText(txtContent, Column(c, 6));
  SetText(txtFile, Column(c, 7));
  chkTableUsed->setChecked(!Column(c, 7).empty());
  panTableUsed->setVisible(chkTableUsed->isChecked());
  panOffset->setVisible(!chkTableUsed->isChecked());
}

// Writes the same eight columns in ShowField's order, each ended by ';'. Offset and Resolution are
// always written, but File only with a table, so a field without one gives "T;8;0;0.5;C;Y;;;".
std::string TfrmRFParameter::FieldLine() const {
  std::string line;
  for (const QLineEdit* e :
       {txtName, txtSize, txtOffset, txtResolution, txtUnite, txtDisplay, txtContent})
    line += Text(e) + ";";
  line += chkTableUsed->isChecked() ? Text(txtFile) + ";" : ";";
  return line;
}

// The checks run in this order, and the first failure reports itself and keeps the dialog open.
// Only when all of them pass is Content trimmed and the dialog closed with mrOk.
void TfrmRFParameter::butSaveClick() {
  if (Text(txtName).empty()) {
    toolkit::ShowMessage("Error with 'Name' field (mustn't be NULL)");
    return;
  }
  if (Text(txtSize).empty()) {
    toolkit::ShowMessage("Error with 'Size' field (must be a value)");
    return;
  }
  // Text that does not parse as an integer counts as 0 and fails the 1..64 range.
  const int size = toolkit::ParseInteger(Text(txtSize)).value_or(0);
  if (size < 1 || size > 64) {
    toolkit::ShowMessage("Error with 'Size' field");
    return;
  }
  // The accepted size is written back in plain decimal.
  txtSize->setText(QString::number(size));
  // Offset and Resolution are required and normalised only without table conversion.
  if (!chkTableUsed->isChecked()) {
    if (Text(txtOffset).empty()) {
      toolkit::ShowMessage("Error with 'Offset' field (must be a value)");
      return;
    }
    if (!NormaliseNumber(txtOffset)) return;
    if (Text(txtResolution).empty()) {
      toolkit::ShowMessage("Error with 'Resolution' field (must be a value)");
      return;
    }
    if (!NormaliseNumber(txtResolution)) return;
  }
  if (!IsDisplayLetter(Text(txtDisplay))) {
    toolkit::ShowMessage("Error with 'Display' field (Y, N or P)");
    return;
  }
  // File is checked even when table conversion is off, though FieldLine does not save it then.
  if (SeparatorsRefused(
          {{"Name", txtName}, {"Unite", txtUnite}, {"Content", txtContent}, {"File", txtFile}}))
    return;
  // OtherFields holds the description's other fields. Neither the name nor its nameU unit
  // attribute may clash with any of them or with a fixed row attribute.
  if (RowNameRefused(txtName, txtUnite, false, OtherFields)) return;
  // Content is trimmed only after every check has passed.
  TrimContent(txtContent);
  SetModalResult(toolkit::mrOk);
}

void TfrmRFParameter::butCancelClick() {
  SetModalResult(toolkit::mrCancel);
}

TfrmRFParameterComp::TfrmRFParameterComp()
    : TForm("frmRFParameterComp", "Computed Field description") {
  setWindowFlags(Qt::Tool);
  Position = toolkit::TPosition::poMainFormCenter;
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* form = new QFormLayout;
  txtName = Edit(this, "txtName");
  txtFormula = Edit(this, "txtFormula");
  txtUnite = Edit(this, "txtUnite");
  txtDisplay = Edit(this, "txtDisplay");
  txtContent = Edit(this, "txtContent");
  form->addRow(QStringLiteral("Name"), txtName);
  form->addRow(QStringLiteral("Formula"), txtFormula);
  form->addRow(QStringLiteral("Unite"), txtUnite);
  form->addRow(QStringLiteral("Display"), txtDisplay);
  form->addRow(QStringLiteral("Content"), txtContent);
  left->addLayout(form);
  left->addLayout(SaveCancel(this, butSave, butCancel, "butSave", true));
  top->addLayout(left);
  top->addWidget(Hints(this));

  InstallFieldKeyRule(txtName, FieldKeyRule::NoBlank);
  InstallFieldKeyRule(txtUnite, FieldKeyRule::Unit);
  InstallFieldKeyRule(txtDisplay, FieldKeyRule::DisplayLetter);
  QObject::connect(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

// Columns are 0 Name, 1 Formula, 2 Unite, 3 Display and 4 Content; missing ones leave their boxes
// empty.
void TfrmRFParameterComp::ShowField(const std::vector<std::string>& c) {
  SetText(txtName, Column(c, 0));
  SetText(txtFormula, Column(c, 1));
  SetText(txtUnite, Column(c, 2));
  SetText(txtDisplay, Column(c, 3));
  SetText(txtContent, Column(c, 4));
}

std::string TfrmRFParameterComp::FieldLine() const {
  std::string line;
  // Writes those five columns back in the same order, each ended by ';'.
  for (const QLineEdit* e : {txtName, txtFormula, txtUnite, txtDisplay, txtContent})
    line += Text(e) + ";";
  return line;
}

// Follows the field dialog's order of checks without Size, Offset or Resolution; Formula is only
// required to be non-empty.
void TfrmRFParameterComp::butSaveClick() {
  if (Text(txtName).empty()) {
    toolkit::ShowMessage("Error with 'Name' field (must not be NULL)");
    return;
  }
  if (Text(txtFormula).empty()) {
    toolkit::ShowMessage("Error with 'Formula' field (must not be empty)");
    return;
  }
  if (!IsDisplayLetter(Text(txtDisplay))) {
    toolkit::ShowMessage("Error with 'Display' field (Y, N or P)");
    return;
  }
  if (SeparatorsRefused({{"Name", txtName},
                         {"Formula", txtFormula},
                         {"Unite", txtUnite},
                         {"Content", txtContent}}))
    return;
  // The name is checked against OtherFields by the same rules as a plain field.
  if (RowNameRefused(txtName, txtUnite, true, OtherFields)) return;
  TrimContent(txtContent);
  SetModalResult(toolkit::mrOk);
}

void TfrmRFParameterComp::butCancelClick() {
  SetModalResult(toolkit::mrCancel);
}

TfrmProcessing::TfrmProcessing() : TForm("frmProcessing", "Processing") {
  Position = toolkit::TPosition::poMainFormCenter;
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(QStringLiteral("Method"), this));
  chkDecodeGray = Named(new QCheckBox(QStringLiteral("Gray decoding"), this), "chkDecodeGray");
  chkInvertFirstBit =
      Named(new QCheckBox(QStringLiteral("Invert first Data bit"), this), "chkInvertFirstBit");
  top->addWidget(chkDecodeGray);
  top->addWidget(chkInvertFirstBit);
  // OK is not made the default button here, unlike Save in the field dialogs.
  top->addLayout(SaveCancel(this, butOK, butCancel, "butOK", false));
  // The window is fixed at the size of its layout.
  setFixedSize(sizeHint());
  QObject::connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

// Sets both boxes from the caller's choices; DecodeGray and InvertFirstBit read the boxes back.
void TfrmProcessing::ShowChoices(bool decodeGray, bool invertFirstBit) {
  chkDecodeGray->setChecked(decodeGray);
  chkInvertFirstBit->setChecked(invertFirstBit);
}
bool TfrmProcessing::DecodeGray() const {
  return chkDecodeGray->isChecked();
}
bool TfrmProcessing::InvertFirstBit() const {
  return chkInvertFirstBit->isChecked();
}

void TfrmProcessing::butOKClick() {
  SetModalResult(toolkit::mrOk);
}
void TfrmProcessing::butCancelClick() {
  SetModalResult(toolkit::mrCancel);
}
