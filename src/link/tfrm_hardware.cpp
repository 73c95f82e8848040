/*
 * Builds the hardware window and mirrors every check box, radio button, port edit and port combo
 * into the configuration's hardware record as it changes. It has two board groups, Tx and Rx, each
 * with on, automatic and manual controls and test and find results, plus a receivers group with
 * four channel panels and the RxPin2 trigger options. ShowSettings refills the controls from a
 * copy of that record under Loading, so the widgets' own write-backs are not counted as edits. It
 * runs at construction and again whenever the Hardware section is announced as changed. The boards
 * report back through StatusChanged, PortChoiceChanged and ReceiversChanged, while most serial,
 * connection and receiver methods pass straight through to boards_ or to boardlink and platform
 * functions.
 */
#include "link/tfrm_hardware.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "boardlink/receiver_types.h"
#include "model/configuration.h"
#include "platform/serial_port.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/named.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

using toolkit::Named;

// Makes a sunken, centred result label that starts as "-" and is at least 110 pixels wide; it is
// used for the test and find results and for the channel names.
QLabel* Panel(QWidget* parent, const char* name) {
  auto* l = Named(new QLabel(QStringLiteral("-"), parent), name);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumWidth(110);
  return l;
}

// Leaves the label alone when its text is unchanged; otherwise repaint draws the new text at once
// instead of waiting for the event loop.
void SetPanel(QLabel* panel, const std::string& text) {
  if (FromQ(panel->text()) == text) return;
  panel->setText(ToQ(text));
  panel->repaint();
}

// The check boxes and radio buttons of the window and the values of the record they show.
using BoxValue = std::pair<QAbstractButton*, bool model::HardwareSettings::*>;
// Each button is paired with the record member it stands for. The same table connects the toggled
// writes in the constructor and sets the buttons in ShowSettings, so a button added here is
// handled in both places.
std::array<BoxValue, 12> Boxes(const TfrmHardware& w) {
  using H = model::HardwareSettings;
  return {{{w.chkTx, &H::TxEnabled},
           {w.rdbAutomaticTx, &H::rdbAutomaticTx},
           {w.rdbManualTx, &H::rdbManualTx},
           {w.chkRx, &H::RxEnabled},
           {w.rdbAutomaticRx, &H::rdbAutomaticRx},
           {w.rdbManualRx, &H::rdbManualRx},
           {w.chkSimulation, &H::chkSimulation},
           {w.chkAcqFilter, &H::chkAcqFilter},
           {w.chkRxPin2Used, &H::chkRxPin2Used},
           {w.chkTriggerChan1, &H::chkTriggerChan1},
           {w.chkTriggerChan2, &H::chkTriggerChan2},
           {w.chkTriggerChan3, &H::chkTriggerChan3}}};
}

}  // namespace

