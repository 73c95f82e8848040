// The EMC / TSTLF RF dialog and its field-expectation dialog.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/core/item_string.h"
#include "model/rf_frame_settings.h"
#include "runconf/core/emc_phase.h"
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_emc_parameter.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/list_text.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::Named;
using toolkit::ToQ;

// Only so many descriptions get default expectations.
constexpr std::size_t kMaxFieldLists = 512;

QLabel* Label(QWidget* parent, const char* text) {
  return new QLabel(QString::fromLatin1(text), parent);
}

// "Save" (default) and "Cancel" (Esc) along the bottom.
QHBoxLayout* SaveCancel(toolkit::TForm* form, QPushButton*& save, QPushButton*& cancel) {
  auto* row = new QHBoxLayout;
  save = toolkit::NamedButton(form, "butSave", "Save");
  form->SetDefaultButton(save);
  cancel = toolkit::NamedButton(form, "butCancel", "Cancel");
  form->SetCancelButton(cancel);
  row->addStretch();
  row->addWidget(save);
  row->addWidget(cancel);
  return row;
}

}  // namespace

// Builds three panels: phase labels, the RF description with its field list and modify button, and
// the frame count. FormShow hides the first and last in TSTLF mode.
TfrmEMCConf::TfrmEMCConf(const model::RFFrameSettings& rfFrames, TfrmEMCParameter& parameter)
    : TForm("frmEMCConf", "-"), rfFrames_(rfFrames), parameter_(parameter) {
  Position = toolkit::TPosition::poScreenCenter;
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* top = new QVBoxLayout(this);

  panPhase = Named(new QFrame(this), "panPhase");
  auto* phase = new QHBoxLayout(panPhase);
  phase->addWidget(Label(panPhase, "Phase :"));
  lblPhase = Named(new QLabel(panPhase), "lblPhase");
  phase->addWidget(lblPhase);
  phase->addSpacing(20);
  phase->addWidget(Label(panPhase, "LF : "));
  lblLF = Named(new QLabel(panPhase), "lblLF");
  phase->addWidget(lblLF);
  phase->addStretch();
  top->addWidget(panPhase);

  panRFConf = Named(new QFrame(this), "panRFConf");
  auto* rf = new QGridLayout(panRFConf);
  rf->addWidget(Label(panRFConf, "RF frame :"), 0, 0);
  cboRFFrame = Named(new QComboBox(panRFConf), "cboRFFrame");
  // Editable with NoInsert, so a description name can be shown without being added to the list.
  cboRFFrame->setEditable(true);
  cboRFFrame->setInsertPolicy(QComboBox::NoInsert);
  cboRFFrame->setMaxVisibleItems(16);
  rf->addWidget(cboRFFrame, 0, 1);
  auto* fieldsLabel = new QVBoxLayout;
  fieldsLabel->addWidget(Label(panRFConf, "Fields :"));
  fieldsLabel->addWidget(Label(panRFConf, "to analyze"));
  fieldsLabel->addStretch();
  rf->addLayout(fieldsLabel, 1, 0);
  lstFields = Named(new toolkit::TColumnListBox(panRFConf), "lstFields");
  lstFields->SetSections(
      {{"Name", 120}, {"Mode", 50}, {"Expected value(s)", 150}, {"Delta (+/-)", 80}, {"Sent", 40}});
  lstFields->setMinimumSize(460, 200);
  rf->addWidget(lstFields, 1, 1);
  butModifier = toolkit::NamedButton(panRFConf, "butModifier", "...", "Modify the selected field");
  rf->addWidget(butModifier, 1, 2, Qt::AlignTop);
  top->addWidget(panRFConf);

  panNbFrames = Named(new QFrame(this), "panNbFrames");
  auto* nb = new QHBoxLayout(panNbFrames);
  nb->addWidget(Label(panNbFrames, "Nb received Frames :"));
  nb->addWidget(Label(panNbFrames, ">="));
  cboNbFrames = Named(new QComboBox(panNbFrames), "cboNbFrames");
  cboNbFrames->setEditable(true);
  cboNbFrames->setInsertPolicy(QComboBox::NoInsert);
  for (int n = 1; n <= 1000; ++n) cboNbFrames->addItem(QString::number(n));
  // Items run from 1 to 1000; index 3 selects "4" as the starting frame count.
  cboNbFrames->setCurrentIndex(3);
  nb->addWidget(cboNbFrames);
  nb->addWidget(Label(panNbFrames, "to decide it's OK"));
  nb->addStretch();
  top->addWidget(panNbFrames);

  top->addLayout(SaveCancel(this, butSave, butCancel));

  // activated fires only on a user choice, so the index set in FormShow does not replace the field
  // list.
  connect(cboRFFrame, &QComboBox::activated, this, [this](int i) { cboRFFrameChange(i); });
  connect(butModifier, &QPushButton::clicked, this, [this] { butModifierClick(); });
  connect(lstFields, &QListWidget::itemDoubleClicked, this, [this] { lstFieldsDblClick(); });
  connect(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
  connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

void TfrmEMCConf::showEvent(QShowEvent* event) {
  // FormShow runs before the base show, so the lists are rebuilt before the window appears.
  FormShow();
  TForm::showEvent(event);
}

void TfrmEMCConf::hideEvent(QHideEvent* event) {
  FormHide();
  TForm::hideEvent(event);
}

void TfrmEMCConf::FormShow() {
  SetCaption(EMCMode ? "EMC : RF Configuration" : "TSTLF : RF Configuration");
  panPhase->setVisible(EMCMode);
  panNbFrames->setVisible(EMCMode);

  // The description text and expectations set before showing are saved here so they survive
  // rebuilding the combo.
  const std::string kept = FromQ(cboRFFrame->currentText());
  const std::vector<std::string> keptFields = toolkit::ListItems(lstFields);
  lstFields->clear();

  const std::vector<std::string>& items = rfFrames_.Frames;
  cboRFFrame->clear();
  FieldLists.clear();
  int selected = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string name = GetItemField(items[i], "Name");
    cboRFFrame->addItem(ToQ(name));
    // Descriptions past the 512th are listed but get no default expectations, so choosing one
    // leaves the field list unchanged.
    if (i < kMaxFieldLists)
      FieldLists.push_back(DefaultFieldElements(GetItemField(items[i], "Fields"),
                                                GetItemField(items[i], "CKS") == "1"));
    // The first case-insensitive match to the kept name is selected.
    if (selected < 0 && toolkit::SameTextCI(name, kept)) selected = static_cast<int>(i);
  }
  cboRFFrame->setCurrentIndex(selected);
  // The kept expectations come back only when their description still exists.
  if (selected >= 0) {
    toolkit::SetListItems(lstFields, keptFields);
  } else {
    // Otherwise the text is cleared and the field list stays empty.
    cboRFFrame->setEditText(QString());
  }
}

// Must be called before showing, because FormShow reads EMCMode and restores the description and
// list set here. In TSTLF mode the phase labels and frame count keep their earlier texts.
void TfrmEMCConf::ShowRFSide(const RFSide& side, bool emc) {
  if (emc) {
    lblPhase->setText(ToQ(side.Phase));
    lblLF->setText(ToQ(side.LFFrame));
  }
  cboRFFrame->setEditText(ToQ(side.RFFrame));
  if (emc) cboNbFrames->setEditText(ToQ(side.NbFrames));
  toolkit::SetListItems(lstFields, side.Fields);
  EMCMode = emc;
}

// NbFrames is returned in TSTLF mode too, even though its panel is hidden.
TfrmEMCConf::RFSide TfrmEMCConf::EditedRFSide() const {
  RFSide side;
  side.Phase = FromQ(lblPhase->text());
  side.LFFrame = FromQ(lblLF->text());
  side.RFFrame = FromQ(cboRFFrame->currentText());
  side.NbFrames = FromQ(cboNbFrames->currentText());
  side.Fields = toolkit::ListItems(lstFields);
  return side;
}

void TfrmEMCConf::FormHide() {
  // The per-description lists last for one showing only.
  FieldLists.clear();
}

void TfrmEMCConf::cboRFFrameChange(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= FieldLists.size()) return;
  // Loads the chosen description's stored expectations, including edits made earlier in this
  // showing.
  toolkit::SetListItems(lstFields, FieldLists[static_cast<std::size_t>(index)]);
}

