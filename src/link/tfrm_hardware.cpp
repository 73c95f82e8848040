#include "link/tfrm_hardware.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <thread>

#include "app/tfrm_log.h"
#include "platform/serial_port.h"
#include "toolkit/byte_string.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

TfrmHardware* frmHardware = nullptr;

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

constexpr int kTxId = 105;
constexpr int kRxId = 150;

void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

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

std::string Version(int major, int minor, int build) {
  return "OK v" + toolkit::IntToText(major) + "." + toolkit::IntToText(minor) + "." +
         toolkit::IntToText(build);
}

}  // namespace

int PortNumberOfText(const std::string& text) {
  if (text.size() < 4) return 1;
  const std::string digits = text.substr(3, 2);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 1;
  const int n = std::stoi(digits);
  return n >= 1 && n <= 127 ? n : 1;
}

TfrmHardware::TfrmHardware() : TForm("frmHardware", "Hardware") {
  setWindowFlags(Qt::Tool);
  auto* top = new QHBoxLayout(this);
  auto board = [this, top](const char* title, QRadioButton*& automatic, QRadioButton*& manual,
                           QLineEdit*& autoEdit, QComboBox*& combo, QPushButton*& test,
                           QPushButton*& find, QLabel*& testPanel, QLabel*& findPanel,
                           const char* suffix) {
    auto* group = new QGroupBox(QString::fromLatin1(title), this);
    auto* g = new QGridLayout(group);
    const std::string s = suffix;
    automatic =
        Named(new QRadioButton(QStringLiteral("Automatic"), group), ("rdbAutomatic" + s).c_str());
    manual = Named(new QRadioButton(QStringLiteral("Manual"), group), ("rdbManual" + s).c_str());
    autoEdit = Named(new QLineEdit(group), ("txtAutomatic" + s).c_str());
    autoEdit->setReadOnly(true);
    combo = Named(new QComboBox(group), ("cboManual" + s).c_str());
    combo->setEditable(true);
    for (int n = 1; n <= 127; ++n) combo->addItem(QStringLiteral("COM%1").arg(n));
    test = Named(new QPushButton(QStringLiteral("Test"), group), ("butTest" + s).c_str());
    find = Named(new QPushButton(QStringLiteral("Find"), group), ("butFind" + s).c_str());
    testPanel = Panel(group, ("panTest" + s).c_str());
    findPanel = Panel(group, ("panFind" + s).c_str());
    g->addWidget(automatic, 0, 0);
    g->addWidget(autoEdit, 0, 1);
    g->addWidget(find, 0, 2);
    g->addWidget(findPanel, 0, 3);
    g->addWidget(manual, 1, 0);
    g->addWidget(combo, 1, 1);
    g->addWidget(test, 1, 2);
    g->addWidget(testPanel, 1, 3);
    automatic->setChecked(true);
    top->addWidget(group);
  };
  board("Tx board", rdbAutomaticTx, rdbManualTx, txtAutomaticTx, cboManualTx, butTestTx, butFindTx,
        panTestTx, panFindTx, "Tx");
  board("Rx board", rdbAutomaticRx, rdbManualRx, txtAutomaticRx, cboManualRx, butTestRx, butFindRx,
        panTestRx, panFindRx, "Rx");
  QObject::connect(butTestTx, &QPushButton::clicked, this, [this] { butTestTxClick(); });
  QObject::connect(butTestRx, &QPushButton::clicked, this, [this] { butTestRxClick(); });
  QObject::connect(butFindTx, &QPushButton::clicked, this, [this] { butFindTxClick(); });
  QObject::connect(butFindRx, &QPushButton::clicked, this, [this] { butFindRxClick(); });
  // Enter in the manual combo tests that port.
  QObject::connect(cboManualTx->lineEdit(), &QLineEdit::returnPressed, this,
                   [this] { butTestTxClick(); });
  QObject::connect(cboManualRx->lineEdit(), &QLineEdit::returnPressed, this,
                   [this] { butTestRxClick(); });
}

TfrmHardware::~TfrmHardware() {
  CloseComPort(TxHandle);
  CloseComPort(RxHandle);
}

int TfrmHardware::ConfigurationIni(toolkit::IniFile*, int) {
  return 0;
}

// ---- serial primitives ----------------------------------------------------------------------

PortHandle TfrmHardware::OpenComPort(int port, int baud, int rts, int dtr) {
  PortHandle h = platform::SerialPort::Open(port, baud, rts, dtr);
  if (h) LastPort = port;
  return h;
}

void TfrmHardware::CloseComPort(PortHandle& handle) {
  if (!handle) return;
  FlushPort(handle);
  handle->SetDtr(false);
  handle->SetRts(false);
  delete handle;
  handle = nullptr;
}

void TfrmHardware::FlushPort(PortHandle handle) {
  if (handle) handle->PurgeOutput();
}

void TfrmHardware::WriteByte(PortHandle handle, std::uint8_t b) {
  WriteBuffer(handle, 1, &b);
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
  for (int i = 0; i < 50; ++i) {
    const int b = ReadByte(handle);
    if (b >= 0) return b;
    Sleep(2);
  }
  return -1;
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
  if (!handle) return;
  std::uint8_t buffer[256];
  while (handle->Read(buffer, sizeof buffer) > 0) {
  }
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
  PortHandle h = OpenComPort(port, 115200, 0, 0);
  if (!h) return nullptr;
  Sleep(50);
  FlushPort(h);
  h->SetDtr(true);
  h->SetRts(true);
  Sleep(50);
  return h;
}