// The order matters: widgets are built, then connected, then filled from the model, then the
// trigger colours are set, and only then does the window register with the boards.
TfrmHardware::TfrmHardware(model::Configuration& config, boardlink::Boards& boards)
    : TForm("frmHardware", "Hardware"), config_(config), boards_(boards) {
  setWindowFlags(Qt::Tool);
  Position = toolkit::TPosition::poMainFormCenter;
  auto* top = new QVBoxLayout(this);
  auto* boardRow = new QHBoxLayout;
  // Builds one board group, naming its widgets from the suffix: "Tx" gives chkTx, rdbAutomaticTx,
  // cboManualTx, panFindTx and so on. It returns the grid so the Rx group can take the filter and
  // simulation rows 3 and 4.
  auto board = [this, boardRow](const char* title, QCheckBox*& on, QRadioButton*& automatic,
                                QRadioButton*& manual, QLineEdit*& autoEdit, QComboBox*& combo,
                                QPushButton*& test, QPushButton*& find, QLabel*& testPanel,
                                QLabel*& findPanel, const char* suffix) {
    auto* group = new QGroupBox(QString::fromLatin1(title), this);
    auto* g = new QGridLayout(group);
    const std::string s = suffix;
    on = Named(new QCheckBox(QStringLiteral("On"), group), ("chk" + s).c_str());
    automatic =
        Named(new QRadioButton(QStringLiteral("Automatic"), group), ("rdbAutomatic" + s).c_str());
    manual = Named(new QRadioButton(QStringLiteral("Manual"), group), ("rdbManual" + s).c_str());
    autoEdit = Named(new QLineEdit(group), ("txtAutomatic" + s).c_str());
    // The automatic port is only shown here; it is written by the boards or by the model.
    autoEdit->setReadOnly(true);
    combo = Named(new QComboBox(group), ("cboManual" + s).c_str());
    combo->setEditable(true);
    // The list offers COM1 to COM32, and the combo is editable so that any other port name can be
    // typed.
    for (int n = 1; n <= 32; ++n) combo->addItem(QStringLiteral("COM%1").arg(n));
    test = Named(new QPushButton(QStringLiteral("Test"), group), ("butTest" + s).c_str());
    find = Named(new QPushButton(QStringLiteral("Find"), group), ("butFind" + s).c_str());
    testPanel = Panel(group, ("panTest" + s).c_str());
    findPanel = Panel(group, ("panFind" + s).c_str());
    g->addWidget(on, 0, 0);
    g->addWidget(automatic, 1, 0);
    g->addWidget(autoEdit, 1, 1);
    g->addWidget(find, 1, 2);
    g->addWidget(findPanel, 1, 3);
    g->addWidget(manual, 2, 0);
    g->addWidget(combo, 2, 1);
    g->addWidget(test, 2, 2);
    g->addWidget(testPanel, 2, 3);
    // These defaults are set before any connection exists, so they do not write the model;
    // ShowSettings replaces them.
    on->setChecked(true);
    automatic->setChecked(true);
    boardRow->addWidget(group);
    return g;
  };
  board("Tx", chkTx, rdbAutomaticTx, rdbManualTx, txtAutomaticTx, cboManualTx, butTestTx, butFindTx,
        panTestTx, panFindTx, "Tx");
  QGridLayout* rx = board("Rx", chkRx, rdbAutomaticRx, rdbManualRx, txtAutomaticRx, cboManualRx,
                          butTestRx, butFindRx, panTestRx, panFindRx, "Rx");
  chkAcqFilter =
      Named(new QCheckBox(
                QStringLiteral("Acquisitions filter (for baudrate < 12.5kbds Manchester)"), this),
            "chkAcqFilter");
  chkSimulation = Named(new QCheckBox(QStringLiteral("Simulation"), this), "chkSimulation");
  // Although hidden, the simulation box is still in Boxes, so its value is stored and shown like
  // the others.
  chkSimulation->hide();
  rx->addWidget(chkAcqFilter, 3, 0, 1, 4);
  rx->addWidget(chkSimulation, 4, 0);
  // Like the defaults above, these texts come before the connections and so never reach the model.
  cboManualTx->setCurrentText(QStringLiteral("COM3"));
  cboManualRx->setCurrentText(QStringLiteral("COM4"));
  top->addLayout(boardRow);

  auto* receivers = new QGroupBox(QStringLiteral("Receivers"), this);
  auto* r = new QGridLayout(receivers);
  lblExt = Named(new QLabel(QStringLiteral("Ext"), receivers), "lblExt");
  r->addWidget(lblExt, 0, 0);
  r->addWidget(new QLabel(QStringLiteral("Antenna 1"), receivers), 0, 1);
  r->addWidget(new QLabel(QStringLiteral("Antenna2"), receivers), 0, 2);
  r->addWidget(new QLabel(QStringLiteral("Antenna3"), receivers), 0, 3);
  // Channel 1 sits under the "Ext" header in column 0, and channels 2 to 4 sit under the three
  // antenna headers in columns 1 to 3.
  QLabel** channels[] = {&lblChannel1, &lblChannel2, &lblChannel3, &lblChannel4};
  for (int c = 0; c < 4; ++c) {
    *channels[c] = Panel(receivers, ("lblChannel" + std::to_string(c + 1)).c_str());
    r->addWidget(*channels[c], 1, c);
  }
  butGetTypes = Named(new QPushButton(QStringLiteral("Get types"), receivers), "butGetTypes");
  r->addWidget(butGetTypes, 1, 4);
  shaTrigger = Named(new QFrame(receivers), "shaTrigger");
  shaTrigger->setAutoFillBackground(true);
  auto* t = new QGridLayout(shaTrigger);
  chkRxPin2Used = Named(new QCheckBox(QStringLiteral("Use RxPin2 as trigger for :"), shaTrigger),
                        "chkRxPin2Used");
  chkTriggerChan1 = Named(new QCheckBox(QStringLiteral("1"), shaTrigger), "chkTriggerChan1");
  chkTriggerChan2 = Named(new QCheckBox(QStringLiteral("2"), shaTrigger), "chkTriggerChan2");
  chkTriggerChan3 = Named(new QCheckBox(QStringLiteral("3"), shaTrigger), "chkTriggerChan3");
  lblTriggerComment =
      Named(new QLabel(QStringLiteral("RxPin2 level = 0, the frames are not decoded\n"
                                      "RxPin2 level = 1, the frames are decoded"),
                       shaTrigger),
            "lblTriggerComment");
  t->addWidget(chkRxPin2Used, 0, 0);
  t->addWidget(chkTriggerChan1, 0, 1);
  t->addWidget(chkTriggerChan2, 0, 2);
  t->addWidget(chkTriggerChan3, 0, 3);
  t->addWidget(lblTriggerComment, 1, 0, 1, 4);
  r->addWidget(shaTrigger, 2, 0, 1, 5);
  top->addWidget(receivers);

  auto* bottom = new QHBoxLayout;
  butLog = Named(new QPushButton(QStringLiteral("Display"), this), "butLog");
  butOk = Named(new QPushButton(QStringLiteral("OK"), this), "butOk");
  bottom->addWidget(butLog);
  bottom->addStretch();
  bottom->addWidget(butOk);
  top->addLayout(bottom);
  // The OK button also serves as the window's cancel button.
  SetCancelButton(butOk);

  // Using the window as the context object means each connection ends when the window is
  // destroyed.
  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  on(butTestTx, &QPushButton::clicked, [this] { butTestTxClick(); });
  on(butTestRx, &QPushButton::clicked, [this] { butTestRxClick(); });
  on(butFindTx, &QPushButton::clicked, [this] { butFindTxClick(); });
  on(butFindRx, &QPushButton::clicked, [this] { butFindRxClick(); });
  // Enter in the manual combo tests that port.
  on(cboManualTx->lineEdit(), &QLineEdit::returnPressed, [this] { butTestTxClick(); });
  on(cboManualRx->lineEdit(), &QLineEdit::returnPressed, [this] { butTestRxClick(); });
  on(butGetTypes, &QPushButton::clicked, [this] { butGetTypesClick(); });
  on(butLog, &QPushButton::clicked, [] { LogShow(); });
  // Closing the window runs closeEvent, which closes both board ports.
  on(butOk, &QPushButton::clicked, [this] {
    SetModalResult(toolkit::mrOk);
    close();
  });
  // Every edit, the user's or the window's own (a port found), goes to the model.
  model::HardwareSettings& h = config_.hardware;
  // For example, toggling chkRx sets h.RxEnabled to the new state through the member pointer.
  for (const auto& [box, value] : Boxes(*this))
    on(box, &QAbstractButton::toggled, [&h, value](bool checked) { h.*value = checked; });
  // value points at the string member of the record, so each keystroke replaces that string.
  for (const auto& [edit, value] :
       {std::pair{txtAutomaticTx, &h.txtAutomaticTx}, std::pair{txtAutomaticRx, &h.txtAutomaticRx}})
    on(edit, &QLineEdit::textChanged, [value](const QString& t) { *value = FromQ(t); });
  for (const auto& [combo, value] :
       {std::pair{cboManualTx, &h.cboManualTx}, std::pair{cboManualRx, &h.cboManualRx}})
    on(combo, &QComboBox::currentTextChanged, [value](const QString& t) { *value = FromQ(t); });
  // This box writes its value through Boxes and also recolours the trigger area here. That handler
  // marks the edit itself, which is why the box is missing from the MarkModified list below.
  on(chkRxPin2Used, &QCheckBox::toggled, [this] { chkRxPin2UsedClick(); });
  // These handlers also fire while ShowSettings fills the controls, but Loading then suppresses
  // the mark.
  for (QCheckBox* c : {chkTx, chkRx, chkSimulation, chkAcqFilter, chkTriggerChan1, chkTriggerChan2,
                       chkTriggerChan3})
    on(c, &QCheckBox::toggled, [this] { MarkModified(); });
  for (QRadioButton* b : {rdbAutomaticTx, rdbManualTx, rdbAutomaticRx, rdbManualRx})
    on(b, &QRadioButton::toggled, [this] { MarkModified(); });
  for (QLineEdit* e : {txtAutomaticTx, txtAutomaticRx})
    on(e, &QLineEdit::textChanged, [this] { MarkModified(); });
  for (QComboBox* c : {cboManualTx, cboManualRx})
    on(c, &QComboBox::currentTextChanged, [this] { MarkModified(); });
  // The observation is kept in a member so the window is refreshed for as long as it holds it.
  observer_ = config_.Observe(model::Section::Hardware, [this] { ShowSettings(); });
  ShowSettings();
  Loading = true;  // the initial colours are no edit
  // Colours the trigger area and sets the Ext or Trg label to match the loaded state.
  chkRxPin2UsedClick();
  Loading = false;
  // Registers for status and port callbacks; the destructor clears this so the boards no longer
  // hold the window.
  boards_.SetObserver(this);
}