void TfrmEMCConf::butModifierClick() {
  QListWidgetItem* item = lstFields->currentItem();
  // Works only on a current item that is also selected.
  if (!item || !item->isSelected()) return;
  const std::string element = FromQ(item->text());
  const std::vector<std::string> cols = ElementColumns(element);
  auto col = [&cols](std::size_t i) { return i < cols.size() ? cols[i] : std::string(); };

  // A missing Sent column is offered as "N", so the parameter dialog can be saved as is.
  parameter_.ShowExpectation(
      {col(0), col(1), col(2), col(3), col(4).empty() ? std::string("N") : col(4)});
  // Cancel leaves the element unchanged.
  if (toolkit::ShowModal(&parameter_) != toolkit::mrOk) return;
  const TfrmEMCParameter::Expectation e = parameter_.EditedExpectation();
  item->setText(ToQ(EditedElement(element, e.Mode, e.Values, e.Tolerance, e.Sent)));
  const int rf = cboRFFrame->currentIndex();
  // Copies the edited list back to the description's stored list, so switching away and back keeps
  // the edit.
  if (rf >= 0 && static_cast<std::size_t>(rf) < FieldLists.size())
    FieldLists[static_cast<std::size_t>(rf)] = toolkit::ListItems(lstFields);
}

void TfrmEMCConf::lstFieldsDblClick() {
  butModifierClick();
}

