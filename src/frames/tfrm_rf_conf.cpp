/*
 * Edits the RF frame descriptions, one item string per row of lstFrames, whose keys (Name, Coding,
 * CKS, Fields and the rest) are read with GetItemField and written back with SetItemField or
 * SetCurrentItemField. Clicking a row fills the detail panel while Loading is set, and the panel's
 * signals then go through WriteKey, which writes into the selected row only when Loading is clear.
 * The rows and the two PWM edits mirror into config_.rfFrame through StoreSettings, which showing_
 * blocks while ShowSettings refills the controls after each RFFrame change in the model.
 * Verification keys, processing letters and field rows are edited in the modal crc_, processing_,
 * field_ and computedField_ dialogs.
 */
#include "frames/tfrm_rf_conf.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "frames/field_input.h"
#include "frames/move_item.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "model/configuration.h"
#include "session/run_preparation.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/list_text.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

using toolkit::Named;

using toolkit::Text;

using toolkit::SetText;

// A QLabel overload beside the toolkit's SetText, used for lblMask, lblMethod and
// lblMethodProcessing.
void SetText(QLabel* l, std::string_view s) {
  l->setText(ToQ(s));
}

// A new description before its first edits; Mask stands before PMask.
const std::string kNewDescription =
    "Name:\xAC"
    "Preamble:\xAC"
    "Baudrate:\xAC"
    "Coding:\xAC"
    "Fields:\xAC"
    "Comment:\xAC"
    "CKS:\xAC"
    "Mask:\xAC"
    "Method:\xAC"
    "Not:\xAC";

// A missing column reads as empty, so a row split into three columns gives "" for index 4.
std::string Column(const std::vector<std::string>& columns, std::size_t i) {
  return i < columns.size() ? columns[i] : std::string();
}

// The stretch after the buttons keeps them packed to the left.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* b : buttons) row->addWidget(b);
  row->addStretch();
  return row;
}

}  // namespace

