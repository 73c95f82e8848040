// The data-logger configuration window, the data logger's run check and its reading decoder.
#include "plugins/tfrm_dtlg.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "calc/calculator.h"
#include "frames/core/item_string.h"
#include "frames/move_item.h"
#include "model/configuration.h"
#include "plugins/core/dtlg_check.h"
#include "plugins/core/dtlg_constant_name.h"
#include "plugins/core/dtlg_file.h"
#include "plugins/tfrm_analysis.h"
#include "plugins/tfrm_dtlg_aide.h"
#include "session/run_host.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/number_text.h"
#include "toolkit/list_text.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::Named;
using toolkit::ToQ;

namespace {

// Base caption of the window; SetModified appends " (modified)" to it while there are unsaved
// edits, and drops the suffix again after a load or a save.
constexpr const char* kCaption = "DataLogger Configuration";
// Name given to a command made by Add or Copy; nameBefore_ is set to it as well, so txtNameExit
// does not treat the placeholder as a fresh name that needs checking.
const std::string kNewCommand = "NewCommand";

// Makes a named line edit owned by parent through Qt's parent-child ownership; an empty
// placeholder leaves the field without hint text.
QLineEdit* Edit(QWidget* parent, const char* name, const char* placeholder = "") {
  auto* e = Named(new QLineEdit(parent), name);
  e->setPlaceholderText(QString::fromLatin1(placeholder));
  return e;
}

// Builds one command line from its four fields, with kItemEnd between them; lstCommandsClick and
// the list's splitter cut it back with the same separator, so a field must not contain kItemEnd or
// the columns shift.
std::string Join4(const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d) {
  return a + kItemEnd + b + kItemEnd + c + kItemEnd + d;
}

// Folder part of a path: "dir/sub/test.cfg" gives "dir/sub", while a bare "test.cfg" or an empty
// name gives an empty string, which leaves the dialog's start folder unset.
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

TfrmDtlg::TfrmDtlg(model::Configuration& config, TfrmDtlgAide& help, const RunHost& host)
    : TForm("frmDtlg", "DataLogger configuration"), config_(config), help_(help), host_(host) {
  Position = toolkit::TPosition::poMainFormCenter;
  CloseOnEscape = true;
  auto* top = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu(QStringLiteral("File"));
  mnuLoad = Named(file->addAction(QStringLiteral("Load ..")), "mnuLoad");
  mnuSave = Named(file->addAction(QStringLiteral("Save ")), "mnuSave");
  mnuSaveAs = Named(file->addAction(QStringLiteral("Save as ..")), "mnuSaveAs");
  mnuQuit = Named(file->addAction(QStringLiteral("Quit")), "mnuQuit");
  top->setMenuBar(menu);

  auto* fileRow = new QHBoxLayout;
  txtFile = Edit(this, "txtFile");
  txtFile->setReadOnly(true);
  fileRow->addWidget(new QLabel(QStringLiteral("Configuration file :"), this));
  fileRow->addWidget(txtFile, 1);
  imgAideData = Named(new QToolButton(this), "imgAideData");
  imgAideData->setText(QStringLiteral("?"));
  imgAideData->setToolTip(QStringLiteral("Help"));
  fileRow->addWidget(imgAideData);
  top->addLayout(fileRow);

  top->addWidget(new QLabel(QStringLiteral("Commands list :"), this));
  auto* listRow = new QHBoxLayout;
  lstCommands = Named(new toolkit::TColumnListBox(this), "lstCommands");
  // The four columns match Join4's field order (name, command, conversion, unit); the splitter
  // cuts each line at kItemEnd to fill them.
  lstCommands->SetSections({{"Name", 120}, {"Command", 290}, {"Conversion", 240}, {"Unit", 100}});
  lstCommands->SetSplitter([](const std::string& line) { return SplitText(line, kItemEnd); });
  lstCommands->setMinimumSize(760, 200);
  listRow->addWidget(lstCommands, 1);
  auto* buttons = new QVBoxLayout;
  butFAdd = toolkit::NamedButton(this, "butFAdd", "+");
  butFAdd->setToolTip(QStringLiteral("Add"));
  butFDel = toolkit::NamedButton(this, "butFDel", "-");
  butFDel->setToolTip(QStringLiteral("Delete"));
  butFrameCopy = toolkit::NamedButton(this, "butFrameCopy", "Copy");
  butFrameCopy->setToolTip(QStringLiteral("Copy"));
  butFHaut = toolkit::NamedButton(this, "butFHaut", "Up");
  butFHaut->setToolTip(QStringLiteral("Move up"));
  butFBas = toolkit::NamedButton(this, "butFBas", "Down");
  butFBas->setToolTip(QStringLiteral("Move down"));
  for (QPushButton* b : {butFAdd, butFDel, butFrameCopy, butFHaut, butFBas}) buttons->addWidget(b);
  buttons->addStretch();
  listRow->addLayout(buttons);
  top->addLayout(listRow);

  auto* fields = new QGridLayout;
  txtName = Edit(this, "txtName");
  txtCommand = Edit(this, "txtCommand");
  txtConversion = Edit(this, "txtConversion", "ex: x*2-0.67");
  txtUnit = Edit(this, "txtUnit", "without space character");
  fields->addWidget(new QLabel(QStringLiteral("Name :"), this), 0, 0);
  fields->addWidget(txtName, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Command :"), this), 1, 0);
  fields->addWidget(txtCommand, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("Conversion :"), this), 2, 0);
  fields->addWidget(txtConversion, 2, 1);
  fields->addWidget(new QLabel(QStringLiteral("Unit :"), this), 3, 0);
  fields->addWidget(txtUnit, 3, 1);

  auto* simulation = Named(new QGroupBox(QStringLiteral("Simulation :"), this), "panSimulation");
  auto* s = new QGridLayout(simulation);
  txtX = Edit(simulation, "txtX");
  txtX->setText(QStringLiteral("1.0"));
  butCalc = toolkit::NamedButton(simulation, "butCalc", "Calc");
  butCalc->setDefault(true);
  txtResult = Edit(simulation, "txtResult");
  txtResult->setReadOnly(true);
  // Wide enough for the longest results: 10 significant digits with sign and exponent, and the
  // calculator's longest error texts.
  int resultWidth = 0;
  // Each sample is measured in the field's own font and the widest one wins; the 16 pixels added
  // after the loop leave room for the frame and margins.
  for (const char* t : {"-1.234567891E-100", "ER hexadecimal", "ER arc cosinus", "ER cotangente"})
    resultWidth =
        std::max(resultWidth, txtResult->fontMetrics().horizontalAdvance(QString::fromLatin1(t)));
  txtResult->setMinimumWidth(resultWidth + 16);
  txtResultUnit = Edit(simulation, "txtResultUnit");
  txtResultUnit->setReadOnly(true);
  s->addWidget(new QLabel(QStringLiteral("x ="), simulation), 0, 0);
  s->addWidget(txtX, 0, 1);
  s->addWidget(butCalc, 0, 2);
  s->addWidget(new QLabel(QStringLiteral("Value"), simulation), 1, 0);
  s->addWidget(txtResult, 1, 1);
  s->addWidget(new QLabel(QStringLiteral("Unit"), simulation), 2, 0);
  s->addWidget(txtResultUnit, 2, 1);

  auto* constants = new QVBoxLayout;
  constants->addWidget(new QLabel(QStringLiteral("Global constants :"), this));
  // One row per constant slot, with name and value columns; the event filter sends the grid's key
  // presses to eventFilter, where they mark the window modified.
  lstConstantes = Named(new QTableWidget(dtlg::kConstantCount, 2, this), "lstConstantes");
  lstConstantes->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
  lstConstantes->verticalHeader()->hide();
  lstConstantes->installEventFilter(this);
  constants->addWidget(lstConstantes);
  constants->addWidget(new QLabel(QStringLiteral("'x' is reserved for measure result"), this));

  auto* bottom = new QHBoxLayout;
  bottom->addLayout(fields, 2);
  bottom->addWidget(simulation, 1);
  bottom->addLayout(constants, 1);
  top->addLayout(bottom);

  // Both dialogs use the same .dtlg filter; only opening requires an existing file, and only
  // saving asks before overwriting.
  OpenDialog.filter = SaveDialog.filter = "DataLogger files(*.dtlg)|*.dtlg";
  OpenDialog.defaultExt = SaveDialog.defaultExt = "dtlg";
  OpenDialog.mustExist = true;
  SaveDialog.confirmOverwrite = true;

  // Runs before any signal is connected, so filling the grid and names_ with the defaults fires no
  // handler and the window does not start marked as modified.
  ClearConfiguration();

  // Every connection has this window as its context, so Qt drops it when the window is destroyed.
  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  // Selecting a line copies its fields into the edits; each later keystroke in an edit writes all
  // four fields back into that line through txtChange.
  on(lstCommands, &QListWidget::currentRowChanged, [this] { lstCommandsClick(); });
  for (QLineEdit* e : {txtName, txtCommand, txtConversion, txtUnit})
    on(e, &QLineEdit::textChanged, [this] { txtChange(); });
  on(txtName, &QLineEdit::editingFinished, [this] { txtNameExit(); });
  on(butFAdd, &QPushButton::clicked, [this] { butFAddClick(); });
  on(butFDel, &QPushButton::clicked, [this] { butFDelClick(); });
  on(butFrameCopy, &QPushButton::clicked, [this] { butFrameCopyClick(); });
  on(butFBas, &QPushButton::clicked, [this] { butFBasClick(); });
  on(butFHaut, &QPushButton::clicked, [this] { butFHautClick(); });
  on(butCalc, &QPushButton::clicked, [this] { butCalcClick(); });
  // Calc is the window's default button: Return in any field presses it (txtXKeyPress,
  // txtConversionKeyPress and the others).
  for (QLineEdit* e :
       {txtX, txtConversion, txtFile, txtName, txtCommand, txtUnit, txtResult, txtResultUnit})
    on(e, &QLineEdit::returnPressed, [this] { butCalcClick(); });
  // Updating is set while ShowFile or the restore below writes items, so those writes are not
  // taken as user edits.
  on(lstConstantes, &QTableWidget::itemChanged, [this](QTableWidgetItem* item) {
    if (Updating) return;
    // A formula finds a constant by its name: one it cannot use, or could not tell from
    // another, is refused and the name before it comes back.
    if (item->column() == 0) {
      const std::string name = FromQ(item->text());
      std::string fault = dtlg::ConstantNameFault(name);
      // Stops at the first problem: a name the constant rules refuse, or a name already used by
      // another row. For example, renaming row 2 to the name already held by row 0 is refused.
      for (int r = 0; fault.empty() && r < dtlg::kConstantCount; ++r)
        if (r != item->row() && ConstantName(r) == name)
          fault = "The constant name " + name + " is already used";
      if (!fault.empty()) {
        toolkit::ShowMessage(fault);
        // The restore runs under Updating, so setting the old text does not call this handler
        // again.
        Updating = true;
        item->setText(ToQ(names_[static_cast<std::size_t>(item->row())]));
        Updating = false;
        return;
      }
      // names_ holds one entry per row because ShowFile fills it for all kConstantCount rows, so
      // the row index is always within it.
      names_[static_cast<std::size_t>(item->row())] = name;
    }
    SetModified(true);
  });
  // Return in a name or value being typed into the grid ends the edit there, not in the
  // grid's key handler: it presses Calc too, with the value just typed.
  on(lstConstantes->itemDelegate(), &QAbstractItemDelegate::closeEditor,
     [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
       // Qt gives SubmitModelCache when the editor closes because of Return, so Escape or a focus
       // change does not press Calc.
       if (hint == QAbstractItemDelegate::SubmitModelCache) butCalcClick();
     });
  on(mnuLoad, &QAction::triggered, [this] { mnuLoadClick(); });
  on(mnuSave, &QAction::triggered, [this] { mnuSaveClick(); });
  on(mnuSaveAs, &QAction::triggered, [this] { mnuSaveAsClick(); });
  on(mnuQuit, &QAction::triggered, [this] { mnuQuitClick(); });
  on(imgAideData, &QToolButton::clicked, [this] { imgAideDataClick(); });
}

TfrmDtlg::~TfrmDtlg() = default;

// ---- The file ------------------------------------------------------------------------------

void TfrmDtlg::SetFileName(const std::string& path) {
  txtFile->setText(ToQ(path));
}

std::string TfrmDtlg::FileName() const {
  return FromQ(txtFile->text());
}

// A row that has no item yet gives an empty name, not a null.
std::string TfrmDtlg::ConstantName(int row) const {
  const QTableWidgetItem* item = lstConstantes->item(row, 0);
  return item ? FromQ(item->text()) : std::string();
}

// Snapshot of what the window shows: the constant names and values row by row, with a missing
// value cell read as empty, and the command lines exactly as stored, their fields still joined by
// kItemEnd.
dtlg::DtlgFile TfrmDtlg::WindowFile() const {
  dtlg::DtlgFile file;
  for (int r = 0; r < dtlg::kConstantCount; ++r) {
    const QTableWidgetItem* value = lstConstantes->item(r, 1);
    file.Constants[static_cast<std::size_t>(r)] = {ConstantName(r),
                                                   value ? FromQ(value->text()) : std::string()};
  }
  file.Commands = toolkit::ListItems(lstCommands);
  return file;
}

// Runs under Updating so the grid writes raise no itemChanged. names_ is rebuilt in row order,
// which lets the uniqueness check restore a refused name by its row.
void TfrmDtlg::ShowFile(const dtlg::DtlgFile& file) {
  Updating = true;
  names_.clear();
  for (int r = 0; r < dtlg::kConstantCount; ++r) {
    const dtlg::Constant& c = file.Constants[static_cast<std::size_t>(r)];
    lstConstantes->setItem(r, 0, new QTableWidgetItem(ToQ(c.Name)));
    lstConstantes->setItem(r, 1, new QTableWidgetItem(ToQ(c.Value)));
    names_.push_back(c.Name);
  }
  toolkit::SetListItems(lstCommands, file.Commands);
  Updating = false;
}

// The fields are emptied under Updating, so txtChange does not write empty fields over the
// selected line before the defaults replace the list.
void TfrmDtlg::ClearConfiguration() {
  Updating = true;
  for (QLineEdit* e : {txtName, txtCommand, txtConversion, txtUnit}) e->clear();
  Updating = false;
  ShowFile(dtlg::DefaultDtlgFile());
}

// The window changes only after a successful load: Missing and Unreadable return before
// ClearConfiguration, so the configuration on screen stays as it was.
bool TfrmDtlg::LoadFile() {
  const std::string path = FromQ(txtFile->text());
  if (path.empty()) return false;
  dtlg::DtlgFile file = dtlg::DefaultDtlgFile();
  std::string error;
  switch (dtlg::LoadDtlgFile(path, file, &error)) {
    case dtlg::LoadResult::Missing:
      toolkit::ShowMessage("DataLogger configuration file inexistant");
      return false;
    case dtlg::LoadResult::Unreadable:
      toolkit::ShowMessage("DataLogger configuration file " + path + " not read: " + error);
      return false;
    case dtlg::LoadResult::Loaded:
      break;
  }
  // Empties the edit fields and shows the defaults, then the loaded file replaces them; a
  // successful load also clears the modified mark.
  ClearConfiguration();
  ShowFile(file);
  SetModified(false);
  return true;
}

// Uses txtFile as it stands; mnuSaveClick and FormCloseQuery make sure it holds a name first. A
// failed write keeps Modified set, so closing still asks about the changes.
bool TfrmDtlg::SaveFile() {
  const std::string path = FromQ(txtFile->text());
  if (!dtlg::SaveDtlgFile(path, WindowFile())) {
    toolkit::ShowMessage("DataLogger configuration file " + path + " not saved");
    return false;
  }
  SetModified(false);
  return true;
}

// The helper returns a nonzero slot for a value it cannot use and 0 otherwise. Because 0 leaves
// ConstErrorIndex unchanged, callers reset it before calling.
void TfrmDtlg::EvaluateConstants() {
  if (const int slot = dtlg::EvaluateConstants(WindowFile().Constants, CalculatorVariables))
    ConstErrorIndex = slot;
}

// ---- The run check and the readings --------------------------------------------------------

int TfrmDtlg::CheckConfiguration(const std::function<bool()>& sendCommands) {
  // Checks in order: enabled, file name given, file present, file loaded, at least one command,
  // constants numeric, commands valid. The first failure logs its reason and returns 0, and the
  // unit is sent nothing.
  LogAdd("----- Data Logger configuration -----");
  // With the data logger disabled, the run goes on and only the header line is logged.
  if (!config_.plugins.DTLGEnabled) return 1;
  const std::string path = config_.plugins.DTLGFileName;
  // LoadFile reads the name from txtFile, so the configured path is put there first; it also stays
  // visible in the window.
  txtFile->setText(ToQ(path));
  // The unit would be configured by whatever the window held last: refused instead.
  if (path.empty()) {
    LogAdd("ERROR no DataLogger configuration file given");
    return 0;
  }
  // Checked here so a missing file is reported in the log; LoadFile would only show its own
  // message box for it.
  if (!std::filesystem::exists(path)) {
    LogAdd("ERROR DataLogger configuration file " + path + " not found");
    return 0;
  }
  if (!LoadFile()) {
    LogAdd("ERROR DataLogger configuration file " + path + " not read");
    return 0;
  }
  if (lstCommands->count() == 0) {
    LogAdd("ERROR no command in DataLogger configuration file " + path);
    return 0;
  }
  // Reset so a slot left over from an earlier Calc does not refuse a run whose constants are now
  // valid.
  ConstErrorIndex = 0;
  EvaluateConstants();
  if (ConstErrorIndex != 0) {
    // Slot 1 holds x and the constants start at slot 2, so the grid row is the slot minus 2; for
    // example, slot 3 gives row 1, the second constant.
    const int row = ConstErrorIndex - 2;
    LogAdd("ERROR with constant " + ConstantName(row) + "=" +
           FromQ(lstConstantes->item(row, 1)->text()));
    return 0;
  }
  std::vector<dtlg::DtlgCommand> commands;
  // CheckCommands gives an error text on the first invalid line and otherwise fills commands;
  // Commands keeps its previous table until the check has passed.
  if (const auto error = dtlg::CheckCommands(toolkit::ListItems(lstCommands), commands)) {
    LogAdd(*error);
    return 0;
  }
  // Commands and CommandCount hold the new table before sendCommands runs.
  Commands = std::move(commands);
  CommandCount = static_cast<int>(Commands.size());
  if (!sendCommands()) {
    LogAdd("ERROR with GPIB commands");
    return 0;
  }
  LogAdd("Parameters OK");
  return 1;
}

// Decodes with the Commands table and the calculator variables left by the last
// CheckConfiguration, then keeps the result in the Reading* members, where LastReading reads it
// back.
void TfrmDtlg::DecodeReading(const std::string& reading) {
  const dtlg::DtlgReading r = dtlg::DecodeReading(reading, Commands, CalculatorVariables);
  ReadingTime = r.Time;
  ReadingName = r.Name;
  ReadingValue = r.Value;
  ReadingUnit = r.Unit;
  ReadingPort = r.Port;
}

// Rebuilds the reading from the stored members; before any reading has been decoded, every field
// is "-", from the members' initial values.
dtlg::DtlgReading TfrmDtlg::LastReading() const {
  dtlg::DtlgReading r;
  r.Time = ReadingTime;
  r.Name = ReadingName;
  r.Value = ReadingValue;
  r.Unit = ReadingUnit;
  r.Port = ReadingPort;
  return r;
}

// ---- Editing --------------------------------------------------------------------------------

void TfrmDtlg::SetModified(bool modified) {
  Modified = modified;
  SetCaption(modified ? std::string(kCaption) + " (modified)" : kCaption);
}

// The edits are filled under Updating, so their textChanged signals do not write the line back
// into itself and do not mark the window modified.
void TfrmDtlg::lstCommandsClick() {
  QListWidgetItem* item = lstCommands->currentItem();
  if (!item) return;
  Updating = true;
  // Example: a line with only two pieces fills Name and Command and empties Conversion and Unit.
  const std::vector<std::string> pieces = SplitText(FromQ(item->text()), kItemEnd);
  // Each field its own piece, a missing one empty: what an edit stores back is this command's.
  QLineEdit* const edits[4] = {txtName, txtCommand, txtConversion, txtUnit};
  for (std::size_t k = 0; k < 4; ++k)
    edits[k]->setText(k < pieces.size() ? ToQ(pieces[k]) : QString());
  nameBefore_ = FromQ(txtName->text());
  Updating = false;
}

// Runs only when a line is selected and the name has changed since it was last accepted. An
// accepted name becomes the new reference. A refused one is put back with Updating clear, so
// txtChange also writes the old name back into the line.
void TfrmDtlg::txtNameExit() {
  if (Updating || !lstCommands->currentItem()) return;
  const std::string name = FromQ(txtName->text());
  if (name == nameBefore_) return;
  const std::string why = dtlg::MeasurementNameFault(name);
  if (why.empty()) {
    nameBefore_ = name;
    return;
  }
  // Put back first: the message box runs the event loop.
  txtName->setText(ToQ(nameBefore_));
  toolkit::ShowMessage("Error with 'Name' field: " + why);
}

// Rebuilds the selected line from the four edits on every keystroke. It does nothing during
// Updating or when no line is selected, which is why Delete clears the selection before emptying
// the edits.
void TfrmDtlg::StoreCommandFields() {
  if (Updating) return;
  QListWidgetItem* item = lstCommands->currentItem();
  if (!item) return;
  item->setText(ToQ(Join4(FromQ(txtName->text()), FromQ(txtCommand->text()),
                          FromQ(txtConversion->text()), FromQ(txtUnit->text()))));
  SetModified(true);
}

// Selecting the new last row already fills the edits through lstCommandsClick. They are set again
// under Updating, then stored once explicitly so the window is marked as modified.
void TfrmDtlg::butFAddClick() {
  lstCommands->addItem(ToQ(Join4(kNewCommand, "", "", "")));
  lstCommands->setCurrentRow(lstCommands->count() - 1);
  lstCommands->repaint();
  Updating = true;
  txtName->setText(ToQ(kNewCommand));
  for (QLineEdit* e : {txtCommand, txtConversion, txtUnit}) e->clear();
  nameBefore_ = kNewCommand;
  Updating = false;
  StoreCommandFields();
}

// Only the selected line can be deleted, and only after a Yes answer.
void TfrmDtlg::butFDelClick() {
  const int row = lstCommands->currentRow();
  if (row < 0) return;
  if (toolkit::MessageBox("Are you sure to delete ?", "Warning", toolkit::MsgButtons::YesNo,
                          toolkit::MsgIcon::Warning) != toolkit::MsgResult::Yes)
    return;
  Updating = true;
  // takeItem hands the item to the caller, which must delete it.
  delete lstCommands->takeItem(row);
  // With the fields emptied no line stays selected: an edit would overwrite it.
  lstCommands->setCurrentRow(-1);
  for (QLineEdit* e : {txtName, txtCommand, txtConversion, txtUnit}) e->clear();
  Updating = false;
  SetModified(true);
}

// The copy has the same text as its source. Selecting it loads its fields, and then the name
// change goes through txtChange and renames the copy, not the original.
void TfrmDtlg::butFrameCopyClick() {
  QListWidgetItem* item = lstCommands->currentItem();
  if (!item) return;
  lstCommands->addItem(item->text());
  lstCommands->setCurrentRow(lstCommands->count() - 1);
  txtName->setText(ToQ(kNewCommand));
  nameBefore_ = kNewCommand;
  // The name may have been NewCommand already: the copy still gets the fields.
  StoreCommandFields();
}

// The order is part of the file (INIT must come last): a move is an edit of the window.
void TfrmDtlg::butFBasClick() {
  // The current row is compared before and after the move, so a move that cannot happen (Down on
  // the last row, Up on the first) leaves the modified mark alone.
  const int row = lstCommands->currentRow();
  MoveItemDown(lstCommands);
  if (lstCommands->currentRow() != row) SetModified(true);
}

void TfrmDtlg::butFHautClick() {
  const int row = lstCommands->currentRow();
  MoveItemUp(lstCommands);
  if (lstCommands->currentRow() != row) SetModified(true);
}

// The constants are evaluated first, so the formula uses the grid's current values. A bad constant
// or an x that is not a number gives an "ER" text instead of a result.
void TfrmDtlg::butCalcClick() {
  std::string result;
  ConstErrorIndex = 0;
  EvaluateConstants();
  if (ConstErrorIndex != 0) {
    result = "ER Constant " + ConstantName(ConstErrorIndex - 2);
  } else if (const auto x = toolkit::ParseFloat(FromQ(txtX->text()))) {
    // Slot 1 is the variable x that the formula reads.
    CalculatorVariables.Value[1] = *x;
    result = FromQ(txtConversion->text());
    // Evaluate replaces the formula text in result with its value or with the calculator's error
    // text.
    Evaluate(result, CalculatorVariables);
  } else {
    result = "ER in formula";
  }
  txtResult->setText(ToQ(result));
  // The unit is copied as typed, without a check.
  txtResultUnit->setText(txtUnit->text());
}

bool TfrmDtlg::eventFilter(QObject* watched, QEvent* event) {
  // Every key except Escape marks the window modified, navigation keys included, and Return or
  // Enter also presses Calc. The event always goes on to TForm afterwards.
  if (watched == lstConstantes && event->type() == QEvent::KeyPress) {  // lstConstantesKeyPress
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Escape is the window's (it closes it), not an edit of the grid.
    if (key == Qt::Key_Escape) return TForm::eventFilter(watched, event);
    SetModified(true);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) butCalcClick();
  }
  return TForm::eventFilter(watched, event);
}

