// The ports themselves: the port folder, dead and busy ports, the received-bytes log, closing
// and opening again, and the speed the client sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "boxsim.h"
#include "port_client.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const Bytes kIdentify{0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x51};
const Bytes kMajor{0xF5, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x58};

TEST(PortFolder, LinksEveryPortToItsDevice) {
  fs::path folder;
  {
    boxsim::Box box({.txCom = 3, .rxCom = 4, .deadComs = {1, 2}, .portFolder = ""});
    folder = box.PortFolder();
    EXPECT_EQ(box.Tx().ComNumber(), 3);
    EXPECT_EQ(box.Rx().ComNumber(), 4);
    EXPECT_EQ(fs::read_symlink(folder / "COM3"), box.Tx().DevicePath());
    EXPECT_EQ(fs::read_symlink(folder / "COM4"), box.Rx().DevicePath());
    std::set<fs::path> devices;
    for (const char* name : {"COM1", "COM2", "COM3", "COM4"}) {
      ASSERT_TRUE(fs::is_symlink(folder / name)) << name;
      devices.insert(fs::canonical(folder / name));
    }
    EXPECT_EQ(devices.size(), 4u);
    // The converter's interface 00 is the Tx board, 01 the Rx board.
    const fs::path byId = folder / "by-id";
    EXPECT_EQ(fs::read_symlink(byId / "usb-FTDI_Dual_RS232-HS_BOXSIM-if00-port0"),
              box.Tx().DevicePath());
    EXPECT_EQ(fs::read_symlink(byId / "usb-FTDI_Dual_RS232-HS_BOXSIM-if01-port0"),
              box.Rx().DevicePath());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);
    EXPECT_EQ(std::distance(fs::directory_iterator(byId), fs::directory_iterator()), 2);
  }
  EXPECT_FALSE(fs::exists(folder)) << "the temporary folder stays behind";
}

