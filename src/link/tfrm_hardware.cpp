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
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "boardlink/board_link.h"
#include "boardlink/receiver_types.h"
#include "model/configuration.h"
#include "platform/serial_port.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/core/program_args.h"
#include "toolkit/named.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using toolkit::Named;

QLabel* Panel(QWidget* parent, const char* name) {
  auto* l = Named(new QLabel(QStringLiteral("-"), parent), name);
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumWidth(110);
  return l;
}

void SetPanel(QLabel* panel, const std::string& text) {
  panel->setText(ToQ(text));
  panel->repaint();
}

std::string PanelText(const QLabel* panel) {
  return FromQ(panel->text());
}

// What the log adds to a port's failed result: the COM number, its device and why.
std::string PortWhy(int n, const std::string& reason) {
  return " - " + platform::ComPortName(n) + ": " + reason;
}

std::string NotAvailableWhy(int n) {
  return " - " + platform::OpenFailureText(n, platform::ComDevice(n), ENOENT);
}

// A board that does not answer: what the port itself reports when it failed, else silence.
std::string Silence(platform::SerialPort* port) {
  const std::string failure = port ? port->Failure() : std::string();
  return failure.empty() ? "no reply" : failure;
}

std::string IdentifyWhy(int n, const boardlink::BoardIdentity& identity, int boardId,
                        platform::SerialPort* port) {
  using boardlink::IdentifyFault;
  switch (identity.fault) {
    case IdentifyFault::WrongId:
      return PortWhy(n, "it answered ID " + toolkit::IntToText(identity.id) + " instead of " +
                            toolkit::IntToText(boardId));
    case IdentifyFault::NoVersionMark:
      return PortWhy(n, "its version reply does not begin with F8");
    case IdentifyFault::NoMinor:
    case IdentifyFault::NoBuild:
      return PortWhy(n, "its version reply stops short");
    default:
      return PortWhy(n, Silence(port));
  }
}

std::string Version(int major, int minor, int build) {
  return "OK v" + toolkit::IntToText(major) + "." + toolkit::IntToText(minor) + "." +
         toolkit::IntToText(build);
}

// The check boxes and radio buttons of the window and the values of the record they show.
using BoxValue = std::pair<QAbstractButton*, bool model::HardwareSettings::*>;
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

int PortNumberOfText(const std::string& text) {
  if (text.size() < 4) return 1;
  const std::string digits = text.substr(3, 2);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 1;
  const int n = std::stoi(digits);
  return n >= 1 && n <= 127 ? n : 1;
}

