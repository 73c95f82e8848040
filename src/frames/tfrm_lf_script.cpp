// The Script tab of the LF configuration window: the script lines and their parameter panels.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "frames/core/item_string.h"
#include "frames/core/lf_limits.h"
#include "frames/core/lf_script.h"
#include "frames/move_item.h"
#include "frames/tfrm_lf_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::Named;
using toolkit::SetText;
using toolkit::Text;
using toolkit::ToQ;

// Stored in place of any parameter whose value is empty, which includes a ranged value that
// InRange rejected. It also pads the parameters a short line lacks before the index being written,
// and it shows in the list as is.
constexpr char kParamError[] = "(ERROR)";
// Characters a frame chooser shows at least: frame names are rarely longer.
constexpr int kFrameChooserChars = 24;

// A combo box that refreshes its choices just before its list drops down.
class DropDownCombo : public QComboBox {
 public:
  explicit DropDownCombo(QWidget* parent) : QComboBox(parent) {}
  // When left empty, the combo drops down like a plain QComboBox. BuildScriptTab sets it to its
  // chooser's FillFrameChooser call, so the listed names are reread each time the list opens.
  std::function<void()> onDropDown;
  void showPopup() override {
    // The refresh runs before QComboBox::showPopup, so the popup opens on the new items, not the
    // ones from the previous drop-down.
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

// A typed 0xA0 would split the parameter in two and a line break the line itself: neither
// reaches a parameter. ';' is left alone (the line keeps it; only the text before it is read).
class ParameterValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Walks from the end so that each removal leaves the indexes still to visit unchanged, and moves
  // the cursor back one place for each character removed before it. For example, "ab", 0xA0, "c"
  // with the cursor at 4 becomes "abc" with the cursor at 3. It always returns Acceptable, so no
  // keystroke or paste is refused, only cleaned.
  State validate(QString& input, int& pos) const override {
    for (int i = static_cast<int>(input.size()) - 1; i >= 0; --i) {
      const QChar c = input[i];
      if (c == QChar(0x00A0) || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        input.remove(i, 1);
        if (i < pos) --pos;
      }
    }
    return Acceptable;
  }
};

// A parameter that a short line lacks reads as empty.
std::string Param(const ScriptLine& line, std::size_t i) {
  // Any index at or past params.size() gives "", so the panels show an empty field instead of
  // reading past the end. With params {"100"}, Param(line, 2) is "".
  return i < line.params.size() ? line.params[i] : std::string();
}

// The stack takes the new group box as a page. Panels are later brought forward by pointer with
// setCurrentWidget, so the order of adding decides nothing.
QGroupBox* Panel(QStackedWidget* stack, const char* name, const char* title) {
  auto* panel = Named(new QGroupBox(QString::fromLatin1(title)), name);
  stack->addWidget(panel);
  return panel;
}

// The validator has the edit as its QObject parent, so it is deleted with the edit, and each
// parameter field gets its own.
QLineEdit* ParameterEdit(QWidget* parent, const char* name) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setValidator(new ParameterValidator(edit));
  return edit;
}

// The combo is editable so a frame name can be typed as well as picked. Typed names lose 0xA0 and
// line breaks just as in ParameterEdit.
DropDownCombo* FrameChooser(QWidget* parent, const char* name) {
  auto* combo = Named(new DropDownCombo(parent), name);
  combo->setEditable(true);
  // A typed name is a parameter, not a new choice.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setValidator(new ParameterValidator(combo));
  // No inline completion: the line stores what was typed, so it must show only that.
  combo->setCompleter(nullptr);
  // Its list is filled only when it drops down: a width of its own, not of its items.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(kFrameChooserChars);
  return combo;
}

// The text when it is an integer within low..high, else the empty text (stored as "(ERROR)").
std::string InRange(const std::string& text, int low, std::int64_t high) {
  // With the range 0..255, "12" returns "12", while "300" or "x" return "", which
  // SetScriptParameter stores as "(ERROR)". The text itself is returned, not the parsed number, so
  // an accepted value is stored exactly as typed.
  const auto value = toolkit::ParseInteger(text);
  return value && *value >= low && *value <= high ? text : std::string();
}