TfrmHardware::~TfrmHardware() {
  boards_.SetObserver(nullptr);
}

// Counts an edit only when the user made it, not while the window fills itself.
void TfrmHardware::MarkModified() {
  if (!Loading) toolkit::SetModified();
}

// For any mode other than 1, the section is announced as changed, and that reaches ShowSettings
// through the observer. The result is always 0.
int TfrmHardware::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  model::HardwareIni(config_.hardware, ini, mode);
  if (mode != 1) config_.Changed(model::Section::Hardware);
  return 0;
}

void TfrmHardware::ShowSettings() {
  // Each widget writes itself back as it is set: a copy of the record is what is shown.
  const model::HardwareSettings h = config_.hardware;
  Loading = true;
  // A file may hold neither radio of a pair checked: show it as it is.
  for (QRadioButton* b : {rdbAutomaticTx, rdbManualTx, rdbAutomaticRx, rdbManualRx})
    b->setAutoExclusive(false);
  for (const auto& [box, value] : Boxes(*this)) box->setChecked(h.*value);
  txtAutomaticTx->setText(ToQ(h.txtAutomaticTx));
  txtAutomaticRx->setText(ToQ(h.txtAutomaticRx));
  cboManualTx->setCurrentText(ToQ(h.cboManualTx));
  cboManualRx->setCurrentText(ToQ(h.cboManualRx));
  // Exclusivity comes back only after every value is set, so that clicks again act on the radios
  // as pairs.
  for (QRadioButton* b : {rdbAutomaticTx, rdbManualTx, rdbAutomaticRx, rdbManualRx})
    b->setAutoExclusive(true);
  Loading = false;
}