TfrmHardware::TfrmHardware(model::Configuration& config)
    : TForm("frmHardware", "Hardware"), config_(config) {
  setWindowFlags(Qt::Tool);
  Position = toolkit::TPosition::poMainFormCenter;
  auto* top = new QVBoxLayout(this);
  auto* boards = new QHBoxLayout;
  auto board = [this, boards](const char* title, QCheckBox*& on, QRadioButton*& automatic,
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
    autoEdit->setReadOnly(true);
    combo = Named(new QComboBox(group), ("cboManual" + s).c_str());
    combo->setEditable(true);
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
    on->setChecked(true);
    automatic->setChecked(true);
    boards->addWidget(group);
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
  chkSimulation->hide();
  rx->addWidget(chkAcqFilter, 3, 0, 1, 4);
  rx->addWidget(chkSimulation, 4, 0);
  cboManualTx->setCurrentText(QStringLiteral("COM3"));
  cboManualRx->setCurrentText(QStringLiteral("COM4"));
  top->addLayout(boards);

  auto* receivers = new QGroupBox(QStringLiteral("Receivers"), this);
  auto* r = new QGridLayout(receivers);
  lblExt = Named(new QLabel(QStringLiteral("Ext"), receivers), "lblExt");
  r->addWidget(lblExt, 0, 0);
  r->addWidget(new QLabel(QStringLiteral("Antenna 1"), receivers), 0, 1);
  r->addWidget(new QLabel(QStringLiteral("Antenna2"), receivers), 0, 2);
  r->addWidget(new QLabel(QStringLiteral("Antenna3"), receivers), 0, 3);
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
  SetCancelButton(butOk);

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
  on(butOk, &QPushButton::clicked, [this] {
    SetModalResult(toolkit::mrOk);
    close();
  });
  // Every edit, the user's or the window's own (a port found), goes to the model.
  model::HardwareSettings& h = config_.hardware;
  for (const auto& [box, value] : Boxes(*this))
    on(box, &QAbstractButton::toggled, [&h, value](bool checked) { h.*value = checked; });
  for (const auto& [edit, value] :
       {std::pair{txtAutomaticTx, &h.txtAutomaticTx}, std::pair{txtAutomaticRx, &h.txtAutomaticRx}})
    on(edit, &QLineEdit::textChanged, [value](const QString& t) { *value = FromQ(t); });
  for (const auto& [combo, value] :
       {std::pair{cboManualTx, &h.cboManualTx}, std::pair{cboManualRx, &h.cboManualRx}})
    on(combo, &QComboBox::currentTextChanged, [value](const QString& t) { *value = FromQ(t); });
  on(chkRxPin2Used, &QCheckBox::toggled, [this] { chkRxPin2UsedClick(); });
  for (QCheckBox* c : {chkTx, chkRx, chkSimulation, chkAcqFilter, chkTriggerChan1, chkTriggerChan2,
                       chkTriggerChan3})
    on(c, &QCheckBox::toggled, [this] { MarkModified(); });
  for (QRadioButton* b : {rdbAutomaticTx, rdbManualTx, rdbAutomaticRx, rdbManualRx})
    on(b, &QRadioButton::toggled, [this] { MarkModified(); });
  for (QLineEdit* e : {txtAutomaticTx, txtAutomaticRx})
    on(e, &QLineEdit::textChanged, [this] { MarkModified(); });
  for (QComboBox* c : {cboManualTx, cboManualRx})
    on(c, &QComboBox::currentTextChanged, [this] { MarkModified(); });
  observer_ = config_.Observe(model::Section::Hardware, [this] { ShowSettings(); });
  ShowSettings();
  Loading = true;  // the initial colours are no edit
  chkRxPin2UsedClick();
  Loading = false;
}

TfrmHardware::~TfrmHardware() {
  CloseComPort(TxHandle);
  CloseComPort(RxHandle);
}

void TfrmHardware::MarkModified() {
  if (!Loading) toolkit::SetModified();
}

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
  for (QRadioButton* b : {rdbAutomaticTx, rdbManualTx, rdbAutomaticRx, rdbManualRx})
    b->setAutoExclusive(true);
  Loading = false;
}

std::string TfrmHardware::ReceiverName(int channel) const {
  return FromQ(ChannelLabel(channel)->text());
}

std::string TfrmHardware::ExternalLabel() const {
  return FromQ(lblExt->text());
}

// ---- serial primitives ----------------------------------------------------------------------

PortHandle TfrmHardware::OpenComPort(int port, int baud, int rts, int dtr) {
  PortHandle h = platform::SerialPort::Open(port, baud, rts, dtr);
  if (h) LastPort = port;
  return h;
}

void TfrmHardware::CloseComPort(PortHandle& handle) {
  boardlink::ClosePort(handle);
}

void TfrmHardware::FlushPort(PortHandle handle) {
  if (handle) handle->PurgeOutput();
}

void TfrmHardware::WriteByte(PortHandle handle, std::uint8_t b) {
  boardlink::WriteByte(handle, b);
}

void TfrmHardware::WriteFourBytes(PortHandle handle, std::uint8_t b0, std::uint8_t b1,
                                  std::uint8_t b2, std::uint8_t b3) {
  const std::uint8_t bytes[4] = {b0, b1, b2, b3};
  WriteBuffer(handle, 4, bytes);
}

void TfrmHardware::WriteBuffer(PortHandle handle, int count, const std::uint8_t* bytes) {
  if (handle && count > 0) handle->Write(bytes, static_cast<std::size_t>(count));
}

int TfrmHardware::ReadByte(PortHandle handle) {
  return handle ? handle->ReadByte() : -1;
}

int TfrmHardware::ReadByteTimeout(PortHandle handle) {
  return platform::ReadByteTimeout(handle);
}

void TfrmHardware::PulseRts(PortHandle handle) {
  if (!handle) return;
  handle->SetRts(false);
  Sleep(10);
  handle->SetRts(true);
}

bool TfrmHardware::SetBaudRate(PortHandle handle, int baud) {
  return !handle || !handle->SetBaud(baud);
}

void TfrmHardware::DrainInput(PortHandle handle) {
  platform::DrainInput(handle);
}

void TfrmHardware::ScanComPorts() {
  PortAvailable.fill(false);
  PortListText.clear();
  for (const platform::ComPort& p : platform::ListComPorts()) {
    PortAvailable[static_cast<std::size_t>(p.number)] = true;
    if (!PortListText.empty()) PortListText += ", ";
    PortListText += "COM" + toolkit::IntToText(p.number);
  }
}