TEST(PortFolder, GivenFolderIsKeptAndALeftOverLinkReplaced) {
  ScratchFolder scratch;
  const fs::path folder = scratch.Path() / "ports";
  fs::create_directory(folder);
  fs::create_symlink("/nonexistent/pts/99", folder / "COM5");
  fs::path txDevice;
  {
    boxsim::Box box({.txCom = 5, .rxCom = 6, .deadComs = {}, .portFolder = folder.string()});
    EXPECT_EQ(box.PortFolder(), folder.string());
    txDevice = box.Tx().DevicePath();
    EXPECT_EQ(fs::read_symlink(folder / "COM5"), txDevice);
    PortClient client((folder / "COM5").string());
    EXPECT_EQ(client.Ask(kIdentify, 1), Bytes{105});
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PortFolder, MissingFolderIsCreated) {
  ScratchFolder scratch;
  const fs::path folder = scratch.Path() / "new";
  boxsim::Box box({.txCom = 1, .rxCom = 2, .deadComs = {}, .portFolder = folder.string()});
  EXPECT_TRUE(fs::is_symlink(folder / "COM1"));
}

TEST(PortFolder, BadComNumbersAreRefused) {
  const std::vector<boxsim::Options> bad{
      {.txCom = 3, .rxCom = 3, .deadComs = {}, .portFolder = ""},
      {.txCom = 3, .rxCom = 4, .deadComs = {4}, .portFolder = ""},
      {.txCom = 3, .rxCom = 4, .deadComs = {1, 1}, .portFolder = ""},
      {.txCom = 0, .rxCom = 4, .deadComs = {}, .portFolder = ""},
      {.txCom = 3, .rxCom = 128, .deadComs = {}, .portFolder = ""},
  };
  for (const auto& options : bad) {
    EXPECT_THROW(boxsim::Box{options}, std::invalid_argument)
        << options.txCom << " " << options.rxCom;
  }
}

TEST(PortFolder, SomethingElseInTheWayIsNotTouched) {
  ScratchFolder scratch;
  const fs::path blocker = scratch.Path() / "COM1";
  fs::create_directory(blocker);
  EXPECT_THROW(
      boxsim::Box({.txCom = 1, .rxCom = 2, .deadComs = {}, .portFolder = scratch.Path().string()}),
      std::runtime_error);
  EXPECT_TRUE(fs::is_directory(blocker));
  EXPECT_FALSE(fs::exists(scratch.Path() / "COM2"));
}

TEST(DeadPort, TakesBytesAndNeverAnswers) {
  boxsim::Box box({.txCom = 3, .rxCom = 4, .deadComs = {1}, .portFolder = ""});
  PortClient dead(box.PortFolder() + "/COM1");
  ASSERT_TRUE(dead.IsOpen());
  dead.Send({0xF5, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x58, 0x07, 0x00, 0x0C, 0x00, 0x05, 0x00});
  // Nothing can prove a reply will never come; the wait is long beside a board's answer.
  EXPECT_TRUE(dead.Read(1, testwait::kQuietWindow).empty());
  // Meanwhile the real boards answer.
  PortClient tx(box.PortFolder() + "/COM3");
  EXPECT_EQ(tx.Ask(kIdentify, 1), Bytes{105});
}

class PortTest : public ::testing::Test {
 protected:
  boxsim::Box box_;
};

TEST_F(PortTest, BusyPortCannotBeLockedUntilReleased) {
  box_.Rx().SetBusy(true);
  {
    // Opened the program's way: exclusive first, then the lock.
    PortClient client(box_.Rx().DevicePath());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_EQ(ioctl(client.Fd(), TIOCEXCL), 0);
    EXPECT_EQ(client.TryLock(), EWOULDBLOCK);
  }
  box_.Rx().SetBusy(false);
  PortClient client(box_.Rx().DevicePath());
  int exclusive = -1;
  ASSERT_EQ(ioctl(client.Fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0) << "the failed open's exclusive flag stayed";
  EXPECT_EQ(client.TryLock(), 0);
  EXPECT_EQ(client.Ask(kIdentify, 1), Bytes{150});
  // The program holds it now: the simulator cannot take it.
  EXPECT_THROW(box_.Rx().SetBusy(true), std::system_error);
  // The other board was never busy.
  PortClient tx(box_.Tx().DevicePath());
  EXPECT_EQ(tx.TryLock(), 0);
}

TEST_F(PortTest, LogHoldsEveryByteReceivedWithItsTime) {
  PortClient tx(box_.Tx().DevicePath());
  PortClient rx(box_.Rx().DevicePath());
  // Bad frames and stray bytes are logged as well as commands.
  const Bytes sent{0x42, 0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x50, 0x07, 0x00};
  const auto before = std::chrono::steady_clock::now();
  tx.Send({sent.begin(), sent.begin() + 4});
  ASSERT_TRUE(box_.Tx().WaitReceived(4, testwait::kHangLimit));
  tx.Send({sent.begin() + 4, sent.end()});
  ASSERT_TRUE(box_.Tx().WaitReceived(sent.size(), testwait::kHangLimit));
  const auto after = std::chrono::steady_clock::now();

  const auto log = box_.Tx().Received();
  ASSERT_EQ(log.size(), sent.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].value, sent[i]) << "byte " << i;
    EXPECT_GE(log[i].at, before);
    EXPECT_LE(log[i].at, after);
    if (i > 0) {
      EXPECT_GE(log[i].at, log[i - 1].at);
    }
  }
  // The second write was logged after the first had been.
  EXPECT_GT(log[4].at, log[3].at);
  EXPECT_TRUE(box_.Rx().Received().empty());

  box_.Tx().ClearReceived();
  EXPECT_TRUE(box_.Tx().Received().empty());
  rx.Send(kIdentify);
  tx.Send({0x07});
  ASSERT_TRUE(box_.Tx().WaitReceived(1, testwait::kHangLimit));
  ASSERT_TRUE(box_.Rx().WaitReceived(kIdentify.size(), testwait::kHangLimit));
  EXPECT_EQ(box_.Tx().Received().size(), 1u);
  EXPECT_EQ(box_.Tx().Received()[0].value, 0x07);
}

TEST_F(PortTest, CloseEndsTheSampleStreamAndTheBoardServesTheNextOpen) {
  PortClient rx(box_.Rx().DevicePath());
  EXPECT_EQ(rx.Ask({0x04, 0x00}, 1), Bytes{0xFB});
  EXPECT_TRUE(box_.Rx().Streaming());
  // No command is taken while the stream runs.
  rx.Send(kIdentify);
  EXPECT_TRUE(rx.Read(1, testwait::kQuietWindow).empty());
  // Opened again at once, as the next run would.
  rx.Close();
  ASSERT_TRUE(rx.Open());
  EXPECT_EQ(rx.Ask(kIdentify, 1), Bytes{150});
  EXPECT_FALSE(box_.Rx().Streaming());
  EXPECT_EQ(box_.Rx().HangUps(), 1);
  // And once more, with time between.
  rx.Close();
  ASSERT_TRUE(box_.Rx().WaitHangUps(2, testwait::kHangLimit));
  ASSERT_TRUE(rx.Open());
  EXPECT_EQ(rx.Ask(kMajor, 1), Bytes{4});
}