// Builds the list pane and the scrollable detail pane, wires every control and installs the PWM
// chip source. The observer and the first ShowSettings come last because both touch lstFrames and
// the PWM edits created above.
TfrmRFConf::TfrmRFConf(model::Configuration& config, TfrmCRC& crc, TfrmProcessing& processing,
                       TfrmRFParameter& field, TfrmRFParameterComp& computedField)
    : TForm("frmRFConf", "RF Conf"),
      config_(config),
      crc_(crc),
      processing_(processing),
      field_(field),
      computedField_(computedField) {
  auto* top = new QHBoxLayout(this);

  // The description list.
  auto* left = new QVBoxLayout;
  lstFrames = Named(new toolkit::TColumnListBox(this), "lstFrames");
  lstFrames->SetSections({{"Name", 120}, {"Comment", 200}});
  // Each row shows its Name and Comment keys in the two columns, not the raw item string.
  lstFrames->SetSplitter([](const std::string& item) {
    return std::vector<std::string>{GetItemField(item, "Name"), GetItemField(item, "Comment")};
  });
  lstFrames->SetGreyColumns(true);
  // Several rows can be selected together for butCopierClick, while the detail panel follows only
  // the current row.
  lstFrames->setSelectionMode(QAbstractItemView::ExtendedSelection);
  butFAdd = toolkit::NamedButton(this, "butFAdd", "Add", nullptr);
  butFDel = toolkit::NamedButton(this, "butFDel", "Delete", nullptr);
  butFrameCopy = toolkit::NamedButton(this, "butFrameCopy", "Duplicate", "Copy");
  butFBas = toolkit::NamedButton(this, "butFBas", "Down", "Move the selected line");
  butFHaut = toolkit::NamedButton(this, "butFHaut", "Up", "Move the selected line");
  butCopier = toolkit::NamedButton(this, "butCopier", "Copy", "Copy selected descriptions");
  butColler = toolkit::NamedButton(this, "butColler", "Paste", "Paste");
  left->addLayout(ButtonRow({butFAdd, butFDel, butFrameCopy, butFBas, butFHaut}));
  left->addWidget(lstFrames, 1);
  left->addLayout(ButtonRow({butCopier, butColler}));
  auto* pwm = new QFormLayout;
  // The values 100 and 110 show only until ShowSettings, at the end of the constructor, writes the
  // model's Pwm0 and Pwm1.
  txtPWM0 = Named(new QLineEdit(QStringLiteral("100"), this), "txtPWM0");
  txtPWM1 = Named(new QLineEdit(QStringLiteral("110"), this), "txtPWM1");
  pwm->addRow(QStringLiteral("PWM 0"), txtPWM0);
  pwm->addRow(QStringLiteral("PWM 1"), txtPWM1);
  left->addLayout(pwm);
  top->addLayout(left, 1);

  // The selected description.
  panParameters = Named(new QFrame, "panParameters");
  auto* p = new QVBoxLayout(panParameters);
  auto* form = new QFormLayout;
  txtName = Named(new QLineEdit(panParameters), "txtName");
  txtComment = Named(new QLineEdit(panParameters), "txtComment");
  txtPreamble = Named(new QLineEdit(panParameters), "txtPreamble");
  cboBaudrate = Named(new QComboBox(panParameters), "cboBaudrate");
  form->addRow(QStringLiteral("Name"), txtName);
  form->addRow(QStringLiteral("Comment"), txtComment);
  form->addRow(QStringLiteral("Preamble (Binary, Hexa or both)"), txtPreamble);
  form->addRow(QStringLiteral("Baudrate"), cboBaudrate);
  p->addLayout(form);
  auto* coding = new QGroupBox(QStringLiteral("Coding"), panParameters);
  auto* codingRow = new QHBoxLayout(coding);
  rdbStandard =
      Named(new QRadioButton(QStringLiteral("Manchester standard"), coding), "rdbStandard");
  rdbInverted =
      Named(new QRadioButton(QStringLiteral("Manchester inverted"), coding), "rdbInverted");
  rdbBiphase = Named(new QRadioButton(QStringLiteral("Biphase-S"), coding), "rdbBiphase");
  rdbPWM = Named(new QRadioButton(QStringLiteral("PWM"), coding), "rdbPWM");
  for (QRadioButton* r : {rdbStandard, rdbInverted, rdbBiphase, rdbPWM}) {
    r->setAutoExclusive(false);  // an item without Coding shows none checked
    codingRow->addWidget(r);
  }
  p->addWidget(coding);

  auto* checks = new QHBoxLayout;
  grbCKS = Named(new QGroupBox(QStringLiteral("Frame verification"), panParameters), "grbCKS");
  // Toggling the group writes CKS "1" or "0" into the selected row through grbCKSCheckBoxClick,
  // and lstFramesClick sets the check from that key.
  grbCKS->setCheckable(true);
  grbCKS->setChecked(false);
  auto* cks = new QVBoxLayout(grbCKS);
  lblMask = Named(new QLabel(grbCKS), "lblMask");
  lblMethod = Named(new QLabel(grbCKS), "lblMethod");
  butConfig = toolkit::NamedButton(grbCKS, "butConfig", "Configuration", nullptr);
  cks->addWidget(lblMask);
  cks->addWidget(lblMethod);
  cks->addWidget(butConfig);
  grbProcessing =
      Named(new QGroupBox(QStringLiteral("Processing"), panParameters), "grbProcessing");
  grbProcessing->setCheckable(true);
  grbProcessing->setChecked(false);
  auto* proc = new QVBoxLayout(grbProcessing);
  lblMethodProcessing =
      Named(new QLabel(QStringLiteral("None"), grbProcessing), "lblMethodProcessing");
  butProcessingConfig =
      toolkit::NamedButton(grbProcessing, "butProcessingConfig", "Configuration", nullptr);
  proc->addWidget(lblMethodProcessing);
  proc->addWidget(butProcessingConfig);
  checks->addWidget(grbCKS);
  checks->addWidget(grbProcessing);
  p->addLayout(checks);

  lstFields = Named(new toolkit::TColumnListBox(panParameters), "lstFields");
  lstFields->SetSections({{"Name", 100},
                          {"Size", 50},
                          {"Offset", 50},
                          {"Resolution", 70},
                          {"Unite", 50},
                          {"Display", 50},
                          {"Must content", 100},
                          {"Table file", 170}});
  butPAdd = toolkit::NamedButton(panParameters, "butPAdd", "Add", nullptr);
  butModifier = toolkit::NamedButton(panParameters, "butModifier", "Modify", nullptr);
  butPDel = toolkit::NamedButton(panParameters, "butPDel", "Delete", nullptr);
  butPBas = toolkit::NamedButton(panParameters, "butPBas", "Down", "Move the selected line");
  butPHaut = toolkit::NamedButton(panParameters, "butPHaut", "Up", "Move the selected line");
  p->addWidget(new QLabel(QStringLiteral("Fields"), panParameters));
  p->addLayout(ButtonRow({butPAdd, butModifier, butPDel, butPBas, butPHaut}));
  p->addWidget(lstFields, 1);
  lstFieldsComp = Named(new toolkit::TColumnListBox(panParameters), "lstFieldsComp");
  lstFieldsComp->SetSections(
      {{"Name", 100}, {"Formula", 170}, {"Unite", 50}, {"Display", 50}, {"Must content", 100}});
  butPAddComp = toolkit::NamedButton(panParameters, "butPAddComp", "Add", nullptr);
  butModifierComp = toolkit::NamedButton(panParameters, "butModifierComp", "Modify", nullptr);
  butPDelComp = toolkit::NamedButton(panParameters, "butPDelComp", "Delete", nullptr);
  butPBasComp =
      toolkit::NamedButton(panParameters, "butPBasComp", "Down", "Move the selected line");
  butPHautComp =
      toolkit::NamedButton(panParameters, "butPHautComp", "Up", "Move the selected line");
  p->addWidget(new QLabel(QStringLiteral("Computed fields"), panParameters));
  p->addLayout(ButtonRow({butPAddComp, butModifierComp, butPDelComp, butPBasComp, butPHautComp}));
  p->addWidget(lstFieldsComp, 1);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setWidget(panParameters);
  top->addWidget(scroll, 2);
  // Stays hidden until a row is clicked or added, and is hidden again when a row is deleted or a
  // file is read.
  panParameters->hide();

  for (QLineEdit* e : {txtName, txtComment, txtPreamble}) InstallSeparatorGuard(e);

  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  on(lstFrames, &QListWidget::itemClicked, [this] { lstFramesClick(); });
  on(butFAdd, &QPushButton::clicked, [this] { butFAddClick(); });
  on(butFDel, &QPushButton::clicked, [this] { butFDelClick(); });
  on(butFrameCopy, &QPushButton::clicked, [this] { butFrameCopyClick(); });
  on(butFBas, &QPushButton::clicked, [this] { butFBasClick(); });
  on(butFHaut, &QPushButton::clicked, [this] { butFHautClick(); });
  on(butCopier, &QPushButton::clicked, [this] { butCopierClick(); });
  on(butColler, &QPushButton::clicked, [this] { butCollerClick(); });
  // textChanged fires for changes made by the program too. WriteKey drops any that happen while
  // Loading is set, so filling the panel from a row writes nothing back.
  on(txtName, &QLineEdit::textChanged, [this] { WriteKey("Name", Text(txtName)); });
  on(txtComment, &QLineEdit::textChanged, [this] { WriteKey("Comment", Text(txtComment)); });
  on(txtPreamble, &QLineEdit::textChanged, [this] { WriteKey("Preamble", Text(txtPreamble)); });
  on(cboBaudrate, &QComboBox::currentTextChanged,
     [this] { WriteKey("Baudrate", FromQ(cboBaudrate->currentText())); });
  for (QRadioButton* r : {rdbStandard, rdbInverted, rdbBiphase, rdbPWM}) {
    // The four buttons are not auto-exclusive, so a click unchecks the other three here before
    // rdbCodingClick writes the new Coding.
    on(r, &QRadioButton::clicked, [this, r] {
      for (QRadioButton* other : {rdbStandard, rdbInverted, rdbBiphase, rdbPWM})
        other->setChecked(other == r);
      rdbCodingClick();
    });
  }
  on(grbCKS, &QGroupBox::toggled, [this] { grbCKSCheckBoxClick(); });
  on(butConfig, &QPushButton::clicked, [this] { butConfigClick(); });
  on(grbProcessing, &QGroupBox::toggled, [this] { grbProcessingCheckBoxClick(); });
  on(butProcessingConfig, &QPushButton::clicked, [this] { butProcessingConfigClick(); });
  on(butPAdd, &QPushButton::clicked, [this] { butPAddClick(); });
  on(butModifier, &QPushButton::clicked, [this] { Modification(); });
  on(lstFields, &QListWidget::itemDoubleClicked, [this] { Modification(); });
  on(butPDel, &QPushButton::clicked, [this] { butPDelClick(); });
  on(butPBas, &QPushButton::clicked, [this] { butPBasClick(); });
  on(butPHaut, &QPushButton::clicked, [this] { butPHautClick(); });
  on(butPAddComp, &QPushButton::clicked, [this] { butPAddCompClick(); });
  on(butModifierComp, &QPushButton::clicked, [this] { butModifierCompClick(); });
  on(lstFieldsComp, &QListWidget::itemDoubleClicked, [this] { butModifierCompClick(); });
  on(butPDelComp, &QPushButton::clicked, [this] { butPDelCompClick(); });
  on(butPBasComp, &QPushButton::clicked, [this] { butPBasCompClick(); });
  on(butPHautComp, &QPushButton::clicked, [this] { butPHautCompClick(); });
  // A dragged column width is stored at once and marks the configuration modified.
  lstFrames->onHeaderSized = [this] {
    StoreSettings();
    toolkit::SetModified();
  };
  // The connections are kept so the destructor can cut them before the list and the model go away.
  for (const auto& c : OnItemsChanged(lstFrames, [this] { StoreSettings(); }))
    listWatch_.push_back(c);
  for (QLineEdit* e : {txtPWM0, txtPWM1})
    on(e, &QLineEdit::textChanged, [this] { StoreSettings(); });
  // The chip encoder reads the PWM chips of this window at each use, until the window goes.
  SetPwmChipSource([this] { return PwmChips{Settings().Pwm0, Settings().Pwm1}; });
  // Each RFFrame change in the model, including the one ConfigurationIni announces after reading a
  // file, refills the list and the PWM edits.
  observer_ = config_.Observe(model::Section::RFFrame, [this] { ShowSettings(); });
  ShowSettings();
}

