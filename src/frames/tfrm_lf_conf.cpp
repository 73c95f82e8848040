/*
 * Edits the LF configuration. The Frames tab has a list with one item string per frame and a
 * parameter panel that edits the selected line field by field; BuildScriptTab builds the Script
 * tab. The model's lfConf is the shared state. ShowSettings copies it into the lists whenever the
 * configuration reports a change. StoreSettings copies the lists back after each list change, and
 * showing_ blocks that copy while the lists are being refilled. Panel controls write into the
 * current line through WriteKey. SuppressModified keeps those writes off while lstFramesClick
 * fills the panel. ConfigurationIni reads or writes through model::LFConfIni. The run helpers at
 * the end pass the work to run_preparation and LFFrameTable.
 */
#include "frames/tfrm_lf_conf.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "frames/field_input.h"
#include "frames/move_item.h"
#include "model/configuration.h"
#include "session/run_preparation.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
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

// findText gives -1 for text the combo does not hold, which leaves the combo with no selection.
void SelectText(QComboBox* combo, std::string_view text) {
  combo->setCurrentIndex(combo->findText(ToQ(text)));
}

}  // namespace

TfrmLFConf::TfrmLFConf(model::Configuration& config)
    : TForm("frmLFConf", "LF Conf"), config_(config) {
  auto* top = new QVBoxLayout(this);
  pages = Named(new QTabWidget(this), "pages");
  top->addWidget(pages);

  sheetLFFrames = Named(new QWidget, "sheetLFFrames");
  auto* frames = new QHBoxLayout(sheetLFFrames);
  auto* left = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  butAdd = toolkit::NamedButton(sheetLFFrames, "butAdd", "Add",
                                "Add a command (just below selected line)");
  butDel = toolkit::NamedButton(sheetLFFrames, "butDel", "Delete", "Delete the selected line");
  butFrameCopy =
      toolkit::NamedButton(sheetLFFrames, "butFrameCopy", "Copy", "Copy the selected line");
  butBas = toolkit::NamedButton(sheetLFFrames, "butBas", "Down", "Move the selected line");
  butHaut = toolkit::NamedButton(sheetLFFrames, "butHaut", "Up", "Move the selected line");
  for (QPushButton* b : {butAdd, butDel, butFrameCopy, butBas, butHaut}) buttons->addWidget(b);
  buttons->addStretch();
  left->addLayout(buttons);
  lstFrames = Named(new toolkit::TColumnListBox(sheetLFFrames), "lstFrames");
  lstFrames->SetSections({{"Name", 120}, {"Comment", 200}});
  // The columns show only the Name and Comment fields of each item string.
  lstFrames->SetSplitter([](const std::string& item) {
    return std::vector<std::string>{GetItemField(item, "Name"), GetItemField(item, "Comment")};
  });
  lstFrames->SetGreyColumns(true);
  left->addWidget(lstFrames, 1);
  frames->addLayout(left, 1);

  panParameters = Named(new QFrame, "panParameters");
  auto* p = new QVBoxLayout(panParameters);
  auto* form = new QFormLayout;
  txtName = Named(new QLineEdit(panParameters), "txtName");
  txtComment = Named(new QLineEdit(panParameters), "txtComment");
  cboBaudrate = Named(new QComboBox(panParameters), "cboBaudrate");
  cboFreq = Named(new QComboBox(panParameters), "cboFreq");
  for (const std::string& carrier : DefaultLFChoices().Carriers) cboFreq->addItem(ToQ(carrier));
  auto* rate = new QHBoxLayout;
  rate->addWidget(cboBaudrate);
  rate->addWidget(new QLabel(QStringLiteral("bauds Manchester"), panParameters));
  auto* freq = new QHBoxLayout;
  freq->addWidget(cboFreq);
  freq->addWidget(new QLabel(QStringLiteral("kHz"), panParameters));
  form->addRow(QStringLiteral("Name :"), txtName);
  form->addRow(QStringLiteral("Comment :"), txtComment);
  form->addRow(QStringLiteral("Baudrate :"), rate);
  form->addRow(QStringLiteral("Frequency :"), freq);
  p->addLayout(form);
  auto* coding = new QGroupBox(QStringLiteral("Coding"), panParameters);
  auto* codingRow = new QHBoxLayout(coding);
  rdbStandard = Named(new QRadioButton(QStringLiteral("Standard"), coding), "rdbStandard");
  rdbInverted = Named(new QRadioButton(QStringLiteral("Inverted"), coding), "rdbInverted");
  codingRow->addWidget(rdbStandard);
  codingRow->addWidget(rdbInverted);
  auto* kind = new QGroupBox(QStringLiteral("Type"), panParameters);
  auto* kindRow = new QHBoxLayout(kind);
  rdbLFData = Named(new QRadioButton(QStringLiteral("LF Data"), kind), "rdbLFData");
  rdbLFCW = Named(new QRadioButton(QStringLiteral("LF CW"), kind), "rdbLFCW");
  kindRow->addWidget(rdbLFData);
  kindRow->addWidget(rdbLFCW);
  // A line may carry neither value: the radios must be able to show none checked.
  for (QRadioButton* r : {rdbStandard, rdbInverted, rdbLFData, rdbLFCW}) r->setAutoExclusive(false);
  p->addWidget(coding);
  p->addWidget(kind);

  panLFDatas = Named(new QFrame(panParameters), "panLFDatas");
  auto* datas = new QFormLayout(panLFDatas);
  txtContent = Named(new QLineEdit(panLFDatas), "txtContent");
  butTest = Named(new QPushButton(QStringLiteral("Analysis"), panLFDatas), "butTest");
  butTest->setToolTip(QStringLiteral("Test the content field syntax"));
  txtTest = Named(new QLineEdit(panLFDatas), "txtTest");
  txtTest->setReadOnly(true);
  lblAnalysis = Named(new QLabel(panLFDatas), "lblAnalysis");
  datas->addRow(QStringLiteral("Content :"), txtContent);
  datas->addRow(new QLabel(
      QStringLiteral("Use @Param or @Param(size) to define a parametric frame"), panLFDatas));
  auto* test = new QHBoxLayout;
  test->addWidget(butTest);
  test->addWidget(lblAnalysis, 1);
  datas->addRow(test);
  datas->addRow(txtTest);
  p->addWidget(panLFDatas);
  p->addStretch();
  auto* scroll = new QScrollArea(sheetLFFrames);
  scroll->setWidgetResizable(true);
  scroll->setWidget(panParameters);
  frames->addWidget(scroll, 1);
  panParameters->hide();
  pages->addTab(sheetLFFrames, QStringLiteral("Frames"));

  sheetScript = Named(new QWidget, "sheetScript");
  BuildScriptTab();
  pages->addTab(sheetScript, QStringLiteral("Script"));

  // Only these three free-text fields get the separator guard; the combos and radios offer fixed
  // values.
  for (QLineEdit* e : {txtName, txtComment, txtContent}) InstallSeparatorGuard(e);

  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  on(butAdd, &QPushButton::clicked, [this] { butAddClick(); });
  on(butDel, &QPushButton::clicked, [this] { butDelClick(); });
  on(butFrameCopy, &QPushButton::clicked, [this] { butFrameCopyClick(); });
  on(butBas, &QPushButton::clicked, [this] { butBasClick(); });
  on(butHaut, &QPushButton::clicked, [this] { butHautClick(); });
  on(lstFrames, &QListWidget::itemClicked, [this] { lstFramesClick(); });
  // textChanged also fires when the code calls setText. That is why WriteKey checks
  // SuppressModified.
  on(txtName, &QLineEdit::textChanged, [this] { WriteKey("Name", Text(txtName)); });
  on(txtContent, &QLineEdit::textChanged, [this] { WriteKey("Content", Text(txtContent)); });
  on(txtComment, &QLineEdit::textChanged, [this] { WriteKey("Comment", Text(txtComment)); });
  on(cboBaudrate, &QComboBox::currentTextChanged,
     [this] { WriteKey("Baudrate", FromQ(cboBaudrate->currentText())); });
  on(cboFreq, &QComboBox::currentTextChanged,
     [this] { WriteKey("Freq", FromQ(cboFreq->currentText())); });
  // The four radios are not auto-exclusive, so each click handler checks its own radio, unchecks
  // its partner, and then writes the key.
  on(rdbStandard, &QRadioButton::clicked, [this] {
    rdbStandard->setChecked(true);
    rdbInverted->setChecked(false);
    rdbCodingClick();
  });
  on(rdbInverted, &QRadioButton::clicked, [this] {
    rdbInverted->setChecked(true);
    rdbStandard->setChecked(false);
    rdbCodingClick();
  });
  on(rdbLFData, &QRadioButton::clicked, [this] {
    rdbLFData->setChecked(true);
    rdbLFCW->setChecked(false);
    rdbLFDataClick();
  });
  on(rdbLFCW, &QRadioButton::clicked, [this] {
    rdbLFCW->setChecked(true);
    rdbLFData->setChecked(false);
    rdbLFCWClick();
  });
  on(butTest, &QPushButton::clicked, [this] { butTestClick(); });
  on(txtContent, &QLineEdit::returnPressed, [this] { butTestClick(); });
  // The header only reports widths the user drags. Those widths are stored in the model and mark
  // the configuration modified.
  lstFrames->onHeaderSized = [this] {
    StoreSettings();
    toolkit::SetModified();
  };
  // The handles are kept for the destructor. lstScriptCommands is created by BuildScriptTab, which
  // therefore has to run before this line.
  for (const auto& c : OnItemsChanged(lstFrames, [this] { StoreSettings(); }))
    listWatch_.push_back(c);
  for (const auto& c : OnItemsChanged(lstScriptCommands, [this] { StoreSettings(); }))
    listWatch_.push_back(c);
  // Later model changes refill the lists through the observer. The direct call fills them the
  // first time.
  observer_ = config_.Observe(model::Section::LFConf, [this] { ShowSettings(); });
  ShowSettings();
}

