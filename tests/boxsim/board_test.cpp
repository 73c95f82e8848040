// The boards' replies, as a program sees them on the slave side of their ports.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <thread>

#include "boxsim.h"
#include "port_client.h"

namespace {

using boxsim::BoardKind;

const Bytes kIdentify{0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x51};
const Bytes kMajor{0xF5, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x58};
const Bytes kVersionQuery{0x07, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() {
    // Different majors, so that a reply shows which board and which command it answers.
    box_.Tx().SetVersion(7, 1, 2);
    box_.Rx().SetVersion(9, 3, 4);
  }
  boxsim::Board& Board(BoardKind kind) { return kind == BoardKind::Tx ? box_.Tx() : box_.Rx(); }
  PortClient& Client(BoardKind kind) { return kind == BoardKind::Tx ? tx_ : rx_; }

  boxsim::Box box_;
  PortClient tx_{box_.Tx().DevicePath()};
  PortClient rx_{box_.Rx().DevicePath()};
};

TEST_F(BoardTest, PortsOpenForTheClient) {
  ASSERT_TRUE(tx_.IsOpen());
  ASSERT_TRUE(rx_.IsOpen());
}

struct Exchange {
  const char* name;
  BoardKind board;
  Bytes sent;
  Bytes reply;
};
void PrintTo(const Exchange& c, std::ostream* os) {
  *os << c.name;
}

class BoardExchange : public BoardTest, public ::testing::WithParamInterface<Exchange> {};

// Each exchange is followed by the identification: its ID must come right after the expected
// reply, so a reply that is too long, too short or missing shows.
TEST_P(BoardExchange, RepliesExactly) {
  const Exchange& e = GetParam();
  const std::uint8_t id = e.board == BoardKind::Tx ? 105 : 150;
  Bytes expected = e.reply;
  expected.push_back(id);
  EXPECT_EQ(Client(e.board).Ask(Join({e.sent, kIdentify}), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BoardExchange,
    ::testing::Values(
        Exchange{"TxIdentify", BoardKind::Tx, {}, {}},
        Exchange{"TxMajor", BoardKind::Tx, kMajor, {7}},
        Exchange{"RxMajor", BoardKind::Rx, kMajor, {9}},
        Exchange{"TxVersion", BoardKind::Tx, kVersionQuery, {0xF8, 1, 2}},
        Exchange{"RxVersion", BoardKind::Rx, kVersionQuery, {0xF8, 3, 4}},
        // Storing the board's own ID: check bytes ECh (105) and BFh (150), "written".
        Exchange{"TxStoreOwnId", BoardKind::Tx, {0xF5, 0xB4, 0x00, 0x01, 0x00, 0x69, 0xEC}, {1}},
        Exchange{"RxStoreOwnId", BoardKind::Rx, {0xF5, 0xB4, 0x00, 0x01, 0x00, 0x96, 0xBF}, {1}},
        // Damaged frames get no reply at all; every byte counts in the check.
        Exchange{"CheckOffByOne", BoardKind::Tx, {0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x50}, {}},
        Exchange{"ParameterChanged", BoardKind::Rx, {0xF5, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x51}, {}},
        Exchange{"CommandChanged", BoardKind::Tx, {0xF5, 0xB2, 0x00, 0x01, 0x00, 0x00, 0x51}, {}},
        Exchange{"StoreWithOtherBoardsCheck",
                 BoardKind::Tx,
                 {0xF5, 0xB4, 0x00, 0x01, 0x00, 0x69, 0xBF},
                 {}},
        // A good frame of a command the boards do not know is not answered either.
        Exchange{"UnknownFramed", BoardKind::Rx, {0xF5, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x6A}, {}},
        // The LF level belongs to the Tx board, the speed switch to the Rx board only.
        Exchange{"TxLfLevel", BoardKind::Tx, {0x11, 0x01}, {0xEE}},
        Exchange{"RxIgnoresLfLevel", BoardKind::Rx, {0x11, 0x01}, {}},
        Exchange{"TxIgnoresSpeedSwitch", BoardKind::Tx, {0x04, 0x00}, {}},
        // Stray bytes are skipped one by one without losing the next command.
        Exchange{"StrayBytes", BoardKind::Rx, {0x00, 0xFF, 0x42}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, FramedCommandSentAsTheProgramDoesIsAnswered) {
  // The program pauses 10 ms after the command byte and writes one byte at a time.
  tx_.Send({0xF5, 0xB8});
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (std::size_t i = 2; i < kIdentify.size(); ++i) tx_.Send({kIdentify[i]});
  EXPECT_EQ(tx_.Read(1), Bytes{105});
}

TEST_F(BoardTest, StoringAnotherIdChangesTheIdentification) {
  EXPECT_EQ(tx_.Ask({0xF5, 0xB4, 0x00, 0x01, 0x00, 0x96, 0xBF}, 1), Bytes{1});
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{150});
}

struct VersionFault {
  const char* name;
  int firstByte;
  int bytesSent;
  Bytes reply;
};
void PrintTo(const VersionFault& c, std::ostream* os) {
  *os << c.name;
}

class VersionReply : public BoardTest, public ::testing::WithParamInterface<VersionFault> {};

TEST_P(VersionReply, SendsWhatItWasToldThenNothingMore) {
  const VersionFault& f = GetParam();
  box_.Rx().SetVersion(4, 0, 9);
  box_.Rx().SetVersionReply(f.firstByte, f.bytesSent);
  Bytes expected = f.reply;
  expected.push_back(150);
  EXPECT_EQ(rx_.Ask(Join({kVersionQuery, kIdentify}), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, VersionReply,
                         ::testing::Values(VersionFault{"Whole", 0xF8, 3, {0xF8, 0, 9}},
                                           VersionFault{"WrongFirst", 0xF7, 3, {0xF7, 0, 9}},
                                           VersionFault{"NoBuild", 0xF8, 2, {0xF8, 0}},
                                           VersionFault{"NoMinor", 0xF8, 1, {0xF8}},
                                           VersionFault{"Nothing", 0xF8, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, WrongIdIsAnswered) {
  box_.Tx().SetId(150);
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{150});
}

TEST_F(BoardTest, RegistersAreWrittenAndReadPerBoard) {
  EXPECT_EQ(tx_.Ask({0x0C, 0x80, 0x05, 0x01}, 2), (Bytes{0x05, 0x01}));
  EXPECT_EQ(tx_.Ask({0x0C, 0x00, 0x05, 0x00}, 2), (Bytes{0x05, 0x01}));
  EXPECT_EQ(box_.Tx().Register(0x05), 1);
  EXPECT_EQ(box_.Rx().Register(0x05), 0);
  EXPECT_EQ(rx_.Ask({0x0C, 0x00, 0x05, 0x00}, 2), (Bytes{0x05, 0x00}));

  box_.Rx().SetRegister(0x87, 0xF8);
  EXPECT_EQ(rx_.Ask({0x0C, 0x00, 0x87, 0x00}, 2), (Bytes{0x87, 0xF8}));
}

// The receiver-type query reads each channel's level with register commands on the Tx board.
class ChannelLevels : public BoardTest, public ::testing::WithParamInterface<std::array<int, 4>> {};

// Levels on both sides of the type thresholds, all four channels at once so that a wrong
// channel selection shows.
TEST_P(ChannelLevels, ReadBackThroughTheConverter) {
  const auto& levels = GetParam();
  for (int c = 0; c < 4; ++c) box_.Tx().SetChannelLevel(c, levels[c]);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ReadChannelLevel(tx_, c), levels[c]) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, ChannelLevels,
                         ::testing::Values(std::array<int, 4>{0, 31, 32, 97},
                                           std::array<int, 4>{98, 224, 225, 356},
                                           std::array<int, 4>{596, 597, 732, 733},
                                           std::array<int, 4>{860, 861, 914, 915},
                                           std::array<int, 4>{1023, 255, 256, 511}));

TEST_F(BoardTest, SetterArgumentsOutOfRangeAreRefused) {
  EXPECT_THROW(box_.Tx().SetChannelLevel(4, 0), std::invalid_argument);
  EXPECT_THROW(box_.Tx().SetChannelLevel(0, 1024), std::invalid_argument);
  EXPECT_THROW(box_.Tx().SetRegister(256, 0), std::invalid_argument);
  EXPECT_THROW(box_.Tx().SetVersionReply(0xF8, 4), std::invalid_argument);
  EXPECT_THROW(box_.Rx().SetId(-1), std::invalid_argument);
}

TEST_F(BoardTest, SilentBoardActsButAnswersNothing) {
  box_.Tx().SetSilent(true);
  const Bytes sent = Join({kIdentify, kMajor, kVersionQuery, {0x0C, 0x80, 0x05, 0x01}});
  tx_.Send(sent);
  // The board has taken in every byte (and dropped its replies) once they are all logged.
  ASSERT_TRUE(box_.Tx().WaitReceived(sent.size(), testwait::kHangLimit));
  box_.Tx().SetSilent(false);
  EXPECT_EQ(tx_.Ask(kMajor, 1), Bytes{7});
  EXPECT_EQ(box_.Tx().Register(0x05), 1);
}

struct SilencedCommand {
  const char* name;
  int command;
  Bytes sent;
  Bytes reply;
};
void PrintTo(const SilencedCommand& c, std::ostream* os) {
  *os << c.name;
}

class CommandSilence : public BoardTest, public ::testing::WithParamInterface<SilencedCommand> {};

// The next command after the silenced one must be answered first; once the silence is lifted the
// command is answered again.
TEST_P(CommandSilence, OnlyThatCommandGoesUnanswered) {
  const SilencedCommand& s = GetParam();
  const Bytes next = s.command == 0xB8 ? kMajor : kIdentify;
  const Bytes nextReply = s.command == 0xB8 ? Bytes{9} : Bytes{150};
  box_.Rx().SetCommandSilent(s.command, true);
  EXPECT_EQ(rx_.Ask(Join({s.sent, next}), 1), nextReply);
  box_.Rx().SetCommandSilent(s.command, false);
  const Bytes both = Join({s.reply, nextReply});
  EXPECT_EQ(rx_.Ask(Join({s.sent, next}), both.size()), both);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommandSilence,
    ::testing::Values(SilencedCommand{"Identify", 0xB8, kIdentify, {150}},
                      SilencedCommand{"Major", 0xB2, kMajor, {9}},
                      SilencedCommand{"Version", 0x07, kVersionQuery, {0xF8, 3, 4}},
                      SilencedCommand{"Register", 0x0C, {0x0C, 0x00, 0x05, 0x00}, {0x05, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, DelayedRepliesComeLateAndInOrder) {
  constexpr std::chrono::milliseconds kDelay{200};
  box_.Rx().SetReplyDelay(kDelay);
  rx_.Send(Join({kIdentify, kMajor}));
  const Bytes reply = rx_.Read(2);
  const auto arrived = std::chrono::steady_clock::now();
  EXPECT_EQ(reply, (Bytes{150, 9}));
  // A lower bound only: the reply may never come sooner than the delay after the command.
  const auto received = box_.Rx().Received();
  ASSERT_EQ(received.size(), 14u);
  EXPECT_GE(arrived - received.back().at, kDelay);
}

}  // namespace