// Clears the chip source first so the encoder no longer calls Settings() on this window. It then
// cuts the list watchers and the header callback so nothing reaches StoreSettings during
// destruction.
TfrmRFConf::~TfrmRFConf() {
  SetPwmChipSource({});
  for (const auto& c : listWatch_) QObject::disconnect(c);
  lstFrames->onHeaderSized = nullptr;
}

const model::RFFrameSettings& TfrmRFConf::Settings() const {
  return config_.rfFrame;
}

void TfrmRFConf::ShowSettings() {
  // Fills from a copy of the settings. showing_ makes the StoreSettings calls fired by the list
  // and PWM edit changes return at once, so a half-filled list never overwrites the model.
  const model::RFFrameSettings s = config_.rfFrame;
  showing_ = true;
  toolkit::SetListItems(lstFrames, s.Frames);
  lstFrames->SetSectionWidth(0, s.NameWidth);
  SetText(txtPWM0, s.Pwm0);
  SetText(txtPWM1, s.Pwm1);
  showing_ = false;
  // The model keeps what the controls took: the file is saved as the window shows it.
  StoreSettings();
}

// Rewrites the whole model section from the controls: every row text, the Name column width and
// the two PWM texts.
void TfrmRFConf::StoreSettings() {
  if (showing_) return;
  model::RFFrameSettings& s = config_.rfFrame;
  s.Frames = toolkit::ListItems(lstFrames);
  s.NameWidth = lstFrames->SectionWidth(0);
  s.Pwm0 = Text(txtPWM0);
  s.Pwm1 = Text(txtPWM1);
}