TfrmLFConf::~TfrmLFConf() {
  // The list watches are cut before the members are destroyed, because a list being destroyed
  // still emits model signals. The header callback is cleared for the same reason.
  for (const auto& c : listWatch_) QObject::disconnect(c);
  lstFrames->onHeaderSized = nullptr;
}

const model::LFConfSettings& TfrmLFConf::Settings() const {
  return config_.lfConf;
}

void TfrmLFConf::ShowSettings() {
  // While showing_ is true, each list refill that reports a change reaches StoreSettings and
  // returns at once.
  const model::LFConfSettings s = config_.lfConf;
  showing_ = true;
  toolkit::SetListItems(lstFrames, s.Frames);
  lstFrames->SetSectionWidth(0, s.NameWidth);
  toolkit::SetListItems(lstScriptCommands, s.Script);
  showing_ = false;
  // The model keeps what the lists took: the file is saved as the window shows it.
  StoreSettings();
}

void TfrmLFConf::StoreSettings() {
  // Skips the write-back while ShowSettings is refilling the lists. Otherwise a half-filled list
  // would overwrite the model.
  if (showing_) return;
  model::LFConfSettings& s = config_.lfConf;
  s.Frames = toolkit::ListItems(lstFrames);
  s.NameWidth = lstFrames->SectionWidth(0);
  s.Script = toolkit::ListItems(lstScriptCommands);
}