PortHandle TfrmHardware::OpenBoxPort(int port) {
  PortHandle h = boardlink::OpenBoxPort(port);
  if (h) LastPort = port;
  return h;
}

// ---- board commands -------------------------------------------------------------------------

std::uint8_t TfrmHardware::FramedCheckByte(std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                                           std::uint8_t p3, std::uint8_t p4) {
  return boardlink::FramedCheckByte(command, p1, p2, p3, p4);
}

int TfrmHardware::FramedCommand(PortHandle handle, std::uint8_t command, std::uint8_t p1,
                                std::uint8_t p2, std::uint8_t p3, std::uint8_t p4) {
  return boardlink::FramedCommand(handle, command, p1, p2, p3, p4);
}

void TfrmHardware::WriteRegister(PortHandle handle, int reg, int value) {
  boardlink::WriteRegister(handle, reg, value);
}

int TfrmHardware::ReadRegister(PortHandle handle, int reg) {
  return boardlink::ReadRegister(handle, reg);
}

// ---- identification -------------------------------------------------------------------------

void TfrmHardware::TestPort(int board) {
  const bool tx = board == 1;
  QPushButton* button = tx ? butTestTx : butTestRx;
  QLabel* panel = tx ? panTestTx : panTestRx;
  QComboBox* combo = tx ? cboManualTx : cboManualRx;
  PortHandle& handle = tx ? TxHandle : RxHandle;
  const int id = tx ? boardlink::kTxBoardId : boardlink::kRxBoardId;

  LogAdd(tx ? "----- Test Tx COM port -----" : "----- Test Rx COM port -----");
  button->setEnabled(false);
  SetPanel(panel, "-");
  const int n = PortNumberOfText(FromQ(combo->currentText()));
  ScanComPorts();
  LogAdd("Available COM ports : " + PortListText);
  combo->setCurrentText(ToQ("COM" + toolkit::IntToText(n)));
  LogAdd("Try " + platform::ComPortName(n));
  // A port a previous test left open is closed before it is replaced.
  CloseComPort(handle);

  PortHandle h = nullptr;
  if (!PortAvailable[static_cast<std::size_t>(n)]) {
    SetPanel(panel, "Port not available");
    LogAdd("Port not available" + NotAvailableWhy(n));
  } else if (!(h = OpenBoxPort(n))) {
    SetPanel(panel, "Port busy");
    LogAdd("Port busy - " + platform::LastOpenFailure());
  } else {
    // The first failing step ends the test: no "OK v" with numbers of another board.
    struct Outcome {
      const char* text;
      bool onPanel;
    };
    const boardlink::BoardIdentity identity =
        boardlink::IdentifyBoard(h, id, boardlink::IdentifyOrder::IdFirst);
    KeepFirmwareNumbers(identity);
    const Outcome outcome = [&]() -> Outcome {
      switch (identity.fault) {
        case boardlink::IdentifyFault::NoId:
          return {"Error 4", false};
        case boardlink::IdentifyFault::WrongId:
          return {"Bad ID", false};
        case boardlink::IdentifyFault::NoMajor:
          return {"No response", true};
        case boardlink::IdentifyFault::NoVersionMark:
          return {"Error A1", true};
        case boardlink::IdentifyFault::NoMinor:
          return {"Error A2", true};
        case boardlink::IdentifyFault::NoBuild:
          return {"Error A3", true};
        case boardlink::IdentifyFault::None:
          break;
      }
      return {nullptr, true};
    }();
    if (outcome.text) {
      if (outcome.onPanel) SetPanel(panel, outcome.text);
      LogAdd(std::string("  ") + outcome.text + IdentifyWhy(n, identity, id, h));
    } else {
      const std::string ok = Version(FirmwareMajor, FirmwareMinor, FirmwareBuild);
      SetPanel(panel, ok);
      LogAdd("  " + ok);
    }
  }
  button->setEnabled(true);
  handle = h;
}