// This is "Ext", or "Trg" while RxPin2 is used as a trigger.
std::string TfrmHardware::ExternalLabel() const {
  return FromQ(lblExt->text());
}

// ---- what the boards tell -------------------------------------------------------------------

void TfrmHardware::StatusChanged(boardlink::Board board) {
  // Test and Find stay disabled while that board is testing or searching, and the panels show the
  // board's latest messages.
  const bool tx = board == boardlink::Board::Tx;
  const boardlink::BoardStatus& status = boards_.Status(board);
  (tx ? butTestTx : butTestRx)->setEnabled(!status.testing);
  (tx ? butFindTx : butFindRx)->setEnabled(!status.searching);
  SetPanel(tx ? panTestTx : panTestRx, status.test);
  SetPanel(tx ? panFindTx : panFindRx, status.find);
}

void TfrmHardware::PortChoiceChanged(boardlink::Board board) {
  // The boards wrote the model; shown without counting as an edit of the window.
  const bool tx = board == boardlink::Board::Tx;
  const model::HardwareSettings& h = config_.hardware;
  // The earlier flag is restored rather than cleared, so a call made while the window is already
  // loading leaves it loading.
  const bool wasLoading = Loading;
  Loading = true;
  QLineEdit* edit = tx ? txtAutomaticTx : txtAutomaticRx;
  edit->setText(ToQ(tx ? h.txtAutomaticTx : h.txtAutomaticRx));
  // Drawn at once so the found port shows even before the event loop runs.
  edit->repaint();
  (tx ? cboManualTx : cboManualRx)->setCurrentText(ToQ(tx ? h.cboManualTx : h.cboManualRx));
  Loading = wasLoading;
}