// Stepping from 1000 to 20000 by 10 gives 1901 rates, and none is left current. Loading is set
// while the list refills, so the currentTextChanged signals this causes write no Baudrate into the
// selected row. The Processing group is shown only when FirstEdition is set.
void TfrmRFConf::InitLists() {
  CopiedDescriptions.clear();
  Loading = true;
  cboBaudrate->clear();
  QStringList rates;
  for (int r = 1000; r <= 20000; r += 10) rates << QString::number(r);
  cboBaudrate->addItems(rates);
  cboBaudrate->setCurrentIndex(-1);
  Loading = false;
  grbProcessing->setVisible(FirstEdition);
}

// Mode 1 stores the controls first so the file gets what the window shows. Modes 2 and 3 hide the
// panel and announce the change, so the observer refills the list from the model. The count from
// RFFrameIni is returned unchanged.
int TfrmRFConf::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  // A width set by the program is not reported by the header: the saved one is the one shown.
  if (mode == 1) StoreSettings();
  const int count = model::RFFrameIni(config_.rfFrame, ini, mode);
  if (mode == 2 || mode == 3) {
    panParameters->hide();
    config_.Changed(model::Section::RFFrame);
  }
  return count;
}

// Returns the selected row's whole item string, or "" when there is no current row.
std::string TfrmRFConf::Selected() const {
  const QListWidgetItem* it = lstFrames->currentItem();
  return it ? FromQ(it->text()) : std::string();
}