// A real line hangs up when the last of those that hold it closes it: a second program whose
// open the first one's lock refuses, or that holds the line beside it, hangs nothing up.
TEST_F(PortTest, OnlyTheLastCloseHangsTheLineUp) {
  PortClient rx(box_.Rx().DevicePath());
  ASSERT_EQ(rx.TryLock(), 0);  // the program's exclusive lock
  EXPECT_EQ(rx.Ask({0x04, 0x00}, 1), Bytes{0xFB});
  ASSERT_TRUE(rx.SetCustomSpeed(1000000));
  ASSERT_TRUE(box_.Rx().Streaming());
  struct Case {
    const char* what;
    bool locks;  // tries the program's lock, which the first holder's refuses
  };
  for (const Case& c : {Case{"refused by the lock", true}, Case{"beside it", false}}) {
    SCOPED_TRACE(c.what);
    // Opened and closed as a probe would, leaving the line's settings alone.
    const int other = open(box_.Rx().DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    if (c.locks) {
      EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    }
    close(other);
    // The stream goes on to the first holder: passes of the simulator after the other's close
    // (each sends a few ms of stream, 50 bytes a ms) still send to it.
    tcflush(rx.Fd(), TCIFLUSH);
    EXPECT_EQ(rx.Read(2000).size(), 2000u);
    EXPECT_TRUE(box_.Rx().Streaming());
    EXPECT_EQ(box_.Rx().HangUps(), 0);
  }
  // Two holders: the first to close hangs nothing up, the last does.
  PortClient tx(box_.Tx().DevicePath());
  PortClient second(box_.Tx().DevicePath());
  EXPECT_EQ(tx.Ask(kIdentify, 1), Bytes{105});
  tx.Close();
  EXPECT_EQ(second.Ask(kMajor, 1), Bytes{4});
  EXPECT_EQ(box_.Tx().HangUps(), 0);
  second.Close();
  ASSERT_TRUE(box_.Tx().WaitHangUps(1, testwait::kHangLimit));
  // And the program's own close still does.
  rx.Close();
  ASSERT_TRUE(box_.Rx().WaitHangUps(1, testwait::kHangLimit));
  EXPECT_FALSE(box_.Rx().Streaming());
}

TEST_F(PortTest, RepliesDueAfterACloseAreNotHeardByTheNextOpen) {
  PortClient tx(box_.Tx().DevicePath());
  box_.Tx().SetReplyDelay(std::chrono::milliseconds(300));
  tx.Send(kIdentify);
  ASSERT_TRUE(box_.Tx().WaitReceived(kIdentify.size(), testwait::kHangLimit));
  tx.Close();
  ASSERT_TRUE(box_.Tx().WaitHangUps(1, testwait::kHangLimit));
  box_.Tx().SetReplyDelay(std::chrono::milliseconds(0));
  ASSERT_TRUE(tx.Open());
  EXPECT_EQ(tx.Ask(kMajor, 1), Bytes{4});
}

TEST_F(PortTest, BytesSentBeforeACloseStillActButTheirRepliesAreDropped) {
  PortClient tx(box_.Tx().DevicePath());
  tx.Send({0x0C, 0x80, 0x05, 0x01});
  tx.Close();
  ASSERT_TRUE(box_.Tx().WaitHangUps(1, testwait::kHangLimit));
  EXPECT_EQ(box_.Tx().Register(0x05), 1);
  ASSERT_TRUE(tx.Open());
  // The unread reply (05 01) of the write is gone, as a real port drops its input at the close.
  EXPECT_EQ(tx.Ask({0x0C, 0x00, 0x06, 0x00}, 2), (Bytes{0x06, 0x00}));
}

TEST_F(PortTest, ExclusiveFlagDoesNotOutliveTheClose) {
  PortClient tx(box_.Tx().DevicePath());
  ASSERT_EQ(ioctl(tx.Fd(), TIOCEXCL), 0);
  tx.Close();
  ASSERT_TRUE(box_.Tx().WaitHangUps(1, testwait::kHangLimit));
  ASSERT_TRUE(tx.Open());
  int exclusive = -1;
  ASSERT_EQ(ioctl(tx.Fd(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

struct SpeedCase {
  const char* name;
  unsigned constant;  // 0: set through termios2
  int baud;
};
void PrintTo(const SpeedCase& c, std::ostream* os) {
  *os << c.name;
}

class PcSpeed : public PortTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PcSpeed, IsReadOnTheMaster) {
  const SpeedCase& s = GetParam();
  PortClient tx(box_.Tx().DevicePath());
  PortClient rx(box_.Rx().DevicePath());
  EXPECT_EQ(box_.Rx().PcBaud(), 115200);
  ASSERT_TRUE(s.constant ? rx.SetSpeed(s.constant) : rx.SetCustomSpeed(s.baud));
  EXPECT_EQ(box_.Rx().PcBaud(), s.baud);
  EXPECT_EQ(box_.Tx().PcBaud(), 115200);
}

INSTANTIATE_TEST_SUITE_P(Rates, PcSpeed,
                         ::testing::Values(SpeedCase{"B1000000", B1000000, 1000000},
                                           SpeedCase{"Termios2", 0, 1000000},
                                           SpeedCase{"Termios2Odd", 0, 250000},
                                           SpeedCase{"B9600", B9600, 9600}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