void TfrmHardware::ReceiversChanged() {
  // Channels 1 to 4 take the receiver names the boards hold.
  for (int c = 1; c <= 4; ++c) ChannelLabel(c)->setText(ToQ(boards_.ReceiverName(c)));
}

void TfrmHardware::LetMessagesRun() {
  toolkit::ProcessMessages();
}

// channel must be 1 to 4: 1 gives lblChannel1 and 4 gives lblChannel4.
QLabel* TfrmHardware::ChannelLabel(int channel) const {
  QLabel* const labels[] = {lblChannel1, lblChannel2, lblChannel3, lblChannel4};
  return labels[channel - 1];
}

// ---- serial primitives ----------------------------------------------------------------------

PortHandle TfrmHardware::OpenComPort(int port, int baud, int rts, int dtr) {
  // The serial methods below pass their calls to boards_ or to boardlink and platform functions
  // unchanged.
  return boards_.OpenComPort(port, baud, rts, dtr);
}

void TfrmHardware::CloseComPort(PortHandle& handle) {
  boardlink::ClosePort(handle);
}

void TfrmHardware::FlushPort(PortHandle handle) {
  boardlink::FlushPort(handle);
}

void TfrmHardware::WriteByte(PortHandle handle, std::uint8_t b) {
  boardlink::WriteByte(handle, b);
}

void TfrmHardware::WriteFourBytes(PortHandle handle, std::uint8_t b0, std::uint8_t b1,
                                  std::uint8_t b2, std::uint8_t b3) {
  // The four bytes go out in one write, in the order b0 to b3.
  const std::uint8_t bytes[4] = {b0, b1, b2, b3};
  boardlink::WriteBytes(handle, bytes, 4);
}

void TfrmHardware::WriteBuffer(PortHandle handle, int count, const std::uint8_t* bytes) {
  // A zero or negative count writes nothing, so the size_t cast only ever sees a positive value.
  if (count > 0) boardlink::WriteBytes(handle, bytes, static_cast<std::size_t>(count));
}

int TfrmHardware::ReadByte(PortHandle handle) {
  return boardlink::ReadByte(handle);
}

int TfrmHardware::ReadByteTimeout(PortHandle handle) {
  return platform::ReadByteTimeout(handle);
}

void TfrmHardware::PulseRts(PortHandle handle) {
  boardlink::PulseRts(handle);
}