// ---- board commands -------------------------------------------------------------------------

std::uint8_t TfrmHardware::FramedCheckByte(std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                                           std::uint8_t p3, std::uint8_t p4) {
  const unsigned sum = 0xF5u + command + p1 + p2 + p3 + p4;
  return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

int TfrmHardware::FramedCommand(PortHandle handle, std::uint8_t command, std::uint8_t p1,
                                std::uint8_t p2, std::uint8_t p3, std::uint8_t p4) {
  WriteByte(handle, 0xF5);
  WriteByte(handle, command);
  Sleep(10);
  for (std::uint8_t p : {p1, p2, p3, p4}) WriteByte(handle, p);
  WriteByte(handle, FramedCheckByte(command, p1, p2, p3, p4));
  return ReadByteTimeout(handle);
}

void TfrmHardware::WriteRegister(PortHandle handle, int reg, int value) {
  WriteFourBytes(handle, 0x0C, 0x80, static_cast<std::uint8_t>(reg),
                 static_cast<std::uint8_t>(value));
  ReadByteTimeout(handle);
  ReadByteTimeout(handle);
}

int TfrmHardware::ReadRegister(PortHandle handle, int reg) {
  WriteFourBytes(handle, 0x0C, 0x00, static_cast<std::uint8_t>(reg), 0x00);
  ReadByteTimeout(handle);
  return ReadByteTimeout(handle);
}

// ---- identification -------------------------------------------------------------------------

void TfrmHardware::TestPort(int board) {
  const bool tx = board == 1;
  QPushButton* button = tx ? butTestTx : butTestRx;
  QLabel* panel = tx ? panTestTx : panTestRx;
  QComboBox* combo = tx ? cboManualTx : cboManualRx;
  PortHandle& handle = tx ? TxHandle : RxHandle;
  const int id = tx ? kTxId : kRxId;

  LogAdd(tx ? "----- Test Tx COM port -----" : "----- Test Rx COM port -----");
  button->setEnabled(false);
  SetPanel(panel, "-");
  const int n = PortNumberOfText(FromQ(combo->currentText()));
  ScanComPorts();
  LogAdd("Available COM ports : " + PortListText);
  combo->setCurrentText(ToQ("COM" + toolkit::IntToText(n)));
  LogAdd("Try " + FromQ(combo->currentText()));
  // A port a previous test left open is closed before it is replaced.
  CloseComPort(handle);

  PortHandle h = nullptr;
  if (!PortAvailable[static_cast<std::size_t>(n)]) {
    SetPanel(panel, "Port not available");
    LogAdd("Port not available");
  } else if (!(h = OpenBoxPort(n))) {
    SetPanel(panel, "Port busy");
    LogAdd("Port busy");
  } else {
    // The first failing step ends the test: no "OK v" with numbers of another board.
    struct Outcome {
      const char* text;
      bool onPanel;
    };
    const Outcome outcome = [&]() -> Outcome {
      const int reply = FramedCommand(h, 0xB8, 0x00, 0x01, 0x00, 0x00);
      if (reply < 0) return {"Error 4", false};
      if (reply != id) return {"Bad ID", false};
      const int major = FramedCommand(h, 0xB2, 0, 0, 0, 0);
      if (major < 0) return {"No response", true};
      FirmwareMajor = major;
      WriteByte(h, 0x07);
      WriteByte(h, 0x00);
      if (ReadByteTimeout(h) != 0xF8) return {"Error A1", true};
      int b = ReadByteTimeout(h);
      if (b < 0) return {"Error A2", true};
      FirmwareMinor = b;
      b = ReadByteTimeout(h);
      if (b < 0) return {"Error A3", true};
      FirmwareBuild = b;
      return {nullptr, true};
    }();
    if (outcome.text) {
      if (outcome.onPanel) SetPanel(panel, outcome.text);
      LogAdd(std::string("  ") + outcome.text);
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
  const int id = tx ? kTxId : kRxId;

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
    LogAdd("Try " + FromQ(edit->text()));
    toolkit::ProcessMessages();

    // One identification; the first failing step gives the result line.
    const std::string result = [&]() -> std::string {
      if (!PortAvailable[static_cast<std::size_t>(n)]) return "  Not available";
      if (!(h = OpenBoxPort(n))) return "  Busy";
      const int major = FramedCommand(h, 0xB2, 0, 0, 0, 0);
      if (major < 0) return "  No response";
      FirmwareMajor = major;
      const int reply = FramedCommand(h, 0xB8, 0x00, 0x01, 0x00, 0x00);
      if (reply < 0) return "  Error 4";
      if (reply != id) return "  Bad ID";
      WriteByte(h, 0x07);
      WriteByte(h, 0x00);
      if (ReadByteTimeout(h) != 0xF8) return "  Error 2";
      int b = ReadByteTimeout(h);
      if (b < 0) return "  Error 3";
      FirmwareMinor = b;
      b = ReadByteTimeout(h);
      if (b < 0) return "  Error 3";
      FirmwareBuild = b;
      return {};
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
    // Reprogramming the board comes with the firmware tools; until then an old firmware
    // cannot be used.
    LogAdd(std::string(tx ? "Tx" : "Rx") + " board firmware v" + toolkit::IntToText(FirmwareMajor) +
           "." + toolkit::IntToText(FirmwareMinor) + "." + toolkit::IntToText(FirmwareBuild) +
           " is older than v4.1.1");
    connected = false;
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
