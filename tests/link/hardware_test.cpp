// Serial ports, board identification and connection against the box simulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/tfrm_log.h"
#include "boxsim.h"
#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "link/tfrm_hardware.h"
#include "platform/serial_port.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

std::vector<std::uint8_t> Bytes(const boxsim::Board& board) {
  std::vector<std::uint8_t> out;
  for (const auto& r : board.Received()) out.push_back(r.value);
  return out;
}

TEST(BoardCommands, CheckBytesAndPortNumbers) {
  EXPECT_EQ(TfrmHardware::FramedCheckByte(0xB8, 0, 1, 0, 0), 0x51);
  EXPECT_EQ(TfrmHardware::FramedCheckByte(0xB2, 0, 0, 0, 0), 0x58);
  EXPECT_EQ(TfrmHardware::FramedCheckByte(0xB4, 0, 1, 0, 105), 0xEC);
  EXPECT_EQ(TfrmHardware::FramedCheckByte(0xB4, 0, 1, 0, 150), 0xBF);
  const std::pair<const char*, int> cases[] = {
      {"COM3", 3}, {"COM12", 12}, {"COM127", 12}, {"COM-5", 1},  {"COMxy", 1},
      {"COM", 1},  {"", 1},       {"COM0", 1},    {"COM99", 99}, {"COM1x", 1}};
  for (const auto& [text, n] : cases) EXPECT_EQ(PortNumberOfText(text), n) << text;
}