bool TfrmHardware::SetBaudRate(PortHandle handle, int baud) {
  return boardlink::SetBaudRate(handle, baud);
}

void TfrmHardware::DrainInput(PortHandle handle) {
  platform::DrainInput(handle);
}

void TfrmHardware::ScanComPorts() {
  boards_.ScanComPorts();
}

PortHandle TfrmHardware::OpenBoxPort(int port) {
  return boards_.OpenBoxPort(port);
}

// ---- identification and connection ---------------------------------------------------------

namespace {
// 1 selects Tx and any other number selects Rx; 2, and also 0, give Rx.
boardlink::Board BoardOf(int board) {
  return board == 1 ? boardlink::Board::Tx : boardlink::Board::Rx;
}
}  // namespace

void TfrmHardware::TestPort(int board) {
  boards_.TestPort(BoardOf(board));
}

void TfrmHardware::FindPort(int board) {
  boards_.FindPort(BoardOf(board));
}

bool TfrmHardware::ConnectTx() {
  return boards_.ConnectTx();
}

bool TfrmHardware::ConnectRx() {
  return boards_.ConnectRx();
}

void TfrmHardware::CloseTx() {
  boards_.CloseTx();
}

void TfrmHardware::CloseRx() {
  boards_.CloseRx();
}

// The port is closed after the test, so the button does not leave the board connected.
void TfrmHardware::butTestTxClick() {
  boards_.TestPort(boardlink::Board::Tx);
  boards_.CloseTx();
}

void TfrmHardware::butTestRxClick() {
  boards_.TestPort(boardlink::Board::Rx);
  boards_.CloseRx();
}

// Likewise, the search ends by closing the Tx port.
void TfrmHardware::butFindTxClick() {
  boards_.FindPort(boardlink::Board::Tx);
  boards_.CloseTx();
}

void TfrmHardware::butFindRxClick() {
  boards_.FindPort(boardlink::Board::Rx);
  boards_.CloseRx();
}

// Closes both boards whenever the window closes, however it was closed.
void TfrmHardware::FormClose() {
  boards_.CloseTx();
  boards_.CloseRx();
}

// Both ports are closed before the base class handles the close.
void TfrmHardware::closeEvent(QCloseEvent* event) {
  FormClose();
  TForm::closeEvent(event);
}

// ---- receivers and the output pin ----------------------------------------------------------

int TfrmHardware::ReadChannelLevel(int channel) {
  return boards_.ReadChannelLevel(channel);
}

int TfrmHardware::ClassifyReceiverLevel(int reading) {
  return boardlink::ClassifyReceiverLevel(reading);
}

void TfrmHardware::GetReceiversList() {
  boards_.GetReceiversList();
}

void TfrmHardware::SetOutputPin(int level) {
  boards_.Tx().SetOutputPin(level);
}

// Asks the boards for the receiver types; the names come back through ReceiversChanged.
void TfrmHardware::butGetTypesClick() {
  boards_.GetTypes();
}

// Switches the channel 1 header between Ext and Trg, and paints the trigger area green when RxPin2
// is used and beige when it is not.
void TfrmHardware::chkRxPin2UsedClick() {
  const bool on = chkRxPin2Used->isChecked();
  lblExt->setText(on ? QStringLiteral("Trg") : QStringLiteral("Ext"));
  // The callback is optional and is called only when set, so other windows can follow the label's
  // new text.
  if (OnExternalLabelChange) OnExternalLabelChange();
  const QColor colour = on ? QColor(0x80, 0xFF, 0x80) : QColor(0xE2, 0xE2, 0xC5);
  for (QWidget* w :
       std::initializer_list<QWidget*>{shaTrigger, chkRxPin2Used, chkTriggerChan1, chkTriggerChan2,
                                       chkTriggerChan3, lblTriggerComment}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
  }
  // In the constructor, Loading is true here, so the initial call is not counted as an edit.
  MarkModified();
}