void TfrmHardware::FindPort(int board) {
  const bool tx = board == 1;
  QPushButton* button = tx ? butFindTx : butFindRx;
  QLabel* panel = tx ? panFindTx : panFindRx;
  QLineEdit* edit = tx ? txtAutomaticTx : txtAutomaticRx;
  PortHandle& handle = tx ? TxHandle : RxHandle;
  const int id = tx ? boardlink::kTxBoardId : boardlink::kRxBoardId;

  LogAdd(tx ? "----- Find Tx COM port -----" : "----- Find Rx COM port -----");
  button->setEnabled(false);
  SetPanel(panel, "-");
  const std::string remembered = FromQ(edit->text());
  int n = PortNumberOfText(remembered.empty() ? "1" : remembered);
  ScanComPorts();
  LogAdd("Available COM ports : " + PortListText);
  CloseComPort(handle);

  PortHandle h = nullptr;
  for (;;) {
    edit->setText(ToQ("COM" + toolkit::IntToText(n)));
    edit->repaint();
    LogAdd("Try " + platform::ComPortName(n));
    toolkit::ProcessMessages();

    // One identification; the first failing step gives the result line.
    const std::string result = [&]() -> std::string {
      if (!PortAvailable[static_cast<std::size_t>(n)])
        return "  Not available" + NotAvailableWhy(n);
      if (!(h = OpenBoxPort(n))) return "  Busy - " + platform::LastOpenFailure();
      const boardlink::BoardIdentity identity =
          boardlink::IdentifyBoard(h, id, boardlink::IdentifyOrder::VersionFirst);
      KeepFirmwareNumbers(identity);
      const char* text = nullptr;
      switch (identity.fault) {
        case boardlink::IdentifyFault::NoMajor:
          text = "  No response";
          break;
        case boardlink::IdentifyFault::NoId:
          text = "  Error 4";
          break;
        case boardlink::IdentifyFault::WrongId:
          text = "  Bad ID";
          break;
        case boardlink::IdentifyFault::NoVersionMark:
          text = "  Error 2";
          break;
        case boardlink::IdentifyFault::NoMinor:
        case boardlink::IdentifyFault::NoBuild:
          text = "  Error 3";
          break;
        case boardlink::IdentifyFault::None:
          return {};
      }
      return text + IdentifyWhy(n, identity, id, h);
    }();
    if (result.empty()) {
      SetPanel(panel, Version(FirmwareMajor, FirmwareMinor, FirmwareBuild));
      LogAdd("  Found : " + PanelText(panel));
      break;
    }
    LogAdd(result);
    CloseComPort(h);
    PortAvailable[static_cast<std::size_t>(n)] = false;
    n = 0;
    for (int m = 1; m <= 127 && n == 0; ++m)
      if (PortAvailable[static_cast<std::size_t>(m)]) n = m;
    if (n == 0) {
      SetPanel(panel, "not found");
      edit->clear();
      break;
    }
  }
  button->setEnabled(true);
  handle = h;
}

void TfrmHardware::KeepFirmwareNumbers(const boardlink::BoardIdentity& identity) {
  // Each number as soon as its byte came: a failed identification can leave a mix.
  if (identity.major >= 0) FirmwareMajor = identity.major;
  if (identity.minor >= 0) FirmwareMinor = identity.minor;
  if (identity.build >= 0) FirmwareBuild = identity.build;
}

bool TfrmHardware::Connect(int board) {
  const bool tx = board == 1;
  QRadioButton* automatic = tx ? rdbAutomaticTx : rdbAutomaticRx;
  QRadioButton* manual = tx ? rdbManualTx : rdbManualRx;
  auto identify = [&] {
    if (automatic->isChecked()) {
      FindPort(board);
      return PanelText(tx ? panFindTx : panFindRx).rfind("OK", 0) == 0;
    }
    if (manual->isChecked()) {
      TestPort(board);
      return PanelText(tx ? panTestTx : panTestRx).rfind("OK", 0) == 0;
    }
    LogAdd(tx ? "Tx board : neither automatic nor manual port mode is selected"
              : "Rx board : neither automatic nor manual port mode is selected");
    return false;
  };
  bool connected = identify();
  if (connected && FirmwareMajor * 100 + FirmwareMinor * 10 + FirmwareBuild < 411) {
    tx ? CloseTx() : CloseRx();
    // The prompt programs the board on LastPort, the port just closed. After a programming the
    // board is searched or tested again, its version no longer compared.
    if (OfferUpgrade && OfferUpgrade(board)) {
      connected = identify();
    } else {
      LogAdd(std::string(tx ? "Tx" : "Rx") + " board firmware v" +
             toolkit::IntToText(FirmwareMajor) + "." + toolkit::IntToText(FirmwareMinor) + "." +
             toolkit::IntToText(FirmwareBuild) + " is older than v4.1.1 and was not upgraded");
      connected = false;
    }
  }
  return connected;
}