void TfrmEMCConf::butSaveClick() {
  // The frame count is taken back on Save: refuse it here rather than half-save the phase.
  if (EMCMode && !toolkit::ParseInteger(toolkit::TrimBlanks(FromQ(cboNbFrames->currentText())))) {
    // Only EMC mode needs a trimmed integer here; the dialog stays open after the message.
    toolkit::ShowMessage("Nb received Frames : '" + FromQ(cboNbFrames->currentText()) +
                         "' is not an integer.");
    return;
  }
  SetModalResult(toolkit::mrOk);
}

void TfrmEMCConf::butCancelClick() {
  SetModalResult(toolkit::mrCancel);
}

TfrmEMCParameter::TfrmEMCParameter() : TForm("frmEMCParameter", "Field description") {
  Position = toolkit::TPosition::poMainFormCenter;
  setWindowFlags(Qt::Tool);
  auto* grid = new QGridLayout(this);
  txtName = Named(new QLineEdit(this), "txtName");
  txtName->setReadOnly(true);
  cboMode = Named(new QComboBox(this), "cboMode");
  // The order None, List, Tol. gives first letters N, L, T, which PrepareFields reads.
  cboMode->addItems({QStringLiteral("None"), QStringLiteral("List"), QStringLiteral("Tol.")});
  cboMode->setCurrentIndex(0);
  txtValues = Named(new QLineEdit(this), "txtValues");
  txtTolerance = Named(new QLineEdit(this), "txtTolerance");
  txtSent = Named(new QLineEdit(this), "txtSent");

  grid->addWidget(Label(this, "Name"), 0, 0);
  grid->addWidget(Label(this, "Mode"), 0, 1);
  grid->addWidget(Label(this, "Expected value(s)"), 0, 2);
  grid->addWidget(Label(this, "Delta (+/-)"), 0, 3);
  grid->addWidget(Label(this, "Sent on RS232"), 0, 4);
  grid->addWidget(txtName, 1, 0);
  grid->addWidget(cboMode, 1, 1);
  grid->addWidget(txtValues, 1, 2);
  grid->addWidget(txtTolerance, 1, 3);
  grid->addWidget(txtSent, 1, 4);
  grid->addWidget(Label(this, "Y or N"), 2, 4);
  auto* help = new QVBoxLayout;
  for (const char* line :
       {"None  : this field is not monitored", "List : expected values are defined in a list",
        "Tol. : expected value is according to a tolerance"})
    help->addWidget(Label(this, line));
  grid->addLayout(help, 2, 0, 1, 2);
  auto* listHelp = new QVBoxLayout;
  for (const char* line :
       {"For List mode, Values must be separated by ',' ", "Ex: 1234, 5678, 9ABC",
        "and without h suffix.", "To use values defined in ID FIlter, type *"})
    listHelp->addWidget(Label(this, line));
  grid->addLayout(listHelp, 2, 2, 1, 2);
  grid->addLayout(SaveCancel(this, butSave, butCancel), 3, 0, 1, 5);
  resize(645, 189);

  connect(cboMode, &QComboBox::activated, this, [this] { cboModeChange(); });
  connect(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
  connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

void TfrmEMCParameter::ShowExpectation(const Expectation& e) {
  // Exact text match; a mode outside the three gives index -1 and a blank mode.
  cboMode->setCurrentIndex(cboMode->findText(ToQ(e.Mode), Qt::MatchExactly));
  // Runs before the texts are filled, so the element's own values replace the defaults that
  // cboModeChange writes.
  cboModeChange();
  txtName->setText(ToQ(e.Name));
  txtValues->setText(ToQ(e.Values));
  txtTolerance->setText(ToQ(e.Tolerance));
  txtSent->setText(ToQ(e.Sent));
}

TfrmEMCParameter::Expectation TfrmEMCParameter::EditedExpectation() const {
  return {FromQ(txtName->text()), FromQ(cboMode->currentText()), FromQ(txtValues->text()),
          FromQ(txtTolerance->text()), FromQ(txtSent->text())};
}

// List offers "*", and Tol. offers value 1.0 with delta 0.0; None leaves both texts as they are.
void TfrmEMCParameter::cboModeChange() {
  const std::string mode = FromQ(cboMode->currentText());
  if (mode == "List") {
    txtValues->setText(QStringLiteral("*"));
  } else if (mode == "Tol.") {
    txtTolerance->setText(QStringLiteral("0.0"));
    txtValues->setText(QStringLiteral("1.0"));
  }
}

void TfrmEMCParameter::butSaveClick() {
  const std::string sent = FromQ(txtSent->text());
  // Only exactly "Y" or "N" closes with OK; anything else, including "y", keeps the dialog open
  // with no message.
  if (sent == "Y" || sent == "N") SetModalResult(toolkit::mrOk);
}

void TfrmEMCParameter::butCancelClick() {
  SetModalResult(toolkit::mrCancel);
}
