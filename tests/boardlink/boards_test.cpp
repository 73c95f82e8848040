// The boards without any window, against the box simulator: the serial primitives, the test
// and search of a port with what they log, the connection and its firmware gate, the receivers
// list and the output pin.
#include "boardlink/boards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boxsim.h"
#include "common/hang_limit.h"
#include "common/simulated_replies.h"
#include "platform/serial_port.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/program_args.h"

namespace {

using boardlink::Board;

std::vector<std::uint8_t> Bytes(const boxsim::Board& board) {
  std::vector<std::uint8_t> out;
  for (const auto& r : board.Received()) out.push_back(r.value);
  return out;
}

class Log final : public toolkit::LogSink {
 public:
  void Add(std::string_view line) override { lines.emplace_back(line); }
  void Clear() override { lines.clear(); }
  int Show() override { return 0; }
  std::vector<std::string> lines;
};

// One board's part of the HARDWARE record, as a configuration holds it by default.
struct Choice {
  bool automatic = true;
  bool manual = false;
  std::string found;
  std::string fixed;
};

class BoardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit::SetLogSink(&log_);
    toolkit::SetModifiedHook([this] { ++marks_; });
  }
  void TearDown() override {
    boards_.CloseTx();
    boards_.CloseRx();
    toolkit::SetModifiedHook({});
    toolkit::SetLogSink(nullptr);
    toolkit::SetFirstArgument("");
    StopAwaitingSimulatedReplies();
    box_.reset();
    unsetenv("TELLAVIX_PORTS");
  }
  void Start(const boxsim::Options& options = {}) {
    box_ = std::make_unique<boxsim::Box>(options);
    setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
    AwaitSimulatedReplies(box_.get());
  }
  std::string Port(int n) const {
    return "COM" + std::to_string(n) + " (" + box_->PortFolder() + "/COM" + std::to_string(n) + ")";
  }
  void Connect() {
    ASSERT_TRUE(boards_.ConnectRx());
    ASSERT_TRUE(boards_.ConnectTx());
    box_->Tx().ClearReceived();
    box_->Rx().ClearReceived();
    log_.lines.clear();
  }
  std::vector<std::string> Receivers() const {
    return {boards_.ReceiverName(1), boards_.ReceiverName(2), boards_.ReceiverName(3),
            boards_.ReceiverName(4)};
  }

  Choice tx_{true, false, "", "COM3"};
  Choice rx_{true, false, "", "COM4"};
  boardlink::Boards boards_{{tx_.automatic, tx_.manual, tx_.found, tx_.fixed},
                            {rx_.automatic, rx_.manual, rx_.found, rx_.fixed}};
  std::unique_ptr<boxsim::Box> box_;
  Log log_;
  int marks_ = 0;
};

