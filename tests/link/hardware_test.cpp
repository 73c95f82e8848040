// The hardware window's search and test of a board's port against the box simulator: what its
// panels, edits and buttons show (the boards' own logic is tested in tests/boardlink).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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

// Collects each byte the simulated board received, in arrival order, so a whole sent command can
// be compared at once.
std::vector<std::uint8_t> Bytes(const boxsim::Board& board) {
  std::vector<std::uint8_t> out;
  for (const auto& r : board.Received()) out.push_back(r.value);
  return out;
}

// What an open failure tells the user: the COM number, the device it maps to and the reason.
TEST(OpenFailureText, NamesTheDeviceAndTheReason) {
  // Without the variable the default COM map applies, which the COM34 and COM99 cases depend on.
  unsetenv("TELLAVIX_PORTS");
  struct Case {
    int com;
    const char* device;
    int err;
    const char* text;
  };
  // The errors are errno codes: EACCES adds a hint about the dialout group, EWOULDBLOCK gets its
  // own wording, ENOTTY keeps the system text, and with no device COM34 falls back to /dev/ttyUSB1
  // while COM99 gets no node at all.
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
  // Only checked when that node is absent on the test machine, since the name otherwise comes from
  // a real device.
  if (!std::filesystem::exists("/dev/ttyUSB1")) {
    EXPECT_EQ(platform::ComPortName(34), "COM34 (/dev/ttyUSB1)");
  }
  // With a port folder set, any number maps to a file inside it, even COM99, which the default map
  // lacks.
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
  // The process id keeps parallel test runs from sharing a folder.
  const fs::path folder = fs::temp_directory_path() / ("com-map-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "node") << "";
  // Only COM1 and COM127 pass; a leading zero, 0, 128 and trailing letters are refused.
  for (const char* name : {"COM1", "COM07", "COM128", "COM0", "COMx", "COM5x", "COM127"})
    fs::create_symlink(folder / "node", folder / name);
  // A link to nothing is dropped, while a plain file such as COM12 is kept.
  fs::create_symlink(folder / "gone", folder / "COM9");
  std::ofstream(folder / "COM12") << "";
  setenv("TELLAVIX_PORTS", folder.c_str(), 1);
  std::vector<std::string> ports;
  for (const platform::ComPort& p : platform::ListComPorts())
    ports.push_back(std::to_string(p.number) + " " + fs::path(p.device).filename().string());
  EXPECT_EQ(ports, (std::vector<std::string>{"1 COM1", "12 COM12", "127 COM127"}));
  // COM07 was refused, so COM7 has no device.
  EXPECT_EQ(platform::ComDevice(7), "");
  unsetenv("TELLAVIX_PORTS");
  fs::remove_all(folder);
}

// Start's order matters: the simulator makes its port folder, the variable points there, replies
// are awaited, then the program starts, and the log is cleared so LogLines holds only the test's
// lines. TearDown undoes it in reverse.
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

// COM1 and COM2 exist but stay silent, so the search logs a no-reply for each before reaching the
// Tx board on COM3.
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
  ASSERT_TRUE(Boards().Tx().IsOpen());
  EXPECT_EQ(Boards().LastPort, 3);
  EXPECT_TRUE(frmHardware->butFindTx->isEnabled());

  // The remembered port is tried first: one identification only.
  frmHardware->CloseTx();
  box_->Tx().ClearReceived();
  LogClear();
  frmHardware->FindPort(1);
  EXPECT_EQ(LogLines().size(), 4u);
  EXPECT_EQ(LogLines()[2], "Try COM3 (" + folder + "/COM3)");
  // The bytes a single identification sends, so a second attempt would show as extra bytes.
  const std::vector<std::uint8_t> identification = {0xF5, 0xB2, 0, 0, 0, 0,    0x58, 0xF5,
                                                    0xB8, 0,    1, 0, 0, 0x51, 0x07, 0x00};
  EXPECT_EQ(Bytes(box_->Tx()), identification);
  frmHardware->butFindRxClick();
  EXPECT_EQ(FromQ(frmHardware->txtAutomaticRx->text()), "COM9");
  EXPECT_FALSE(Boards().Rx().IsOpen());  // the Find button closes at once
}

// The variable is changed after start: the port list is read at search time. A stored COM7 is
// still tried, and its failure clears both the field and the configuration.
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
  EXPECT_EQ(frmMain->Config().hardware.txtAutomaticTx, "");
  EXPECT_FALSE(Boards().Tx().IsOpen());
}

// A text without a valid number falls back to COM1, where the board waits; the tested port is
// written back and the port closed after the test.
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
    // The port tested is shown and kept as the fixed port.
    EXPECT_EQ(FromQ(frmHardware->cboManualTx->currentText()), "COM1") << text;
    EXPECT_EQ(frmMain->Config().hardware.cboManualTx, "COM1") << text;
    EXPECT_EQ(FromQ(frmHardware->panTestTx->text()), "OK v4.1.1") << text;
    EXPECT_TRUE(frmHardware->butTestTx->isEnabled());
    EXPECT_FALSE(Boards().Tx().IsOpen());
  }
}

}  // namespace