// Any previous SuppressModified value is restored on exit, so a caller that already suppresses
// keeps doing so.
void TfrmLFConf::InitLists() {
  const bool was = SuppressModified;
  SuppressModified = true;
  cboBaudrate->clear();
  QStringList rates;
  // Integer division gives the rates 500000/255 = 1960 up to 500000/50 = 10000. n = 128 gives
  // 3906, the rate a new frame starts with.
  for (int n = 255; n >= 50; --n) rates << QString::number(500000 / n);
  rates << QStringLiteral("* 1ms/bit") << QStringLiteral("* 5ms/bit")
        << QStringLiteral("* 10ms/bit") << QStringLiteral("* 50ms/bit");
  cboBaudrate->addItems(rates);
  cboBaudrate->setCurrentIndex(-1);
  // Index 2 is the third entry of the carriers added in the constructor.
  cboFreq->setCurrentIndex(2);
  SuppressModified = was;
}

int TfrmLFConf::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  // Modes 2 and 3 hide the panel before the settings are read, so it cannot keep editing a line
  // that is about to be replaced.
  if (mode == 2 || mode == 3) panParameters->hide();
  // A width set by the program is not reported by the header: the saved one is the one shown.
  if (mode == 1) StoreSettings();
  const int count = model::LFConfIni(config_.lfConf, ini, mode);
  if (mode == 2 || mode == 3) {
    // Reporting the change makes the observer run ShowSettings, which refills both lists from what
    // was just read.
    config_.Changed(model::Section::LFConf);
    // No line is selected after a load: a panel left open would write into nothing.
    panScript->hide();
  }
  // The frames are all kept; told now rather than at the start of a run that cannot take them.
  if (mode == 2 && config_.lfConf.Frames.size() > static_cast<std::size_t>(kMaxFrames))
    toolkit::ShowMessage(
        "The configuration holds " +
        toolkit::IntToText(static_cast<std::int64_t>(config_.lfConf.Frames.size())) +
        " LF frames, more than the " + toolkit::IntToText(kMaxFrames) +
        " a run can take.\r\nEvery frame is kept, but no run starts until some "
        "are deleted.");
  return count;
}