// The field with its range text to the right.
QHBoxLayout* WithRange(QWidget* field, const char* range) {
  // With a null range the row holds only the field and no stretch, so the field takes the row's
  // width. With a range text, the label follows the field and the stretch keeps both at the left.
  auto* row = new QHBoxLayout;
  row->addWidget(field);
  if (range) row->addWidget(new QLabel(QString::fromLatin1(range)));
  // A field without a range (a frame chooser) takes the row's width.
  if (range) row->addStretch();
  return row;
}

}  // namespace

// Builds the list, the buttons, one panel per command inside a QStackedWidget, and the Add menu,
// then connects every control. It must run before any script line is inserted or shown, because
// InsertScriptLine and lstScriptCommandsClick use the widgets created here.
void TfrmLFConf::BuildScriptTab() {
  auto* script = new QVBoxLayout(sheetScript);
  auto* buttons = new QHBoxLayout;
  butScriptAdd = toolkit::NamedButton(sheetScript, "butScriptAdd", "Add",
                                      "Add a command (just below selected line)");
  butScriptDel =
      toolkit::NamedButton(sheetScript, "butScriptDel", "Delete", "Delete the selected line");
  butScriptCopy =
      toolkit::NamedButton(sheetScript, "butScriptCopy", "Copy", "Copy the selected line");
  butScriptBas =
      toolkit::NamedButton(sheetScript, "butScriptBas", "Down", "Move the selected line");
  butScriptHaut =
      toolkit::NamedButton(sheetScript, "butScriptHaut", "Up", "Move the selected line");
  butSupprimerTout =
      toolkit::NamedButton(sheetScript, "butSupprimerTout", "Delete all", "Delete all the script");
  for (QPushButton* b :
       {butScriptAdd, butScriptDel, butScriptCopy, butScriptBas, butScriptHaut, butSupprimerTout})
    buttons->addWidget(b);
  buttons->addStretch();
  script->addLayout(buttons);

  lstScriptCommands = Named(new toolkit::TColumnListBox(sheetScript), "lstScriptCommands");
  // The two columns hold the command word, then everything after the first ';', as the splitter
  // below produces them.
  lstScriptCommands->SetSections({{"Command", 70}, {"Parameters", 1000}});
  // Only the first ';' splits: "DELAY;100" shows "DELAY" and "100", and a line without ';' shows
  // whole in the Command column. The parameters keep their 0xA0 separators in the second column.
  lstScriptCommands->SetSplitter([](const std::string& line) {
    const std::size_t semi = line.find(';');
    if (semi == std::string::npos) return std::vector<std::string>{line};
    return std::vector<std::string>{line.substr(0, semi), line.substr(semi + 1)};
  });
  script->addWidget(lstScriptCommands, 1);

  panScript = Named(new QFrame(sheetScript), "panScript");
  auto* command = new QVBoxLayout(panScript);
  command->addWidget(new QLabel(QStringLiteral("Command :"), panScript));
  stkScriptPanels_ = new QStackedWidget(panScript);
  command->addWidget(stkScriptPanels_);
  script->addWidget(panScript);
  // Hidden until a line is clicked or inserted. The delete handlers hide it again so that no panel
  // is left showing a removed line.
  panScript->hide();

  panSendF = Panel(stkScriptPanels_, "panSendF", "Send a defined data frame");
  {
    auto* v = new QVBoxLayout(panSendF);
    auto* form = new QFormLayout;
    auto* chooser = FrameChooser(panSendF, "cboScriptFrame");
    chooser->onDropDown = [this] { cboScriptFrameDropDown(); };
    cboScriptFrame = chooser;
    form->addRow(QStringLiteral("Frame :"), WithRange(cboScriptFrame, nullptr));
    v->addLayout(form);
    // Repetition and interframe sit in a frame of their own inside panSendF, which the SENDF menu
    // action shows and raises after inserting.
    panSendFLFData = Named(new QFrame(panSendF), "panSendFLFData");
    auto* data = new QFormLayout(panSendFLFData);
    data->setContentsMargins(0, 0, 0, 0);
    txtScriptRepetition = ParameterEdit(panSendFLFData, "txtScriptRepetition");
    txtScriptInterframe = ParameterEdit(panSendFLFData, "txtScriptInterframe");
    data->addRow(QStringLiteral("Repetition :"), WithRange(txtScriptRepetition, "1..255 step 1"));
    data->addRow(QStringLiteral("Interframe (ms) :"),
                 WithRange(txtScriptInterframe, "0..255 step 1"));
    v->addWidget(panSendFLFData);
    v->addStretch();
  }
  panSendCW = Panel(stkScriptPanels_, "panSendCW", "Send Carrier");
  {
    auto* form = new QFormLayout(panSendCW);
    auto* chooser = FrameChooser(panSendCW, "cboSendCWFrame");
    chooser->onDropDown = [this] { cboSendCWFrameDropDown(); };
    cboSendCWFrame = chooser;
    txtScriptDuration = ParameterEdit(panSendCW, "txtScriptDuration");
    form->addRow(QStringLiteral("Frame :"), WithRange(cboSendCWFrame, nullptr));
    form->addRow(QStringLiteral("Duration (ms) :"),
                 WithRange(txtScriptDuration, "1..8000000 step 1"));
  }
  panDelay = Panel(stkScriptPanels_, "panDelay", "Wait a fixed timer");
  {
    auto* form = new QFormLayout(panDelay);
    txtScriptDuring = ParameterEdit(panDelay, "txtScriptDuring");
    form->addRow(QStringLiteral("Duration (ms) :"),
                 WithRange(txtScriptDuring, "(0..10000000 step 1)"));
  }
  panLevel = Panel(stkScriptPanels_, "panLevel", "Change the global LF Level");
  {
    auto* form = new QFormLayout(panLevel);
    txtScriptLevel = ParameterEdit(panLevel, "txtScriptLevel");
    form->addRow(QStringLiteral("Level (%) :"), WithRange(txtScriptLevel, "(0..100)"));
  }
  panIdStart = Panel(stkScriptPanels_, "panIdStart", "Spy the specified ID");
  {
    auto* form = new QFormLayout(panIdStart);
    txtIdStart = ParameterEdit(panIdStart, "txtIdStart");
    form->addRow(QStringLiteral("ID :"), WithRange(txtIdStart, "(without 'h' suffix)"));
    form->addRow(
        new QLabel(QStringLiteral("The analysis is done with IDSTOP command"), panIdStart));
  }
  panIdStop = Panel(stkScriptPanels_, "panIdStop", "Wait a specific ID received frame");
  {
    auto* form = new QFormLayout(panIdStop);
    txtIdStopDuring = ParameterEdit(panIdStop, "txtIdStopDuring");
    chkIdStopAbort = Named(
        new QCheckBox(QStringLiteral("Abort the delay if a frame with ID is received"), panIdStop),
        "chkIdStopAbort");
    chkIdStopDisplay =
        Named(new QCheckBox(QStringLiteral("Display a message if a frame with ID is not received"),
                            panIdStop),
              "chkIdStopDisplay");
    form->addRow(QStringLiteral("Duration (ms) :"),
                 WithRange(txtIdStopDuring, "(0..10000000 step 1)"));
    form->addRow(chkIdStopAbort);
    form->addRow(chkIdStopDisplay);
    form->addRow(
        new QLabel(QStringLiteral("The ID must be specified in IDSTART command"), panIdStop));
  }
  panSet = Panel(stkScriptPanels_, "panSet", "Set a global parameter");
  {
    auto* form = new QFormLayout(panSet);
    txtSETParameter = ParameterEdit(panSet, "txtSETParameter");
    txtSETValue = ParameterEdit(panSet, "txtSETValue");
    form->addRow(QStringLiteral("Parameter :"), WithRange(txtSETParameter, "Text"));
    form->addRow(QStringLiteral("Value :"), WithRange(txtSETValue, "Hexa or Binary"));
  }
  panComment = Panel(stkScriptPanels_, "panComment", "Add a comment in the script (not executed)");
  {
    auto* form = new QFormLayout(panComment);
    txtCOMMENTValue = ParameterEdit(panComment, "txtCOMMENTValue");
    form->addRow(QStringLiteral("Comment :"), txtCOMMENTValue);
  }
  panEnd = Panel(stkScriptPanels_, "panEnd", "End the script");
  panRestart = Panel(stkScriptPanels_, "panRestart", "Restart the script");
  panWaitIn = Panel(stkScriptPanels_, "panWaitIn", "Wait a fixed level in Rxpin5 input");
  {
    auto* row = new QHBoxLayout(panWaitIn);
    rdbWAITINLevel0 = Named(new QRadioButton(QStringLiteral("0"), panWaitIn), "rdbWAITINLevel0");
    rdbWAITINLevel1 = Named(new QRadioButton(QStringLiteral("1"), panWaitIn), "rdbWAITINLevel1");
    // A line holding neither level shows neither checked.
    rdbWAITINLevel0->setAutoExclusive(false);
    rdbWAITINLevel1->setAutoExclusive(false);
    row->addWidget(new QLabel(QStringLiteral("Level :"), panWaitIn));
    row->addWidget(rdbWAITINLevel0);
    row->addWidget(rdbWAITINLevel1);
    row->addStretch();
  }

  // The menu's commands in their order, each with the line it starts as and its panel.
  popScriptAdd = Named(new QMenu(butScriptAdd), "popScriptAdd");
  // Each starting line already holds every parameter its panel writes. "SENDF;" is followed by an
  // empty frame name, "1" and "10" separated by 0xA0, so the chooser starts empty while repetition
  // and interframe are filled. "IDSTOP;" likewise holds "100", "N", "N" for the duration and both
  // check boxes. The panel is a member pointer, read only when the action fires.
  const std::pair<const char*, QGroupBox * TfrmLFConf::*> added[] = {
      {"COMMENT;********** Comment **********", &TfrmLFConf::panComment},
      {"DELAY;100", &TfrmLFConf::panDelay},
      {"END;", &TfrmLFConf::panEnd},
      {"LEVEL;30", &TfrmLFConf::panLevel},
      {"IDSTART;123ABC", &TfrmLFConf::panIdStart},
      {"IDSTOP;100\xA0N\xA0N", &TfrmLFConf::panIdStop},
      {"RESTART;", &TfrmLFConf::panRestart},
      {"SENDCW;\xA0"
       "10",
       &TfrmLFConf::panSendCW},
      {"SENDF;\xA0"
       "1\xA0"
       "10",
       &TfrmLFConf::panSendF},
      {"SET;ID\xA0"
       "0000h",
       &TfrmLFConf::panSet},
      {"WAITIN;1", &TfrmLFConf::panWaitIn},
  };
  // The menu text is the word before ';', and the action's object name adds "1", so "DELAY;100"
  // gives the item "DELAY" named "DELAY1". Each lambda captures its own std::string copy of the
  // line.
  for (const auto& [line, panel] : added) {
    const std::string text(line);
    const std::string word = text.substr(0, text.find(';'));
    QAction* item = popScriptAdd->addAction(ToQ(word));
    item->setObjectName(ToQ(word + "1"));
    QObject::connect(item, &QAction::triggered, this, [this, text, panel] {
      InsertScriptLine(text, this->*panel);
      // Only SENDF has an inner frame to show, and the comparison is between member pointers, not
      // widgets.
      if (panel == &TfrmLFConf::panSendF) {
        panSendFLFData->show();
        panSendFLFData->raise();
      }
    });
  }

  // Connects with this as the context object, so Qt drops each connection when the window is
  // destroyed.
  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  on(butScriptAdd, &QPushButton::clicked, [this] { butScriptAddClick(); });
  on(butScriptDel, &QPushButton::clicked, [this] { butScriptDelClick(); });
  on(butScriptCopy, &QPushButton::clicked, [this] { butScriptCopyClick(); });
  on(butScriptBas, &QPushButton::clicked, [this] { butScriptBasClick(); });
  on(butScriptHaut, &QPushButton::clicked, [this] { butScriptHautClick(); });
  on(butSupprimerTout, &QPushButton::clicked, [this] { butSupprimerToutClick(); });
  // A click, and a selection moved with the keys, show the line in its panel; the panel must
  // never show one line while its edits write into another.
  on(lstScriptCommands, &QListWidget::itemClicked, [this] { lstScriptCommandsClick(); });
  // Row changes made by insert, delete and delete-all set movingScriptSelection_ and are skipped
  // here. InsertScriptLine fills the panel with one explicit call instead.
  on(lstScriptCommands, &QListWidget::currentRowChanged, [this] {
    if (!movingScriptSelection_) lstScriptCommandsClick();
  });

  // User edits only: filling the panel from a line writes nothing back.
  const std::pair<QLineEdit*, int> edits[] = {
      {cboScriptFrame->lineEdit(), 0},
      {cboSendCWFrame->lineEdit(), 0},
      {txtScriptDuring, 0},
      {txtIdStart, 0},
      {txtSETParameter, 0},
      {txtSETValue, 1},
      {txtCOMMENTValue, 0},
  };
  // Each pair maps an edit to the parameter index it rewrites: txtSETValue writes index 1 of a SET
  // line, and every other edit writes index 0. textEdited fires only for user typing, so filling
  // the panel with SetText writes nothing.
  for (const auto& [edit, index] : edits)
    on(edit, &QLineEdit::textEdited,
       [this, edit = edit, index = index] { SetScriptParameter(Text(edit), index); });
  // What the LF sender would refuse is no value, as for LEVEL.
  const std::tuple<QLineEdit*, int, int, std::int64_t> ranged[] = {
      {txtScriptRepetition, 1, kMinScriptCount, kMaxLFCount},
      {txtScriptInterframe, 2, 0, kMaxLFInterframe},
      {txtScriptDuration, 1, static_cast<int>(kMinCarrierMs), kMaxCarrierMs},
  };
  // Works as above, but the typed text passes through InRange first, so a non-integer or a value
  // outside low..high is stored as "(ERROR)". The lower carrier bound is cast to fit InRange's int
  // parameter.
  for (const auto& [edit, index, low, high] : ranged)
    on(edit, &QLineEdit::textEdited, [this, edit = edit, index = index, low = low, high = high] {
      SetScriptParameter(InRange(Text(edit), low, high), index);
    });
  // A name picked from the dropped list arrives through activated, not textEdited, so it is
  // written here as parameter 0 of the selected line.
  for (QComboBox* chooser : {cboScriptFrame, cboSendCWFrame})
    on(chooser, &QComboBox::activated,
       [this, chooser](int i) { SetScriptParameter(FromQ(chooser->itemText(i)), 0); });
  on(txtScriptLevel, &QLineEdit::textEdited, [this] { txtScriptLevelChange(); });
  on(txtIdStopDuring, &QLineEdit::textEdited, [this] { IdStopChange(); });
  on(chkIdStopAbort, &QCheckBox::clicked, [this] { IdStopChange(); });
  on(chkIdStopDisplay, &QCheckBox::clicked, [this] { IdStopChange(); });
  // The two buttons are not auto-exclusive, so each handler clears the other by hand before
  // writing the level.
  on(rdbWAITINLevel0, &QRadioButton::clicked, [this] {
    rdbWAITINLevel0->setChecked(true);
    rdbWAITINLevel1->setChecked(false);
    rdbWAITINLevelClick();
  });
  on(rdbWAITINLevel1, &QRadioButton::clicked, [this] {
    rdbWAITINLevel1->setChecked(true);
    rdbWAITINLevel0->setChecked(false);
    rdbWAITINLevelClick();
  });
}