void TfrmRFConf::MarkModified() {
  if (!Loading) toolkit::SetModified();
}

void TfrmRFConf::WriteKey(std::string_view key, std::string_view value) {
  // Filling the controls from an item never writes it back.
  if (!Loading && SetCurrentItemField(lstFrames, key, value)) toolkit::SetModified();
}

// Returns three letters, where upper case means on: 'E' processing enabled, 'G' Gray decoding, 'I'
// first-bit inversion, as the handlers below write them. A missing Processing key gives "egi", "E"
// is padded to "Egi", and "EG" to "EGi". A longer value is returned whole.
std::string TfrmRFConf::ProcessingLetters() const {
  std::string letters = GetItemField(Selected(), "Processing");
  if (letters.empty()) letters = "egi";
  // A hand-edited value shorter than three letters reads its missing letters as off.
  static const char kOff[] = "egi";
  while (letters.size() < 3) letters += kOff[letters.size()];
  return letters;
}

// Fills every control from the row with Loading set. A Baudrate not in cboBaudrate makes findText
// return -1, so no rate is selected. A Coding of "0" to "3" checks the matching button, and any
// other value checks none. ShowVerification also passes the row's keys on to the crc_ dialog.
void TfrmRFConf::lstFramesClick() {
  if (!lstFrames->currentItem()) return;
  const std::string item = Selected();
  Loading = true;
  SetText(txtComment, GetItemField(item, "Comment"));
  SetText(txtName, GetItemField(item, "Name"));
  SetText(txtPreamble, GetItemField(item, "Preamble"));
  cboBaudrate->setCurrentIndex(cboBaudrate->findText(ToQ(GetItemField(item, "Baudrate"))));
  const std::string coding = GetItemField(item, "Coding");
  const QRadioButton* codings[] = {rdbStandard, rdbInverted, rdbBiphase, rdbPWM};
  for (int i = 0; i < 4; ++i)
    const_cast<QRadioButton*>(codings[i])->setChecked(coding == std::to_string(i));
  ShowProcessing(ProcessingLetters());
  grbCKS->setChecked(GetItemField(item, "CKS") == "1");
  ShowVerification(item);
  toolkit::SetListItems(lstFields, SplitText(GetItemField(item, "Fields"), kFieldListSep));
  toolkit::SetListItems(lstFieldsComp, SplitText(GetItemField(item, "FieldsComp"), kFieldListSep));
  panParameters->show();
  Loading = false;
}

// The new row becomes current without firing itemClicked, so the panel is filled here. Loading is
// cleared so that each write lands in the new row, and rdbStandard->click() runs the coding
// handler, which writes Coding "0". StoreFields then writes empty Fields and FieldsComp keys and
// marks the configuration modified.
void TfrmRFConf::butFAddClick() {
  lstFrames->addItem(ToQ(kNewDescription));
  lstFrames->clearSelection();
  lstFrames->setCurrentRow(lstFrames->count() - 1);
  // Each control writes its key, as when the user types it.
  const bool wasLoading = Loading;
  Loading = false;
  txtComment->clear();
  WriteKey("Comment", "");
  txtName->setText(QStringLiteral("NewDescription"));
  WriteKey("Name", "NewDescription");
  txtPreamble->clear();
  WriteKey("Preamble", "");
  cboBaudrate->setCurrentIndex(cboBaudrate->findText(QStringLiteral("9600")));
  WriteKey("Baudrate", "9600");
  rdbStandard->click();
  Loading = wasLoading;
  lstFields->clear();
  lstFieldsComp->clear();
  StoreFields();
  panParameters->show();
  txtName->setFocus();
}

bool TfrmRFConf::ConfirmDelete() {
  return toolkit::MessageBox("Are you sure to delete ?", "Warning", toolkit::MsgButtons::YesNo,
                             toolkit::MsgIcon::Warning) == toolkit::MsgResult::Yes;
}