void TfrmLFConf::WriteKey(std::string_view key, std::string_view value) {
  // Filling the panel from a line writes none of these back.
  if (!SuppressModified && SetCurrentItemField(lstFrames, key, value)) toolkit::SetModified();
}

void TfrmLFConf::butAddClick() {
  // The new line starts with empty Name and Freq fields and is appended at the end of the list,
  // then selected.
  lstFrames->addItem(
      ToQ("Name:\xAC"
          "Freq:\xAC"));
  lstFrames->setCurrentRow(lstFrames->count() - 1);
  // The new frame has no comment and no analysis yet: neither field keeps the frame before's,
  // and clearing them writes no key.
  const bool was = SuppressModified;
  SuppressModified = true;
  txtComment->clear();
  txtTest->clear();
  SuppressModified = was;
  // Each control writes its key in turn, which fixes the key order of a new frame.
  txtName->setText(QStringLiteral("NewFrame"));
  // setText emits no textChanged when the text is already NewFrame, so each key is also written
  // explicitly. Clearing an empty txtContent and selecting the combo's current entry are covered
  // the same way.
  WriteKey("Name", "NewFrame");
  txtContent->clear();
  WriteKey("Content", "");
  SelectText(cboBaudrate, "3906");
  WriteKey("Baudrate", "3906");
  SelectText(cboFreq, "125.0");
  WriteKey("Freq", "125.0");
  // click() emits clicked, which runs the handlers that set each pair and write Coding "0" and
  // Data "1".
  rdbStandard->click();
  rdbLFData->click();
  panParameters->show();
  txtName->setFocus();
  txtName->selectAll();
  lblAnalysis->clear();
  toolkit::SetModified();
}

void TfrmLFConf::butDelClick() {
  const int row = lstFrames->currentRow();
  if (row < 0) return;
  if (toolkit::MessageBox("Are you sure to delete ?", "Warning", toolkit::MsgButtons::YesNo,
                          toolkit::MsgIcon::Warning) != toolkit::MsgResult::Yes)
    return;
  // takeItem detaches the row, and delete frees it. The panel is hidden and the selection cleared
  // so no control edits a line that is gone.
  delete lstFrames->takeItem(row);
  panParameters->hide();
  lstFrames->setCurrentRow(-1);
  lstFrames->clearSelection();
  toolkit::SetModified();
}