// Every line of a search names the port it tries and its device; each failure says why.
TEST_F(BoardsTest, EverySearchLineNamesThePortItsDeviceAndTheReason) {
  boxsim::Options o;
  o.txCom = 3;
  o.rxCom = 4;
  o.deadComs = {1};
  Start(o);
  const std::string folder = box_->PortFolder();
  boxsim::Board& tx = box_->Tx();
  struct Case {
    const char* what;
    int start;  // the port the search tries first
    std::function<void()> fault;
    std::string line;  // its result
  };
  const Case cases[] = {
      {"missing", 7, [] {}, "  Not available - " + Port(7) + ": No such file or directory"},
      {"silent", 1, [] {}, "  No response - " + Port(1) + ": no reply"},
      {"busy", 3, [&] { tx.SetBusy(true); }, "  Busy - " + Port(3) + ": in use by another program"},
      {"another board", 4, [] {}, "  Bad ID - " + Port(4) + ": it answered ID 150 instead of 105"},
      {"no ID", 3, [&] { tx.SetCommandSilent(0xB8, true); },
       "  Error 4 - " + Port(3) + ": no reply"},
      {"no version mark", 3, [&] { tx.SetVersionReply(0x00, 3); },
       "  Error 2 - " + Port(3) + ": its version reply does not begin with F8"},
      {"short version", 3, [&] { tx.SetVersionReply(0xF8, 1); },
       "  Error 3 - " + Port(3) + ": its version reply stops short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tx.SetBusy(false);
    tx.SetCommandSilent(0xB8, false);
    tx.SetVersionReply(0xF8, 3);
    c.fault();
    tx_.found = "COM" + std::to_string(c.start);
    log_.lines.clear();
    boards_.FindPort(Board::Tx);
    const auto& lines = log_.lines;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Try " + Port(c.start));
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
    boards_.CloseTx();
  }
  tx.SetBusy(false);
}

// The port a search settles on is remembered in the port choice: an edit of the configuration,
// unless the search is marked as none (the LF activity monitor's).
TEST_F(BoardsTest, TheFoundPortIsRememberedAndMarksTheConfigurationModified) {
  boxsim::Options o;
  o.txCom = 3;
  o.rxCom = 4;
  Start(o);
  tx_.found = "COM4";
  boards_.FindPort(Board::Tx);
  EXPECT_EQ(tx_.found, "COM3");
  EXPECT_EQ(boards_.Status(Board::Tx).find, "OK v4.1.1");
  EXPECT_FALSE(boards_.Status(Board::Tx).searching);
  EXPECT_TRUE(boards_.Tx().IsOpen());
  EXPECT_EQ(marks_, 1);  // COM4 tried (as remembered), COM3 found
  boards_.CloseTx();

  // The remembered port is found again: no change, no mark.
  marks_ = 0;
  boards_.FindPort(Board::Tx);
  EXPECT_EQ(marks_, 0);
  boards_.CloseTx();

  tx_.found = "COM4";
  boards_.PortsFoundAreEdits = false;
  EXPECT_TRUE(boards_.ConnectTx());
  EXPECT_EQ(tx_.found, "COM3");
  EXPECT_EQ(marks_, 0);
}

TEST_F(BoardsTest, TestReportsTheFirstFailingStep) {
  struct Case {
    const char* name;
    std::function<void(boxsim::Board&)> fault;
    const char* line;   // last log line
    const char* panel;  // the test's status afterwards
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
  const std::string port = Port(4);
  auto named = [&](std::string line) {
    if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, port);
    return line;
  };
  tx_.automatic = false;
  tx_.manual = true;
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
    log_.lines.clear();
    tx_.fixed = "COM4";
    boards_.TestPort(Board::Tx);
    const auto& lines = log_.lines;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Try " + port);
    EXPECT_EQ(lines.back(), named(c.line));
    EXPECT_EQ(boards_.Status(Board::Tx).test, c.panel);
    EXPECT_FALSE(boards_.Status(Board::Tx).testing);
    const auto bytes = Bytes(tx);
    EXPECT_EQ(std::find(bytes.begin(), bytes.end(), 0x07) != bytes.end(), c.versionQuerySent);
    EXPECT_TRUE(boards_.Tx().IsOpen());  // a test leaves its port open
    // Replies the test did not wait for must not reach the next case: the board has sent them
    // once it settled, and the terminal passes them on at once.
    tx.Settle();
    std::this_thread::sleep_for(testwait::kQuietWindow);
    boards_.Tx().Drain();
    boards_.CloseTx();
  }
}

TEST_F(BoardsTest, BusyAndMissingPorts) {
  boxsim::Options o;
  o.txCom = 2;
  o.rxCom = 3;
  Start(o);
  box_->Tx().SetBusy(true);
  tx_.fixed = "COM2";
  boards_.TestPort(Board::Tx);
  // The log names the device behind the COM number and why it failed.
  EXPECT_EQ(log_.lines.back(), "Port busy - " + Port(2) + ": in use by another program");
  EXPECT_EQ(boards_.Status(Board::Tx).test, "Port busy");
  box_->Tx().SetBusy(false);
  tx_.fixed = "COM5";
  boards_.TestPort(Board::Tx);
  EXPECT_EQ(log_.lines.back(), "Port not available - " + Port(5) + ": No such file or directory");
  EXPECT_EQ(boards_.Status(Board::Tx).test, "Port not available");
  EXPECT_FALSE(boards_.Tx().IsOpen());

  // A port open here cannot be opened a second time, and the failure leaves LastPort as it is.
  PortHandle first = boards_.OpenBoxPort(2);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(boards_.LastPort, 2);
  PortHandle second = boards_.OpenComPort(3, 115200, -1, -1);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(boards_.LastPort, 3);
  EXPECT_EQ(boards_.OpenComPort(2, 115200, -1, -1), nullptr);
  EXPECT_EQ(boards_.LastPort, 3);
  boardlink::ClosePort(second);
  boardlink::ClosePort(first);
  EXPECT_EQ(first, nullptr);
  boardlink::ClosePort(first);  // harmless
}