// After the row is removed, the panel is hidden and no row is left current, so the panel never
// shows a row that is gone.
void TfrmRFConf::butFDelClick() {
  const int row = lstFrames->currentRow();
  if (row < 0 || !ConfirmDelete()) return;
  delete lstFrames->takeItem(row);
  panParameters->hide();
  lstFrames->clearSelection();
  lstFrames->setCurrentRow(-1);
  toolkit::SetModified();
}

// The duplicate is appended at the end and made current without refilling the panel. Because it
// has the same keys as the row the panel shows, later edits go into the copy.
void TfrmRFConf::butFrameCopyClick() {
  if (!lstFrames->currentItem()) return;
  lstFrames->addItem(ToQ(Selected()));
  lstFrames->clearSelection();
  lstFrames->setCurrentRow(lstFrames->count() - 1);
  toolkit::SetModified();
}

void TfrmRFConf::butFBasClick() {
  MoveItemDown(lstFrames);
}
void TfrmRFConf::butFHautClick() {
  MoveItemUp(lstFrames);
}

// Collects the selected rows in list order, each followed by '\r', so rows A and B give "A\rB\r".
// Only butCollerClick reads this string.
void TfrmRFConf::butCopierClick() {
  CopiedDescriptions.clear();
  for (int i = 0; i < lstFrames->count(); ++i) {
    if (!lstFrames->item(i)->isSelected()) continue;
    CopiedDescriptions += FromQ(lstFrames->item(i)->text());
    CopiedDescriptions += '\r';
  }
}

// "A\rB\r" adds "A" (pos 0, end 1), then "B" (pos 2, end 3). pos then equals the size, so the
// trailing '\r' adds no empty row. Rows are appended at the end, and CopiedDescriptions is kept,
// so the same set can be pasted again.
void TfrmRFConf::butCollerClick() {
  if (CopiedDescriptions.empty()) return;
  std::size_t pos = 0;
  while (pos < CopiedDescriptions.size()) {
    std::size_t end = CopiedDescriptions.find('\r', pos);
    if (end == std::string::npos) end = CopiedDescriptions.size();
    lstFrames->addItem(ToQ(std::string_view(CopiedDescriptions).substr(pos, end - pos)));
    pos = end + 1;
  }
  toolkit::SetModified();
}

// Writes the index of the checked button, from 0 for Manchester standard to 3 for PWM. With no
// button checked, nothing is written.
void TfrmRFConf::rdbCodingClick() {
  const QRadioButton* codings[] = {rdbStandard, rdbInverted, rdbBiphase, rdbPWM};
  for (int i = 0; i < 4; ++i) {
    if (codings[i]->isChecked()) WriteKey("Coding", std::to_string(i));
  }
}

void TfrmRFConf::grbCKSCheckBoxClick() {
  WriteKey("CKS", grbCKS->isChecked() ? "1" : "0");
}

// Acts only when a row is current and the dialog returns OK. The ten keys are set on a copy of the
// row and written back with setText rather than WriteKey, and MarkModified then applies the
// Loading check for the modified mark.
void TfrmRFConf::butConfigClick() {
  if (!lstFrames->currentItem()) return;
  if (toolkit::ShowModal(&crc_) != toolkit::mrOk) return;
  const VerificationKeys k = crc_.Keys();
  std::string item = Selected();
  const std::pair<const char*, std::string> keys[] = {
      {"Mask", k.Mask},     {"Method", k.Method}, {"Not", k.Not},   {"Poly", k.Poly},
      {"Init", k.Init},     {"Xor", k.Xor},       {"Size", k.Size}, {"aCRCx", k.CRCx},
      {"2bits", k.TwoBits}, {"PMask", k.PMask}};
  for (const auto& [key, value] : keys) item = SetItemField(item, key, value);
  lstFrames->currentItem()->setText(ToQ(item));
  ShowVerification(item);
  MarkModified();
}