void TfrmLFConf::BringScriptPanelToFront(QWidget* panel) {
  stkScriptPanels_->setCurrentWidget(panel);
}

// With three lines and row 1 selected, the new line becomes row 2, and with no selection it
// becomes row 3, the end. The explicit lstScriptCommandsClick fills the panel from the new line,
// and the panel passed in is then brought forward. The configuration is always marked modified.
void TfrmLFConf::InsertScriptLine(std::string_view line, QWidget* panel) {
  const int selected = lstScriptCommands->currentRow();
  const int row = selected < 0 ? lstScriptCommands->count() : selected + 1;
  lstScriptCommands->insertItem(row, ToQ(line));
  movingScriptSelection_ = true;
  lstScriptCommands->setCurrentRow(row);
  movingScriptSelection_ = false;
  lstScriptCommandsClick();
  BringScriptPanelToFront(panel);
  panScript->show();
  toolkit::SetModified();
}

// Re-splits the selected line on each call, so consecutive calls, as IdStopChange makes, each see
// the previous write. For example, "SET;ID" with index 1 and value "" gives params {"ID",
// "(ERROR)"}, rejoined as "SET;ID", 0xA0, "(ERROR)". While SuppressModified is set, the text is
// still rewritten and only the modified mark is skipped.
void TfrmLFConf::SetScriptParameter(std::string_view value, int index) {
  QListWidgetItem* item = lstScriptCommands->currentItem();
  if (!item || index < 0) return;
  ScriptLine line = SplitScriptLine(FromQ(item->text()));
  const auto at = static_cast<std::size_t>(index);
  if (line.params.size() <= at) line.params.resize(at + 1, kParamError);
  line.params[at] = value.empty() ? std::string(kParamError) : std::string(value);
  item->setText(ToQ(line.command + ";" + JoinText(line.params, kScriptParamSep)));
  if (!SuppressModified) toolkit::SetModified();
}