// ---- Menu and closing -----------------------------------------------------------------------

void TfrmDtlg::mnuLoadClick() {
  // A cancelled dialog changes nothing. A chosen file is named in txtFile because LoadFile reads
  // the path from there.
  if (const auto path = toolkit::OpenFileDialog(OpenDialog)) {
    const QString before = txtFile->text();
    txtFile->setText(ToQ(*path));
    // A file refused (too large, unreadable) is not taken: the window names what it holds.
    if (!LoadFile()) txtFile->setText(before);
  }
}

// Saving without a file name is refused here; Save as is the way to choose one.
void TfrmDtlg::mnuSaveClick() {
  if (FromQ(txtFile->text()).empty()) {
    toolkit::ShowMessage("You must specify the file name before");
    return;
  }
  SaveFile();
}

// Opens in the folder of the test configuration file. A cancelled dialog returns false and leaves
// txtFile unchanged.
bool TfrmDtlg::ChooseSaveFile() {
  SaveDialog.initialDir = FolderOf(host_.ConfigurationName());
  const auto path = toolkit::SaveFileDialog(SaveDialog);
  if (!path) return false;
  txtFile->setText(ToQ(*path));
  return true;
}

void TfrmDtlg::mnuSaveAsClick() {
  // SaveFile shows its own failure message and keeps the modified mark.
  if (ChooseSaveFile()) SaveFile();
}