bool TfrmHardware::ConnectTx() {
  return Connect(1);
}
bool TfrmHardware::ConnectRx() {
  return Connect(0);
}

void TfrmHardware::CloseTx() {
  FlushPort(TxHandle);
  CloseComPort(TxHandle);
}

void TfrmHardware::CloseRx() {
  FlushPort(RxHandle);
  CloseComPort(RxHandle);
}

void TfrmHardware::butTestTxClick() {
  TestPort(1);
  CloseComPort(TxHandle);
}

void TfrmHardware::butTestRxClick() {
  TestPort(0);
  CloseComPort(RxHandle);
}

void TfrmHardware::butFindTxClick() {
  FindPort(1);
  CloseComPort(TxHandle);
}

void TfrmHardware::butFindRxClick() {
  FindPort(0);
  CloseComPort(RxHandle);
}

void TfrmHardware::FormClose() {
  CloseTx();
  CloseRx();
}

void TfrmHardware::closeEvent(QCloseEvent* event) {
  FormClose();
  TForm::closeEvent(event);
}

// ---- receivers and the output pin ----------------------------------------------------------

QLabel* TfrmHardware::ChannelLabel(int channel) const {
  QLabel* const labels[] = {lblChannel1, lblChannel2, lblChannel3, lblChannel4};
  return labels[channel - 1];
}

int TfrmHardware::ReadChannelLevel(int channel) {
  const boardlink::ChannelLevel level = boardlink::ReadChannelLevel(TxHandle, channel);
  if (!level.Complete())
    LogAdd("Channel" + toolkit::IntToText(channel + 1) + " : no level reply from the Tx board");
  return level.Reading();
}

int TfrmHardware::ClassifyReceiverLevel(int reading) {
  return boardlink::ClassifyReceiverLevel(reading);
}

void TfrmHardware::GetReceiversList() {
  WriteRegister(RxHandle, 0x87, 0xFF);
  WriteRegister(RxHandle, 0x07, 0x07);
  WriteRegister(RxHandle, 0x87, 0xF8);
  LogAdd("----- Get Receivers list -----");
  auto name = [](int type) { return ToQ(boardlink::kReceiverTypeNames[type]); };
  for (int c = 0; c < 4; ++c)
    ChannelLabel(c + 1)->setText(name(ClassifyReceiverLevel(ReadChannelLevel(c))));

  const std::array<int, 4> types = toolkit::ReceiverTypeSwitch(toolkit::FirstArgument());
  for (int k = 0; k < 4; ++k)
    if (types[static_cast<std::size_t>(k)] >= 0)
      ChannelLabel(k + 1)->setText(name(types[static_cast<std::size_t>(k)]));
  const QString first = lblChannel1->text();
  LSEPresent = false;
  if (first == QStringLiteral("LSE Optical")) {
    LSEPresent = true;
    LSESensor = 'O';
  } else if (first == QStringLiteral("LSE Magnetic")) {
    LSEPresent = true;
    LSESensor = 'M';
  }
  EMCOutput = first == name(0) && CurrentLFMode && CurrentLFMode() == 4;
  if (EMCOutput) lblChannel1->setText(QStringLiteral("EMC Output"));
  for (int c = 1; c <= 4; ++c)
    LogAdd("Channel" + toolkit::IntToText(c) + "=" + FromQ(ChannelLabel(c)->text()));
}

void TfrmHardware::SetOutputPin(int level) {
  if (!TxHandle) return;
  // Drop what the board sent before, but never wait on a board that keeps sending.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int n = 0; n < 256 && std::chrono::steady_clock::now() < deadline; ++n)
    if (ReadByteTimeout(TxHandle) < 0) break;
  WriteRegister(TxHandle, 0x85, 0xFE);
  WriteRegister(TxHandle, 0x05, level == 1 ? 1 : 0);
}

void TfrmHardware::butGetTypesClick() {
  const bool rx = ConnectRx();
  const bool tx = ConnectTx();
  if (rx && tx) {
    GetReceiversList();
  } else {
    for (int c = 1; c <= 4; ++c) ChannelLabel(c)->setText(QStringLiteral("?"));
  }
  CloseTx();
  CloseRx();
}

void TfrmHardware::chkRxPin2UsedClick() {
  const bool on = chkRxPin2Used->isChecked();
  lblExt->setText(on ? QStringLiteral("Trg") : QStringLiteral("Ext"));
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
  MarkModified();
}