void TfrmLFConf::butScriptAddClick() {
  popScriptAdd->popup(QCursor::pos());
}

// Deleting row 2 of three leaves two rows and selects min(2, 1) = 1. Deleting the only line gives
// min(0, -1) = -1, so the selection is cleared. movingScriptSelection_ keeps these row changes
// from refilling panScript, which stays hidden until the next click.
void TfrmLFConf::butScriptDelClick() {
  const int row = lstScriptCommands->currentRow();
  if (row < 0) return;
  if (toolkit::MessageBox("Are you sure to delete ?", "Warning", toolkit::MsgButtons::YesNo,
                          toolkit::MsgIcon::Warning) != toolkit::MsgResult::Yes)
    return;
  movingScriptSelection_ = true;
  delete lstScriptCommands->takeItem(row);
  panScript->hide();
  // The line that took the deleted one's place, or the new last line.
  const int next = std::min(row, lstScriptCommands->count() - 1);
  lstScriptCommands->setCurrentRow(next);
  if (next < 0) lstScriptCommands->clearSelection();
  movingScriptSelection_ = false;
  toolkit::SetModified();
}

// The copy is appended at the end rather than below the original. The selection stays on the
// original, so the panel keeps editing it.
void TfrmLFConf::butScriptCopyClick() {
  const QListWidgetItem* item = lstScriptCommands->currentItem();
  if (!item) return;
  lstScriptCommands->addItem(item->text());
  toolkit::SetModified();
}