// Missing keys read as the defaults given here, and the result goes to crc_ so its next opening
// shows them. For example, Method "2" with no other keys gives "CRC 8bits + 29(170) + XOR 00 +
// Mode a". The mask label shows PMask, "+", Mask when PMask is set, else Mask alone. A Method
// other than "0", "1" or "2" leaves lblMethod as it was.
void TfrmRFConf::ShowVerification(const std::string& item) {
  auto field = [&item](const char* key, const char* def) {
    std::string v = GetItemField(item, key);
    return v.empty() ? std::string(def) : v;
  };
  VerificationKeys k;
  k.Mask = GetItemField(item, "Mask");
  k.PMask = GetItemField(item, "PMask");
  k.Method = field("Method", "0");
  k.Not = field("Not", "0");
  k.Poly = field("Poly", "29");
  k.Init = field("Init", "170");
  k.Xor = field("Xor", "00");
  k.Size = field("Size", "8");
  k.CRCx = field("CRCx", "a");
  k.TwoBits = GetItemField(item, "2bits");
  crc_.ShowKeys(k);
  SetText(lblMask, k.PMask.empty() ? k.Mask : k.PMask + "+" + k.Mask);
  const std::string withNot = k.Not == "1" ? " + NOT" : "";
  if (k.Method == "0") {
    SetText(lblMethod, "XOR" + withNot);
  } else if (k.Method == "1") {
    SetText(lblMethod, "ADD" + withNot + (k.TwoBits == "1" ? " + 2bits" : " + 8bits"));
  } else if (k.Method == "2") {
    SetText(lblMethod, "CRC " + k.Size + "bits + " + k.Poly + "(" + k.Init + ") + XOR " + k.Xor +
                           " + Mode " + k.CRCx);
  }
}

// Returns while Loading, which ShowProcessing sets around its own setChecked, so showing a row's
// letters never writes them back. Only the first letter changes: checking the group turns "egi"
// into "Egi".
void TfrmRFConf::grbProcessingCheckBoxClick() {
  if (Loading || !lstFrames->currentItem()) return;
  std::string letters = ProcessingLetters();
  letters[0] = grbProcessing->isChecked() ? 'E' : 'e';
  WriteKey("Processing", letters);
}

// Fills processing_ from letters 1 and 2, and on OK rewrites only those two. Letter 0 stays as the
// group's check box set it.
void TfrmRFConf::butProcessingConfigClick() {
  if (!lstFrames->currentItem()) return;
  std::string letters = ProcessingLetters();
  processing_.ShowChoices(letters[1] == 'G', letters[2] == 'I');
  if (toolkit::ShowModal(&processing_) != toolkit::mrOk) return;
  letters[1] = processing_.DecodeGray() ? 'G' : 'g';
  letters[2] = processing_.InvertFirstBit() ? 'I' : 'i';
  WriteKey("Processing", letters);
  ShowProcessing(letters);
}

// Saves and restores Loading instead of clearing it, so a call from lstFramesClick leaves that
// fill still guarded. "EGI" checks the group and shows both lines, while "egi" shows "None".
void TfrmRFConf::ShowProcessing(const std::string& letters) {
  const bool wasLoading = Loading;
  Loading = true;
  grbProcessing->setChecked(!letters.empty() && letters[0] == 'E');
  std::string summary;
  if (letters.size() > 1 && letters[1] == 'G') summary = "- Gray Decoding";
  if (letters.size() > 2 && letters[2] == 'I') {
    if (!summary.empty()) summary += '\n';
    summary += "- Invert 1st Data bit";
  }
  SetText(lblMethodProcessing, summary.empty() ? "None" : summary);
  Loading = wasLoading;
}

// Joins both field lists with kFieldListSep into the current row's Fields and FieldsComp keys, and
// marks the configuration modified on every call.
void TfrmRFConf::StoreFields() {
  QListWidgetItem* it = lstFrames->currentItem();
  if (!it) return;
  std::string item = FromQ(it->text());
  item = SetItemField(item, "Fields", JoinText(toolkit::ListItems(lstFields), kFieldListSep));
  item =
      SetItemField(item, "FieldsComp", JoinText(toolkit::ListItems(lstFieldsComp), kFieldListSep));
  it->setText(ToQ(item));
  toolkit::SetModified();
}

// Collects every row of both field lists except the given row of list, the one being edited; row
// -1 skips none. Each entry holds column 0 and whether the column headed Unite is filled, which is
// index 4 of a field row and index 2 of a computed one.
void TfrmRFConf::SetOtherFields(std::vector<RowField>& others, const QListWidget* list,
                                int row) const {
  others.clear();
  for (const QListWidget* l : {lstFields, lstFieldsComp}) {
    const bool computed = l == lstFieldsComp;
    for (int i = 0; i < l->count(); ++i) {
      if (l == list && i == row) continue;
      const std::vector<std::string> c = SplitText(FromQ(l->item(i)->text()), ';');
      others.push_back({Column(c, 0), !Column(c, computed ? 2 : 4).empty(), computed});
    }
  }
}