TEST_F(BoardsTest, FirmwareGateOfTheConnection) {
  struct Case {
    int major, minor, build;
    bool connects;
  };
  const Case cases[] = {{4, 1, 1, true}, {4, 0, 11, true}, {4, 0, 9, false}, {3, 9, 9, false}};
  Start();
  int offers = 0;
  boards_.OfferUpgrade = [&](int board) {
    EXPECT_EQ(board, 1);
    EXPECT_FALSE(boards_.Tx().IsOpen());  // the prompt programs the port just closed
    EXPECT_EQ(boards_.LastPort, 1);
    ++offers;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                 std::to_string(c.build));
    box_->Tx().SetVersion(c.major, c.minor, c.build);
    offers = 0;
    log_.lines.clear();
    EXPECT_EQ(boards_.ConnectTx(), c.connects);
    EXPECT_EQ(boards_.Tx().IsOpen(), c.connects);
    EXPECT_EQ(offers, c.connects ? 0 : 1);
    if (!c.connects) {
      EXPECT_EQ(log_.lines.back(), "Tx board firmware v" + std::to_string(c.major) + "." +
                                       std::to_string(c.minor) + "." + std::to_string(c.build) +
                                       " is older than v4.1.1 and was not upgraded");
    }
    boards_.CloseTx();
  }
  EXPECT_TRUE(boards_.ConnectRx());
  EXPECT_EQ(rx_.found, "COM2");
  EXPECT_EQ(boards_.Rx().Port()->Baud(), 115200);
  boards_.CloseRx();

  tx_.automatic = false;
  tx_.manual = false;
  log_.lines.clear();
  EXPECT_FALSE(boards_.ConnectTx());
  EXPECT_EQ(log_.lines, std::vector<std::string>{
                            "Tx board : neither automatic nor manual port mode is selected"});
}

TEST_F(BoardsTest, ReadsTimeOutAndTheRateReachesTheBoard) {
  Start();
  PortHandle rx = boards_.OpenBoxPort(2);
  ASSERT_NE(rx, nullptr);
  EXPECT_EQ(boardlink::ReadByte(rx), -1);
  EXPECT_EQ(boardlink::ReadByte(nullptr), -1);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(platform::ReadByteTimeout(rx), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));

  EXPECT_EQ(box_->Rx().PcBaud(), 115200);
  EXPECT_FALSE(boardlink::SetBaudRate(rx, 1000000));
  EXPECT_TRUE(
      testwait::Eventually([this] { return box_->Rx().PcBaud() == 1000000; },
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }))
      << box_->Rx().PcBaud();
  EXPECT_TRUE(boardlink::SetBaudRate(rx, 12345));
  EXPECT_TRUE(boardlink::SetBaudRate(nullptr, 115200));

  // The register command: a write then a read of the value.
  boardlink::WriteRegister(rx, 0x21, 0x5A);
  EXPECT_EQ(box_->Rx().Register(0x21), 0x5A);
  EXPECT_EQ(boardlink::ReadRegister(rx, 0x21), 0x5A);
  boardlink::ClosePort(rx);
}

// A link holds one port: the one it held is closed when it is given another, and when it goes.
TEST_F(BoardsTest, ALinkClosesThePortItHeldWhenGivenAnother) {
  Start();
  const int txHangUps = box_->Tx().HangUps();
  const int rxHangUps = box_->Rx().HangUps();
  {
    boardlink::TxLink link;
    link.Attach(boards_.OpenBoxPort(1));
    ASSERT_TRUE(link.IsOpen());
    link.Attach(boards_.OpenBoxPort(2));
    EXPECT_TRUE(box_->Tx().WaitHangUps(txHangUps + 1, std::chrono::seconds(60)));
    EXPECT_EQ(box_->Rx().HangUps(), rxHangUps);
  }
  EXPECT_TRUE(box_->Rx().WaitHangUps(rxHangUps + 1, std::chrono::seconds(60)));
  // The port is free again.
  PortHandle again = boards_.OpenComPort(2, 115200, 0, 0);
  EXPECT_NE(again, nullptr);
  boardlink::ClosePort(again);
}

// The speed switch: the board streams once it answered FB and the PC reads at its rate.
TEST_F(BoardsTest, TheRxBoardSwitchesToItsSampleStream) {
  Start();
  ASSERT_TRUE(boards_.ConnectRx());
  box_->Rx().ClearReceived();
  EXPECT_EQ(boards_.Rx().StartSampleStream(), "");
  EXPECT_EQ(Bytes(box_->Rx()), (std::vector<std::uint8_t>{0x04, 0x00}));
  EXPECT_EQ(boards_.Rx().Port()->Baud(), 1000000);
  EXPECT_TRUE(box_->Rx().Streaming());
  boards_.CloseRx();

  // Not answered: the PC side stays at its rate.
  ASSERT_TRUE(boards_.ConnectRx());
  box_->Rx().SetCommandSilent(0x04, true);
  EXPECT_EQ(boards_.Rx().StartSampleStream(), "Hardware command 0x04 not recognized");
  EXPECT_EQ(boards_.Rx().Port()->Baud(), 115200);
}