void TfrmLFConf::butScriptBasClick() {
  MoveItemDown(lstScriptCommands);
}
void TfrmLFConf::butScriptHautClick() {
  MoveItemUp(lstScriptCommands);
}

// When the list is already empty, nothing happens, not even the question.
void TfrmLFConf::butSupprimerToutClick() {
  if (lstScriptCommands->count() == 0) return;
  if (toolkit::MessageBox("Are you sure to delete ?", "Warning", toolkit::MsgButtons::YesNo,
                          toolkit::MsgIcon::Warning) != toolkit::MsgResult::Yes)
    return;
  movingScriptSelection_ = true;
  lstScriptCommands->clear();
  lstScriptCommands->setCurrentRow(-1);
  movingScriptSelection_ = false;
  panScript->hide();
  toolkit::SetModified();
}

// SuppressModified stays set while the controls are filled, so IdStopChange returns at once and
// any SetScriptParameter reached meanwhile leaves the modified mark alone. Its earlier value is
// put back rather than false, so a caller that had it set keeps it.
void TfrmLFConf::lstScriptCommandsClick() {
  const QListWidgetItem* item = lstScriptCommands->currentItem();
  if (!item) return;
  const ScriptLine line = SplitScriptLine(FromQ(item->text()));
  const std::string& c = line.command;
  const bool was = SuppressModified;
  SuppressModified = true;
  QWidget* panel = nullptr;
  if (c == "SENDF") {
    cboScriptFrame->setEditText(ToQ(Param(line, 0)));
    SetText(txtScriptRepetition, Param(line, 1));
    SetText(txtScriptInterframe, Param(line, 2));
    panel = panSendF;
  } else if (c == "SENDCW") {
    cboSendCWFrame->setEditText(ToQ(Param(line, 0)));
    SetText(txtScriptDuration, Param(line, 1));
    panel = panSendCW;
  } else if (c == "DELAY") {
    SetText(txtScriptDuring, Param(line, 0));
    panel = panDelay;
  } else if (c == "LEVEL") {
    SetText(txtScriptLevel, Param(line, 0));
    panel = panLevel;
  } else if (c == "IDSTART") {
    SetText(txtIdStart, Param(line, 0));
    panel = panIdStart;
  } else if (c == "IDSTOP") {
    SetText(txtIdStopDuring, Param(line, 0));
    // Only an exact "Y" checks a box, while "N", "(ERROR)" or a missing parameter leave it
    // unchecked.
    chkIdStopAbort->setChecked(Param(line, 1) == "Y");
    chkIdStopDisplay->setChecked(Param(line, 2) == "Y");
    panel = panIdStop;
  } else if (c == "SET") {
    SetText(txtSETParameter, Param(line, 0));
    SetText(txtSETValue, Param(line, 1));
    panel = panSet;
  } else if (c == "COMMENT") {
    SetText(txtCOMMENTValue, Param(line, 0));
    panel = panComment;
  } else if (c == "END") {
    panel = panEnd;
  } else if (c == "RESTART") {
    panel = panRestart;
  } else if (c == "WAITIN") {
    // A level other than "0" or "1" leaves both buttons unchecked.
    rdbWAITINLevel0->setChecked(Param(line, 0) == "0");
    rdbWAITINLevel1->setChecked(Param(line, 0) == "1");
    panel = panWaitIn;
  }
  // For a command word no branch knows, panel stays null and the stack keeps its previous page,
  // though panScript is still shown.
  if (panel) BringScriptPanelToFront(panel);
  SuppressModified = was;
  panScript->show();
}