void TfrmDtlg::mnuQuitClick() {
  close();
}

// With no unsaved changes, the window closes without asking. Yes with no file name asks for one
// first, and cancelling that dialog keeps the window open. Cancel, and any other answer, also
// keeps it open.
bool TfrmDtlg::FormCloseQuery() {
  if (!Modified) return true;
  switch (toolkit::MessageBox("Do you want to save the modifications before ?", {},
                              toolkit::MsgButtons::YesNoCancel, toolkit::MsgIcon::Question)) {
    case toolkit::MsgResult::Yes:
      if (FromQ(txtFile->text()).empty() && !ChooseSaveFile()) return false;
      // A failed save has been shown: the window stays, its changes with it.
      return SaveFile();
    case toolkit::MsgResult::No:
      return true;
    default:
      return false;
  }
}

// With no file name, LoadFile returns false without a message, so the window keeps what it held.
void TfrmDtlg::FormShow() {
  LoadFile();
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored; only shows made by the program reload the file, so a restore does not discard edits.
void TfrmDtlg::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TfrmDtlg::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open along with its unsaved changes.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  TForm::closeEvent(event);
}

namespace {
// The main window's, which owns the program's windows; null before it has one.
QWindow* MainWindowHandle() {
  // Null until the program has a main form.
  QWidget* main = toolkit::MainForm();
  return main ? main->windowHandle() : nullptr;
}
}  // namespace

void TfrmDtlg::imgAideDataClick() {
  // Above this window, which runs modally (a window of its own would be blocked by it), and
  // this one above the main window: the help stays above its owner, whichever is clicked.
  help_.winId();
  // winId makes Qt create both native windows; windowHandle() is null until then, and the
  // transient parents below need it.
  winId();
  // Skipped when this window is the main one, so a window is never made its own transient parent.
  if (QWindow* main = MainWindowHandle(); main && main != windowHandle())
    windowHandle()->setTransientParent(main);
  help_.windowHandle()->setTransientParent(windowHandle());
  help_.show();
  help_.raise();
}

void TfrmDtlg::hideEvent(QHideEvent* event) {
  // Only a help window still attached to this one is moved to the main window; if the help has
  // already been re-parented elsewhere, it is left alone.
  TForm::hideEvent(event);
  // The help outlives this window: it stays above the main window then.
  if (QWindow* help = help_.windowHandle(); help && help->transientParent() == windowHandle())
    help->setTransientParent(MainWindowHandle());
}