void TfrmLFConf::butFrameCopyClick() {
  const QListWidgetItem* it = lstFrames->currentItem();
  if (!it) return;
  // The copy is an identical item string appended at the end and selected. The panel is not
  // refilled, and it already shows the same fields.
  lstFrames->addItem(it->text());
  lstFrames->setCurrentRow(lstFrames->count() - 1);
  toolkit::SetModified();
}

void TfrmLFConf::butBasClick() {
  MoveItemDown(lstFrames);
}
void TfrmLFConf::butHautClick() {
  MoveItemUp(lstFrames);
}

void TfrmLFConf::lstFramesClick() {
  const QListWidgetItem* it = lstFrames->currentItem();
  if (!it) return;
  const std::string item = FromQ(it->text());
  // This resets SuppressModified to false at the end instead of restoring an earlier value.
  SuppressModified = true;
  txtComment->setText(ToQ(GetItemField(item, "Comment")));
  txtName->setText(ToQ(GetItemField(item, "Name")));
  txtContent->setText(ToQ(GetItemField(item, "Content")));
  SelectText(cboBaudrate, GetItemField(item, "Baudrate"));
  SelectText(cboFreq, GetItemField(item, "Freq"));
  const std::string coding = GetItemField(item, "Coding");
  // A Coding other than "0" or "1", or a missing one, leaves both coding radios unchecked.
  rdbStandard->setChecked(coding == "0");
  rdbInverted->setChecked(coding == "1");
  const std::string data = GetItemField(item, "Data");
  // An empty or "1" Data shows a data frame, and any other value shows a carrier. The matching
  // handler runs WriteKind, which writes Data into the line even while suppressed. Example: a line
  // without Data gets Data "1".
  rdbLFData->setChecked(data == "1" || data.empty());
  if (rdbLFData->isChecked()) rdbLFDataClick();
  rdbLFCW->setChecked(!rdbLFData->isChecked());
  if (rdbLFCW->isChecked()) rdbLFCWClick();
  lblAnalysis->clear();
  panParameters->show();
  SuppressModified = false;
}

void TfrmLFConf::rdbCodingClick() {
  WriteKey("Coding", rdbStandard->isChecked() ? "0" : "1");
}

// Filling the panel from a line writes the kind, unmarked: a line without Data, which the
// analysis takes for a carrier, then holds the data frame the panel shows.
void TfrmLFConf::WriteKind() {
  // The field is written before SuppressModified is checked. While the panel is being filled, the
  // line is therefore updated but not marked modified.
  if (SetCurrentItemField(lstFrames, "Data", rdbLFData->isChecked() ? "1" : "0") &&
      !SuppressModified)
    toolkit::SetModified();
}

void TfrmLFConf::rdbLFDataClick() {
  WriteKind();
  panLFDatas->show();
}

void TfrmLFConf::rdbLFCWClick() {
  WriteKind();
  panLFDatas->hide();
}

void TfrmLFConf::butTestClick() {
  // The content is encoded with the coding shown, 1 for inverted. The label counts the characters
  // of the encoded text. Example: 24 characters show "24 binary bits".
  const std::string chips = EncodeFrameText(Text(txtContent), rdbInverted->isChecked() ? 1 : 0);
  txtTest->setText(ToQ(chips));
  txtContent->deselect();
  txtContent->setFocus();
  lblAnalysis->setText(
      ToQ(toolkit::IntToText(static_cast<std::int64_t>(chips.size())) + " binary bits"));
}

bool TfrmLFConf::LFConfig() {
  // Builds LFFrameTable from the configuration through run_preparation. The two frame helpers
  // below read that table.
  return run_preparation::LFConfig(config_, LFFrameTable);
}

bool TfrmLFConf::ParseFrameParameters(int frameIndex) {
  // An index with no entry gives false. Otherwise the result is true only when
  // ::ParseFrameParameters returns an empty result for that entry.
  TLFEMI* entry = LFFrameTable.LFFrameEntryAt(frameIndex);
  return entry && ::ParseFrameParameters(*entry).empty();
}

std::string TfrmLFConf::BuildFrameCommand(int frameIndex) {
  return LFFrameTable.BuildFrameCommand(frameIndex);
}