// Reads the frames from Settings(), the model, and lists in frame order the names of those whose
// Data key equals data exactly.
void TfrmLFConf::FillFrameChooser(QComboBox* chooser, std::string_view data) {
  // Refilling the list must not lose what the edit shows.
  const QString shown = chooser->currentText();
  QStringList names;
  for (const std::string& frame : Settings().Frames) {
    if (GetItemField(frame, "Data") == data) names << ToQ(GetItemField(frame, "Name"));
  }
  chooser->clear();
  chooser->addItems(names);
  // After the refill no item is current and the edit is set back to shown, so the line's stored
  // name stays on screen even when no listed frame has it.
  chooser->setCurrentIndex(-1);
  chooser->setEditText(shown);
}

// SENDF lists frames whose Data key is "1", and SENDCW below lists those with "0".
void TfrmLFConf::cboScriptFrameDropDown() {
  FillFrameChooser(cboScriptFrame, "1");
}
void TfrmLFConf::cboSendCWFrameDropDown() {
  FillFrameChooser(cboSendCWFrame, "0");
}

// "55" is stored as typed, while "150" or an empty field is stored as "(ERROR)".
void TfrmLFConf::txtScriptLevelChange() {
  SetScriptParameter(InRange(Text(txtScriptLevel), 0, 100), 0);
}

// Writes all three parameters on every change, so a short "IDSTOP;100" line gains both flags on
// the first click.
void TfrmLFConf::IdStopChange() {
  if (SuppressModified) return;
  SetScriptParameter(Text(txtIdStopDuring), 0);
  SetScriptParameter(chkIdStopAbort->isChecked() ? "Y" : "N", 1);
  SetScriptParameter(chkIdStopDisplay->isChecked() ? "Y" : "N", 2);
}

// Writes "0" when level 0 is checked and "1" otherwise, after the click handlers have checked
// exactly one button.
void TfrmLFConf::rdbWAITINLevelClick() {
  SetScriptParameter(rdbWAITINLevel0->isChecked() ? "0" : "1", 0);
}