TEST_F(BoardsTest, OneChannelReadingIsThisRegisterSequence) {
  Start();
  Connect();
  box_->Tx().SetChannelLevel(2, 861);
  EXPECT_EQ(boards_.ReadChannelLevel(2), 861);
  EXPECT_EQ(Bytes(box_->Tx()),
            (std::vector<std::uint8_t>{0x0C, 0x80, 0x85, 0xFF, 0x0C, 0x80, 0x9F, 0x80,  //
                                       0x0C, 0x80, 0x1F, 0x91, 0x0C, 0x80, 0x1F, 0x95,  //
                                       0x0C, 0x00, 0x1E, 0x00, 0x0C, 0x00, 0x9E, 0x00}));
}

TEST_F(BoardsTest, ChannelsAreNamedFromTheirLevels) {
  Start();
  const int levels[4] = {31, 32, 224, 860};
  for (int c = 0; c < 4; ++c) box_->Tx().SetChannelLevel(c, levels[c]);
  int mode = 3;
  boards_.CurrentLFMode = [&] { return mode; };
  Connect();
  boards_.GetReceiversList();
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"not connected", "LF 125.00kHz", "RF 433.92MHz",
                                                   "not defined"}));
  EXPECT_EQ(log_.lines,
            (std::vector<std::string>{"----- Get Receivers list -----", "Channel1=not connected",
                                      "Channel2=LF 125.00kHz", "Channel3=RF 433.92MHz",
                                      "Channel4=not defined"}));
  EXPECT_FALSE(boards_.LSEPresent);
  EXPECT_FALSE(boards_.EMCOutput);
  // The Rx board is prepared first.
  const auto rx = Bytes(box_->Rx());
  ASSERT_GE(rx.size(), 12u);
  EXPECT_EQ(std::vector<std::uint8_t>(rx.begin(), rx.begin() + 12),
            (std::vector<std::uint8_t>{0x0C, 0x80, 0x87, 0xFF, 0x0C, 0x80, 0x07, 0x07, 0x0C, 0x80,
                                       0x87, 0xF8}));

  // Channel 1 unconnected in EMC mode is the EMC output.
  mode = 4;
  boards_.GetReceiversList();
  EXPECT_EQ(boards_.ReceiverName(1), "EMC Output");
  EXPECT_TRUE(boards_.EMCOutput);
  mode = 5;
  boards_.GetReceiversList();
  EXPECT_EQ(boards_.ReceiverName(1), "not connected");
  EXPECT_FALSE(boards_.EMCOutput);
}

TEST_F(BoardsTest, TheRecSwitchNamesTheChannels) {
  Start();
  toolkit::SetFirstArgument("+RECA100");
  for (int c = 0; c < 4; ++c) box_->Tx().SetChannelLevel(c, 500);
  Connect();
  boards_.GetReceiversList();
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"LSE Optical", "LF 125.00kHz", "not connected",
                                                   "not connected"}));
  EXPECT_TRUE(boards_.LSEPresent);
  EXPECT_EQ(boards_.LSESensor, 'O');
  // A digit that is missing or no hexadecimal digit leaves the measured name.
  toolkit::SetFirstArgument("+RECBx");
  boards_.GetReceiversList();
  EXPECT_EQ(Receivers(),
            (std::vector<std::string>{"LSE Magnetic", "Specific3", "Specific3", "Specific3"}));
  EXPECT_EQ(boards_.LSESensor, 'M');
}

TEST_F(BoardsTest, GetTypesWithoutTheBoxNamesEveryChannelUnknown) {
  Start();
  box_->Tx().SetSilent(true);
  boards_.GetTypes();
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"?", "?", "?", "?"}));
  EXPECT_FALSE(boards_.Tx().IsOpen());
  EXPECT_FALSE(boards_.Rx().IsOpen());
}

TEST_F(BoardsTest, OutputPin) {
  Start();
  boards_.Tx().SetOutputPin(1);  // Tx port closed: nothing is sent
  EXPECT_TRUE(box_->Tx().Received().empty());
  Connect();
  boards_.Tx().SetOutputPin(1);
  EXPECT_EQ(box_->Tx().Register(0x05), 1);
  boards_.Tx().SetOutputPin(2);
  EXPECT_EQ(box_->Tx().Register(0x05), 0);
  EXPECT_EQ(box_->Tx().Register(0x85), 0xFE);
}

}  // namespace