// What an open failure tells the user: the COM number, the device it maps to and the reason.
TEST(OpenFailureText, NamesTheDeviceAndTheReason) {
  unsetenv("TELLAVIX_PORTS");
  struct Case {
    int com;
    const char* device;
    int err;
    const char* text;
  };
  const Case cases[] = {
      {7, "/no/ttyUSB0", EACCES,
       "COM7 (/no/ttyUSB0): Permission denied \x97 is the user in the group dialout?"},
      {2, "/no/COM2", EWOULDBLOCK, "COM2 (/no/COM2): in use by another program"},
      {5, "/no/COM5", ENOTTY, "COM5 (/no/COM5): Inappropriate ioctl for device"},
      // No device: the node the default map would use, or none past COM96.
      {34, "", ENOENT, "COM34 (/dev/ttyUSB1): No such file or directory"},
      {99, "", ENOENT, "COM99: no device (the COM map has COM1 to COM96)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::OpenFailureText(c.com, c.device, c.err), c.text) << c.com;
  // The name of a COM number in the log: its device, or the node it would be.
  EXPECT_EQ(platform::ComPortName(99), "COM99");
  if (!std::filesystem::exists("/dev/ttyUSB1")) {
    EXPECT_EQ(platform::ComPortName(34), "COM34 (/dev/ttyUSB1)");
  }
  setenv("TELLAVIX_PORTS", "/no/ports", 1);
  EXPECT_EQ(platform::OpenFailureText(99, "", ENOENT),
            "COM99 (/no/ports/COM99): No such file or directory");
  EXPECT_EQ(platform::ComPortName(99), "COM99 (/no/ports/COM99)");
  unsetenv("TELLAVIX_PORTS");
}

// The port folder's entries that are COM ports: named COMn as Windows writes n (1 to 127, no
// leading zero), leading to something.
TEST(ComMap, FolderEntriesNamedAsAPortAndLeadingSomewhere) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("com-map-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "node") << "";
  for (const char* name : {"COM1", "COM07", "COM128", "COM0", "COMx", "COM5x", "COM127"})
    fs::create_symlink(folder / "node", folder / name);
  fs::create_symlink(folder / "gone", folder / "COM9");
  std::ofstream(folder / "COM12") << "";
  setenv("TELLAVIX_PORTS", folder.c_str(), 1);
  std::vector<std::string> ports;
  for (const platform::ComPort& p : platform::ListComPorts())
    ports.push_back(std::to_string(p.number) + " " + fs::path(p.device).filename().string());
  EXPECT_EQ(ports, (std::vector<std::string>{"1 COM1", "12 COM12", "127 COM127"}));
  EXPECT_EQ(platform::ComDevice(7), "");
  unsetenv("TELLAVIX_PORTS");
  fs::remove_all(folder);
}

class HardwareTest : public ProgramTest {
 protected:
  void Start(const boxsim::Options& options) {
    box_ = std::make_unique<boxsim::Box>(options);
    setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
    AwaitSimulatedReplies(box_.get());
    StartProgram("");
    LogClear();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    StopAwaitingSimulatedReplies();
    box_.reset();
    unsetenv("TELLAVIX_PORTS");
  }
  std::unique_ptr<boxsim::Box> box_;
};

TEST_F(HardwareTest, SearchTriesEveryPortUpwardsUntilTheBoard) {
  boxsim::Options o;
  o.txCom = 3;
  o.rxCom = 9;
  o.deadComs = {1, 2};
  Start(o);
  box_->Tx().SetVersion(4, 1, 1);
  frmHardware->FindPort(1);
  const std::string folder = box_->PortFolder();
  EXPECT_EQ(
      LogLines(),
      (std::vector<std::string>{
          "----- Find Tx COM port -----", "Available COM ports : COM1, COM2, COM3, COM9",
          "Try COM1 (" + folder + "/COM1)", "  No response - COM1 (" + folder + "/COM1): no reply",
          "Try COM2 (" + folder + "/COM2)", "  No response - COM2 (" + folder + "/COM2): no reply",
          "Try COM3 (" + folder + "/COM3)", "  Found : OK v4.1.1"}));
  EXPECT_EQ(FromQ(frmHardware->panFindTx->text()), "OK v4.1.1");
  EXPECT_EQ(FromQ(frmHardware->txtAutomaticTx->text()), "COM3");
  ASSERT_NE(frmHardware->TxHandle, nullptr);
  EXPECT_EQ(frmHardware->LastPort, 3);

  // The remembered port is tried first: one identification only.
  frmHardware->CloseTx();
  box_->Tx().ClearReceived();
  LogClear();
  frmHardware->FindPort(1);
  EXPECT_EQ(LogLines().size(), 4u);
  EXPECT_EQ(LogLines()[2], "Try COM3 (" + folder + "/COM3)");
  const std::vector<std::uint8_t> identification = {0xF5, 0xB2, 0, 0, 0, 0,    0x58, 0xF5,
                                                    0xB8, 0,    1, 0, 0, 0x51, 0x07, 0x00};
  EXPECT_EQ(Bytes(box_->Tx()), identification);
  frmHardware->butFindRxClick();
  EXPECT_EQ(FromQ(frmHardware->txtAutomaticRx->text()), "COM9");
  EXPECT_EQ(frmHardware->RxHandle, nullptr);  // the Find button closes at once
}

TEST_F(HardwareTest, SearchWithoutAnyPort) {
  Start({});
  const std::string empty = home_ + "/noports";
  std::filesystem::create_directory(empty);
  setenv("TELLAVIX_PORTS", empty.c_str(), 1);
  frmHardware->txtAutomaticTx->setText(QStringLiteral("COM7"));
  frmHardware->FindPort(1);
  EXPECT_EQ(
      LogLines(),
      (std::vector<std::string>{
          "----- Find Tx COM port -----", "Available COM ports : ", "Try COM7 (" + empty + "/COM7)",
          "  Not available - COM7 (" + empty + "/COM7): No such file or directory"}));
  EXPECT_EQ(FromQ(frmHardware->panFindTx->text()), "not found");
  EXPECT_EQ(FromQ(frmHardware->txtAutomaticTx->text()), "");
  EXPECT_EQ(frmHardware->TxHandle, nullptr);
}

// Every line of a search names the port it tries and its device; each failure says why.
TEST_F(HardwareTest, EverySearchLineNamesThePortItsDeviceAndTheReason) {
  boxsim::Options o;
  o.txCom = 3;
  o.rxCom = 4;
  o.deadComs = {1};
  Start(o);
  const std::string folder = box_->PortFolder();
  auto port = [&](int n) {
    return "COM" + std::to_string(n) + " (" + folder + "/COM" + std::to_string(n) + ")";
  };
  boxsim::Board& tx = box_->Tx();
  struct Case {
    const char* what;
    int start;  // the port the search tries first
    std::function<void()> fault;
    std::string line;  // its result
  };
  const Case cases[] = {
      {"missing", 7, [] {}, "  Not available - " + port(7) + ": No such file or directory"},
      {"silent", 1, [] {}, "  No response - " + port(1) + ": no reply"},
      {"busy", 3, [&] { tx.SetBusy(true); }, "  Busy - " + port(3) + ": in use by another program"},
      {"another board", 4, [] {}, "  Bad ID - " + port(4) + ": it answered ID 150 instead of 105"},
      {"no ID", 3, [&] { tx.SetCommandSilent(0xB8, true); },
       "  Error 4 - " + port(3) + ": no reply"},
      {"no version mark", 3, [&] { tx.SetVersionReply(0x00, 3); },
       "  Error 2 - " + port(3) + ": its version reply does not begin with F8"},
      {"short version", 3, [&] { tx.SetVersionReply(0xF8, 1); },
       "  Error 3 - " + port(3) + ": its version reply stops short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tx.SetBusy(false);
    tx.SetCommandSilent(0xB8, false);
    tx.SetVersionReply(0xF8, 3);
    c.fault();
    frmHardware->txtAutomaticTx->setText(ToQ("COM" + std::to_string(c.start)));
    LogClear();
    frmHardware->FindPort(1);
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Try " + port(c.start));
    EXPECT_EQ(lines[3], c.line);
    // The ports tried after it are named the same way.
    for (std::size_t i = 2; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind("Try COM", 0) == 0) {
        EXPECT_NE(line.find(" (" + folder + "/COM"), std::string::npos) << line;
      } else if (line.rfind("  Found : ", 0) != 0) {
        EXPECT_NE(line.find(" - COM"), std::string::npos) << line;
        EXPECT_NE(line.find(" (" + folder + "/COM"), std::string::npos) << line;
      }
    }
    // Replies the search did not wait for must not reach the next case.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    frmHardware->CloseTx();
  }
  tx.SetBusy(false);
}

TEST_F(HardwareTest, TestReportsTheFirstFailingStep) {
  struct Case {
    const char* name;
    std::function<void(boxsim::Board&)> fault;
    const char* line;   // last log line
    const char* panel;  // the test panel afterwards
    bool versionQuerySent;
  };
  // Each failure line names the port, its device and why.
  const Case cases[] = {
      {"ok", [](boxsim::Board&) {}, "  OK v4.1.1", "OK v4.1.1", true},
      {"silent", [](boxsim::Board& b) { b.SetSilent(true); }, "  Error 4 - @: no reply", "-",
       false},
      {"bad id", [](boxsim::Board& b) { b.SetId(150); },
       "  Bad ID - @: it answered ID 150 instead of 105", "-", false},
      {"no version", [](boxsim::Board& b) { b.SetCommandSilent(0xB2, true); },
       "  No response - @: no reply", "No response", false},
      {"A1", [](boxsim::Board& b) { b.SetVersionReply(0x00, 3); },
       "  Error A1 - @: its version reply does not begin with F8", "Error A1", true},
      {"A2", [](boxsim::Board& b) { b.SetVersionReply(0xF8, 1); },
       "  Error A2 - @: its version reply stops short", "Error A2", true},
      {"A3", [](boxsim::Board& b) { b.SetVersionReply(0xF8, 2); },
       "  Error A3 - @: its version reply stops short", "Error A3", true},
  };
  boxsim::Options o;
  o.txCom = 4;
  Start(o);
  const std::string port = "COM4 (" + box_->PortFolder() + "/COM4)";
  auto named = [&](std::string line) {
    if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, port);
    return line;
  };
  frmHardware->rdbManualTx->setChecked(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxsim::Board& tx = box_->Tx();
    tx.SetSilent(false);
    tx.SetCommandSilent(0xB2, false);
    tx.SetId(105);
    tx.SetVersion(4, 1, 1);
    tx.SetVersionReply(0xF8, 3);
    c.fault(tx);
    tx.ClearReceived();
    LogClear();
    frmHardware->cboManualTx->setCurrentText(QStringLiteral("COM4"));
    frmHardware->TestPort(1);
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Try " + port);
    EXPECT_EQ(lines.back(), named(c.line));
    EXPECT_EQ(FromQ(frmHardware->panTestTx->text()), c.panel);
    const auto bytes = Bytes(tx);
    EXPECT_EQ(std::find(bytes.begin(), bytes.end(), 0x07) != bytes.end(), c.versionQuerySent);
    EXPECT_NE(frmHardware->TxHandle, nullptr);  // a test leaves its port open
    // Replies the test did not wait for must not reach the next case: the board has sent them
    // once it settled, and the terminal passes them on at once.
    tx.Settle();
    std::this_thread::sleep_for(testwait::kQuietWindow);
    frmHardware->DrainInput(frmHardware->TxHandle);
    frmHardware->CloseTx();
  }
}

TEST_F(HardwareTest, TestOfAPortTextThatIsNoNumberTriesPortOne) {
  boxsim::Options o;
  o.txCom = 1;
  Start(o);
  for (const char* text : {"COM-5", "COMxy"}) {
    LogClear();
    frmHardware->cboManualTx->setCurrentText(QString::fromLatin1(text));
    frmHardware->butTestTxClick();
    EXPECT_EQ(LogLines()[2], "Try COM1 (" + box_->PortFolder() + "/COM1)") << text;
    EXPECT_EQ(LogLines().back(), "  OK v4.1.1") << text;
    EXPECT_EQ(frmHardware->TxHandle, nullptr);
  }
}

TEST_F(HardwareTest, BusyAndMissingPorts) {
  boxsim::Options o;
  o.txCom = 2;
  o.rxCom = 3;
  Start(o);
  box_->Tx().SetBusy(true);
  frmHardware->cboManualTx->setCurrentText(QStringLiteral("COM2"));
  frmHardware->TestPort(1);
  // The log names the device behind the COM number and why it failed.
  EXPECT_EQ(LogLines().back(),
            "Port busy - COM2 (" + box_->PortFolder() + "/COM2): in use by another program");
  EXPECT_EQ(FromQ(frmHardware->panTestTx->text()), "Port busy");
  box_->Tx().SetBusy(false);
  frmHardware->cboManualTx->setCurrentText(QStringLiteral("COM5"));
  frmHardware->TestPort(1);
  EXPECT_EQ(LogLines().back(), "Port not available - COM5 (" + box_->PortFolder() +
                                   "/COM5): No such file or directory");

  // A port open here cannot be opened a second time.
  const int lastPort = frmHardware->LastPort;
  PortHandle first = frmHardware->OpenBoxPort(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(frmHardware->OpenComPort(2, 115200, -1, -1), nullptr);
  EXPECT_EQ(frmHardware->LastPort, 2);
  frmHardware->CloseComPort(first);
  EXPECT_EQ(first, nullptr);
  frmHardware->CloseComPort(first);  // harmless
  (void)lastPort;
}

TEST_F(HardwareTest, FirmwareGateOfTheConnection) {
  struct Case {
    int major, minor, build;
    bool connects;
  };
  const Case cases[] = {{4, 1, 1, true}, {4, 0, 11, true}, {4, 0, 9, false}, {3, 9, 9, false}};
  Start({});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                 std::to_string(c.build));
    box_->Tx().SetVersion(c.major, c.minor, c.build);
    EXPECT_EQ(frmHardware->ConnectTx(), c.connects);
    EXPECT_EQ(frmHardware->TxHandle != nullptr, c.connects);
    frmHardware->CloseTx();
  }
  EXPECT_TRUE(frmHardware->ConnectRx());
  EXPECT_EQ(FromQ(frmHardware->txtAutomaticRx->text()), "COM2");
  frmHardware->CloseRx();

  frmHardware->rdbAutomaticTx->setAutoExclusive(false);
  frmHardware->rdbAutomaticTx->setChecked(false);
  frmHardware->rdbManualTx->setChecked(false);
  LogClear();
  EXPECT_FALSE(frmHardware->ConnectTx());
  EXPECT_EQ(LogLines(), std::vector<std::string>{
                            "Tx board : neither automatic nor manual port mode is selected"});
}

TEST_F(HardwareTest, ReadsTimeOutAndTheRateReachesTheBoard) {
  Start({});
  PortHandle rx = frmHardware->OpenBoxPort(2);
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(frmHardware->ReadByte(rx), -1);
  EXPECT_EQ(frmHardware->ReadByte(nullptr), -1);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(frmHardware->ReadByteTimeout(rx), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));

  EXPECT_EQ(box_->Rx().PcBaud(), 115200);
  EXPECT_FALSE(frmHardware->SetBaudRate(rx, 1000000));
  EXPECT_TRUE(
      testwait::Eventually([this] { return box_->Rx().PcBaud() == 1000000; },
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }))
      << box_->Rx().PcBaud();
  EXPECT_TRUE(frmHardware->SetBaudRate(rx, 12345));

  // The register command: a write then a read of the value.
  frmHardware->WriteRegister(rx, 0x21, 0x5A);
  EXPECT_EQ(box_->Rx().Register(0x21), 0x5A);
  EXPECT_EQ(frmHardware->ReadRegister(rx, 0x21), 0x5A);
  frmHardware->CloseComPort(rx);
}

}  // namespace