// On OK, the dialog's new row text goes into line. On cancel, line is untouched and the caller
// adds or changes nothing.
bool TfrmRFConf::EditField(const std::vector<std::string>& c, std::string& line) {
  field_.ShowField(c);
  if (toolkit::ShowModal(&field_) != toolkit::mrOk) return false;
  line = field_.FieldLine();
  return true;
}

void TfrmRFConf::butPAddClick() {
  SetOtherFields(field_.OtherFields, lstFields, -1);
  std::string line;
  // The eight columns of a new field, in the order of lstFields' sections: name, size 8, offset 0,
  // resolution 1, empty Unite, display "N", then empty Must content and Table file.
  if (!EditField({"NewField", "8", "0", "1", "", "N", "", ""}, line)) return;
  lstFields->addItem(ToQ(line));
  StoreFields();
}

void TfrmRFConf::Modification() {
  QListWidgetItem* it = lstFields->currentItem();
  if (!it) return;
  std::vector<std::string> columns = SplitText(FromQ(it->text()), ';');
  // Rows of 6 or 7 columns are padded with empty columns up to 8, and a row with any other count
  // is not edited.
  if (columns.size() == 6 || columns.size() == 7) columns.resize(8);
  if (columns.size() != 8) return;
  SetOtherFields(field_.OtherFields, lstFields, lstFields->currentRow());
  std::string line;
  if (!EditField(columns, line)) return;
  it->setText(ToQ(line));
  StoreFields();
}

void TfrmRFConf::butPDelClick() {
  const int row = lstFields->currentRow();
  if (row < 0 || !ConfirmDelete()) return;
  delete lstFields->takeItem(row);
  StoreFields();
}

void TfrmRFConf::butPBasClick() {
  MoveItemDown(lstFields);
  StoreFields();
}

void TfrmRFConf::butPHautClick() {
  MoveItemUp(lstFields);
  StoreFields();
}

bool TfrmRFConf::EditComputedField(const std::vector<std::string>& c, std::string& line) {
  computedField_.ShowField(c);
  if (toolkit::ShowModal(&computedField_) != toolkit::mrOk) return false;
  line = computedField_.FieldLine();
  return true;
}

void TfrmRFConf::butPAddCompClick() {
  // A list already holding 4 computed fields gets a message instead of the dialog.
  if (lstFieldsComp->count() >= 4) {
    toolkit::ShowMessage("Maximum 4 computed fields !");
    return;
  }
  SetOtherFields(computedField_.OtherFields, lstFieldsComp, -1);
  std::string line;
  // Five columns in the order of lstFieldsComp's sections: name, empty formula and Unite, display
  // "N", empty Must content.
  if (!EditComputedField({"NewField", "", "", "N", ""}, line)) return;
  lstFieldsComp->addItem(ToQ(line));
  StoreFields();
}

void TfrmRFConf::butModifierCompClick() {
  QListWidgetItem* it = lstFieldsComp->currentItem();
  if (!it) return;
  SetOtherFields(computedField_.OtherFields, lstFieldsComp, lstFieldsComp->currentRow());
  std::string line;
  if (!EditComputedField(SplitText(FromQ(it->text()), ';'), line)) return;
  it->setText(ToQ(line));
  StoreFields();
}

void TfrmRFConf::butPDelCompClick() {
  const int row = lstFieldsComp->currentRow();
  if (row < 0 || !ConfirmDelete()) return;
  delete lstFieldsComp->takeItem(row);
  StoreFields();
}

void TfrmRFConf::butPBasCompClick() {
  MoveItemDown(lstFieldsComp);
  StoreFields();
}

void TfrmRFConf::butPHautCompClick() {
  MoveItemUp(lstFieldsComp);
  StoreFields();
}

// Prepares the descriptions from config_, the model, rather than from this window's controls.
bool TfrmRFConf::RFConfig(RFDescriptions& descriptions) {
  return run_preparation::RFConfig(config_, descriptions);
}
