// The Tx board's LF emission as the program meets it: frame and carrier commands, the FE of
// each frame, the end of a burst, the stop, and the faults the board can be given.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "boxsim.h"
#include "port_client.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Single-byte replies and reports of the Tx board as these tests expect them: kLevelTaken answers
// the level command, kFrameTaken a frame command and kCarrierTaken a carrier command. kFE comes
// once per frame emitted, and kFF comes when an emission ends.
constexpr std::uint8_t kLevelTaken = 0xEE;
constexpr std::uint8_t kFrameTaken = 0xFC;
constexpr std::uint8_t kCarrierTaken = 0xED;
constexpr std::uint8_t kFE = 0xFE;
constexpr std::uint8_t kFF = 0xFF;

// The Tx board answers this identification with the single byte 105. Tests send it after an
// emission to prove that no stray report is still queued ahead of that answer.
const Bytes kIdentify{0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x51};
// kStop ends an emission at once, while kEnd lets the frame under way finish. With no emission
// running, neither gets a reply.
const Bytes kStop{0x00};
const Bytes kEnd{0xFF};

// Concatenates the parts in order; an empty list gives an empty vector.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A frame command on the 125.0 kHz carrier code, laid out as the program sends it.
Bytes Frame(int count, int interframe, const Bytes& pairs, std::uint8_t low = 0x0A,
            std::uint8_t high = 0x01) {
  // count, interframe and the pair count are cast to one byte each, so each must be 0..255 or it
  // wraps. The pair count tells the board where the command ends, so 200 pairs fit but 256 would
  // be sent as 0.
  Bytes command{0x03,
                0x05,
                0x09,
                0x05,
                0x00,
                low,
                static_cast<std::uint8_t>(count),
                static_cast<std::uint8_t>(interframe),
                high,
                static_cast<std::uint8_t>(pairs.size())};
  command.insert(command.end(), pairs.begin(), pairs.end());
  return command;
}

// The four count bytes follow the five header bytes; CarrierLengthsFromTheirCount shows which
// counts give which milliseconds.
Bytes Carrier(const Bytes& count) {
  return Join({{0x12, 0x05, 0x09, 0x05, 0x00}, count});
}

// Repeat("0101", 4) gives sixteen characters; zero or negative times give "".
std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Fixture: one simulated box per test, with a client already opened on its Tx board.
class LfTest : public ::testing::Test {
 protected:
  // Reads up to and including the first byte equal to last; what came before it in front.
  Bytes ReadThrough(std::uint8_t last) {
    Bytes got;
    while (true) {
      // Reads one byte at a time, each with the client's default timeout, so nothing after the
      // terminator is consumed and later reads still see it.
      const Bytes one = tx_.Read(1);
      // On timeout the bytes so far come back without the terminator, which is why callers check
      // back() and non-emptiness.
      if (one.empty()) return got;
      got.push_back(one[0]);
      if (one[0] == last) return got;
    }
  }

  // Declared first so the box exists before board_ and tx_ are initialised from it, since members
  // are built in declaration order.
  boxsim::Box box_;
  boxsim::Board& board_ = box_.Tx();
  // Opened in the constructor, so every test starts with a raw 115200 baud connection to the Tx
  // board.
  PortClient tx_{box_.Tx().DevicePath()};
};

TEST_F(LfTest, FiniteBurstIsTakenReportsEachFrameAndEnds) {
  board_.SetFramePeriod(milliseconds(20));
  const auto sent = Clock::now();
  // Count 3 is a finite burst: one kFrameTaken, then one kFE per frame and the closing kFF, five
  // bytes in all. With a 20 ms period this takes at least 60 ms.
  tx_.Send(Frame(3, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(5), (Bytes{kFrameTaken, kFE, kFE, kFE, kFF}));
  EXPECT_GE(Clock::now() - sent, milliseconds(60));
  EXPECT_FALSE(board_.Emitting());
  EXPECT_EQ(board_.FeSent(), 3u);
  // Nothing more comes after the end.
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{105});
}

TEST_F(LfTest, FramePeriodIsTheChipsAtTheirDurationPlusTheInterframe) {
  // 400 chips of 100 us (divider 100): 40 ms a frame, then 60 ms before the next.
  const Bytes pairs{0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x4A};
  const auto sent = Clock::now();
  // Without SetFramePeriod the period comes from the frame itself. Two frames give 40 ms of chips,
  // a 60 ms pause and 40 ms of chips, hence at least 140 ms.
  tx_.Send(Frame(2, 60, pairs, 0x64, 0x01));
  EXPECT_EQ(tx_.Read(4), (Bytes{kFrameTaken, kFE, kFE, kFF}));
  EXPECT_GE(Clock::now() - sent, milliseconds(140));
  ASSERT_EQ(board_.Emissions().size(), 1u);
  // The record keeps the decoded chips as a string, one character per chip.
  EXPECT_EQ(board_.Emissions()[0].chips.size(), 400u);
}

// One row of the frame-decoding table: the level code sent first and the frame command. It also
// holds the count, interframe, chip string and chip duration in microseconds that the record must
// show; for example, low byte 0x32 gives 50 us chips.
struct Decoding {
  const char* name;
  std::uint8_t level;
  Bytes frame;
  int count;
  int interframe;
  std::string chips;
  int chipUs;
};
// Prints only the row's name, so gtest messages do not dump the byte vectors.
void PrintTo(const Decoding& c, std::ostream* os) {
  *os << c.name;
}

class FrameDecoding : public LfTest, public ::testing::WithParamInterface<Decoding> {};

// The identification right after the frame must be answered at once: a command length taken
// wrongly from the pair count would swallow it or cut the frame short.
TEST_P(FrameDecoding, RecordsTheFrameAsSent) {
  const Decoding& d = GetParam();
  // A 10 s period keeps the first kFE from arriving during the test, so exactly three reply bytes
  // are expected.
  board_.SetFramePeriod(milliseconds(10'000));
  // Level command, frame and identification go in one write. The board must split them itself,
  // answering kLevelTaken, kFrameTaken and 105 in that order.
  EXPECT_EQ(tx_.Ask(Join({{0x11, d.level}, d.frame, kIdentify}), 3),
            (Bytes{kLevelTaken, kFrameTaken, 105}));
  EXPECT_EQ(board_.LfLevelCode(), d.level);
  const auto emissions = board_.Emissions();
  ASSERT_EQ(emissions.size(), 1u);
  const boxsim::LfEmission& e = emissions[0];
  // A frame command is recorded with carrier false, together with the whole command as sent.
  EXPECT_FALSE(e.carrier);
  EXPECT_EQ(e.command, d.frame);
  EXPECT_EQ(e.levelCode, d.level);
  EXPECT_EQ(e.count, d.count);
  EXPECT_EQ(e.interframe, d.interframe);
  EXPECT_EQ(e.chips, d.chips);
  EXPECT_EQ(e.chipUs, d.chipUs);
}

// Gives 100 repetitions of two pair bytes, 200 in all, still inside the one-byte pair count.
Bytes ManyPairs() {
  Bytes pairs;
  for (int i = 0; i < 100; ++i) pairs.insert(pairs.end(), {0x1A, 0x15});
  return pairs;
}

// The four millisecond bit times are two chips a bit; any other has the divider in its low byte.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameDecoding,
    ::testing::Values(
        Decoding{"OnePair", 0x2E, Frame(1, 0, {0x4A}, 0xE1, 0x04), 1, 0, Repeat("1010", 4), 500},
        Decoding{"RepeatZeroIsSixteen", 0x00, Frame(0, 10, {0x05}, 0x81, 0x14), 0, 10,
                 Repeat("0101", 16), 2500},
        Decoding{"SixteenThenOne", 0x3F, Frame(255, 255, {0x05, 0x15}, 0x09, 0x28), 255, 255,
                 Repeat("0101", 17), 5000},
        Decoding{"MixedNibbles", 0x15, Frame(2, 1, {0x2F, 0x10, 0x31}, 0x49, 0xC4), 2, 1,
                 "11111111"
                 "0000"
                 "000100010001",
                 25000},
        Decoding{"NoPairs", 0x29, Frame(1, 5, {}, 0x32), 1, 5, "", 50},
        Decoding{"Divider255", 0x3A, Frame(3, 0, {0xF0}, 0xFF), 3, 0, Repeat("0000", 15), 255},
        Decoding{"TwoHundredPairs", 0x31, Frame(1, 0, ManyPairs(), 0x64), 1, 0,
                 Repeat("10100101", 100), 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LfTest, LevelCodeIsNoneUntilTheFirstLevelCommand) {
  // LfLevelCode is -1 until a level command has been taken on this board.
  EXPECT_EQ(board_.LfLevelCode(), -1);
  board_.SetFramePeriod(milliseconds(10'000));
  // The stop ends the frame: the replies are kFrameTaken and kFF only. The record still stores -1
  // as its level.
  EXPECT_EQ(tx_.Ask(Join({Frame(1, 0, {0x11}), kStop}), 2), (Bytes{kFrameTaken, kFF}));
  ASSERT_EQ(board_.Emissions().size(), 1u);
  EXPECT_EQ(board_.Emissions()[0].levelCode, -1);
  board_.ClearEmissions();
  EXPECT_TRUE(board_.Emissions().empty());
}

TEST_F(LfTest, ContinuousBurstRunsUntilTheStop) {
  board_.SetFramePeriod(milliseconds(20));
  // Count 0 is continuous: frames are reported with kFE until a stop comes.
  tx_.Send(Frame(0, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(4), (Bytes{kFrameTaken, kFE, kFE, kFE}));
  EXPECT_TRUE(board_.Emitting());
  // At 20 ms a frame, more kFE may already be queued when the stop is taken. The rest is therefore
  // read up to kFF, and every byte before it must be kFE.
  tx_.Send(kStop);
  // Reports already on their way come first.
  const Bytes rest = ReadThrough(kFF);
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), kFF);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end() - 1, [](std::uint8_t b) { return b == kFE; }));
  EXPECT_FALSE(board_.Emitting());
  // The identification is answered alone, so no kFE follows the kFF.
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{105});
}

TEST_F(LfTest, EndLetsTheFrameUnderWayFinish) {
  // 100 ms frames let kEnd arrive inside a frame, whose kFE must then come before kFF.
  board_.SetFramePeriod(milliseconds(100));
  tx_.Send(Frame(0, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(2), (Bytes{kFrameTaken, kFE}));
  tx_.Send(kEnd);
  const Bytes rest = ReadThrough(kFF);
  ASSERT_GE(rest.size(), 2u) << "the frame under way is reported before the end";
  EXPECT_EQ(rest.back(), kFF);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end() - 1, [](std::uint8_t b) { return b == kFE; }));
  EXPECT_FALSE(board_.Emitting());
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{105});
}

TEST_F(LfTest, EndBetweenFramesIsAtOnce) {
  // Four chips of 10 us, then 255 ms before the next frame: the end falls in that pause.
  tx_.Send(Frame(0, 255, {0x1A}));
  EXPECT_EQ(tx_.Read(2), (Bytes{kFrameTaken, kFE}));
  tx_.Send(kEnd);
  // Between frames no frame is under way, so kFF is the very next byte.
  EXPECT_EQ(tx_.Read(1), Bytes{kFF});
  EXPECT_FALSE(board_.Emitting());
}

TEST_F(LfTest, StopAndEndWithoutAnEmissionAreNotAnswered) {
  // Only the 105 comes back; a reply to either of the first two bytes would be read in its place.
  EXPECT_EQ(tx_.Ask(Join({kStop, kEnd, kIdentify}), 1), Bytes{105});
}

TEST_F(LfTest, AnotherCommandDropsTheEmissionWithoutAWord) {
  board_.SetFramePeriod(milliseconds(20));
  tx_.Send(Frame(0, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(2), (Bytes{kFrameTaken, kFE}));
  // Any other command during an emission ends it with no kFF. Its reply follows whatever kFE
  // reports were already queued.
  tx_.Send({0x07, 0x00});
  // Reads through the 0xF8 that starts the reply; two more bytes complete it.
  const Bytes upToVersion = ReadThrough(0xF8);
  ASSERT_FALSE(upToVersion.empty());
  EXPECT_EQ(upToVersion.back(), 0xF8);
  EXPECT_EQ(tx_.Read(2), (Bytes{1, 1}));
  EXPECT_FALSE(board_.Emitting());
  // The quiet window shows that no kFE or kFF follows once the emission was dropped.
  EXPECT_TRUE(tx_.Read(1, testwait::kQuietWindow).empty());
}

TEST_F(LfTest, CloseDropsTheEmission) {
  board_.SetFramePeriod(milliseconds(20));
  tx_.Send(Frame(0, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(1), Bytes{kFrameTaken});
  // Closing hangs the line up; WaitHangUps waits until the board has seen it before Emitting is
  // checked.
  tx_.Close();
  ASSERT_TRUE(board_.WaitHangUps(1, testwait::kHangLimit));
  EXPECT_FALSE(board_.Emitting());
  ASSERT_TRUE(tx_.Open());
  EXPECT_TRUE(tx_.Read(1, testwait::kQuietWindow).empty());
}

TEST_F(LfTest, CarrierIsTakenThenEndsAfterItsTime) {
  const Bytes second = Carrier({0x01, 0x08, 0xA2, 0x20});
  // The level is set first so the carrier record can be checked for its level code.
  ASSERT_EQ(tx_.Ask({0x11, 0x2E}, 1), Bytes{kLevelTaken});
  const auto sent = Clock::now();
  tx_.Send(second);
  // A carrier is acknowledged with kCarrierTaken and keeps emitting until its time runs out. kFF
  // then comes without any stop.
  EXPECT_EQ(tx_.Read(1), Bytes{kCarrierTaken});
  EXPECT_TRUE(board_.Emitting());
  EXPECT_EQ(tx_.Read(1), Bytes{kFF});
  // This count gives 1000 ms, so kFF cannot arrive sooner.
  EXPECT_GE(Clock::now() - sent, milliseconds(1000));
  ASSERT_EQ(board_.Emissions().size(), 1u);
  const boxsim::LfEmission e = board_.Emissions()[0];
  EXPECT_TRUE(e.carrier);
  EXPECT_EQ(e.carrierMs, 1000);
  EXPECT_EQ(e.levelCode, 0x2E);
  EXPECT_EQ(e.command, second);
  EXPECT_EQ(board_.FeSent(), 0u);
}

TEST_F(LfTest, CarrierLengthsFromTheirCount) {
  struct Case {
    Bytes count;
    int ms;
  };
  // Each count with the carrierMs its record must show; the largest count still fits in an int.
  const Case cases[] = {
      {{0x01, 0x01, 0x02, 0xF4}, 1},
      {{0xEF, 0x6C, 0x29, 0x00}, 8'000'000},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 8'556'248},
      // At the offset and below it there is no time left.
      {{0x01, 0x01, 0x01, 0x00}, 0},
      {{0x00, 0x00, 0x00, 0x05}, 0},
  };
  for (const Case& c : cases) {
    // Cleared each round so the single record checked belongs to this case.
    board_.ClearEmissions();
    // Long carriers end at the stop, short ones by themselves: one FF either way, and only the
    // stop can end the long ones this soon.
    tx_.Send(Join({Carrier(c.count), kStop}));
    // Exactly kCarrierTaken and then kFF, with nothing between: carriers send no kFE.
    EXPECT_EQ(ReadThrough(kFF), (Bytes{kCarrierTaken, kFF})) << c.ms;
    ASSERT_EQ(board_.Emissions().size(), 1u);
    EXPECT_EQ(board_.Emissions()[0].carrierMs, c.ms);
  }
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{105});
}

TEST_F(LfTest, IgnoredStopsInEachEmission) {
  // One stop is ignored per emission. The loop runs twice to show that the count starts again with
  // each new emission.
  board_.SetIgnoredStops(1);
  board_.SetFramePeriod(milliseconds(20));
  for (int emission = 0; emission < 2; ++emission) {
    tx_.Send(Frame(0, 0, {0x4A}));
    EXPECT_EQ(tx_.Read(1), Bytes{kFrameTaken});
    tx_.Send(kStop);
    // Still emitting: frames go on being reported.
    EXPECT_EQ(tx_.Read(3), (Bytes{kFE, kFE, kFE})) << emission;
    EXPECT_TRUE(board_.Emitting());
    tx_.Send(kStop);
    // The second stop is obeyed; kFE bytes already queued may come before kFF.
    EXPECT_EQ(ReadThrough(kFF).back(), kFF) << emission;
    EXPECT_FALSE(board_.Emitting());
  }
}

TEST_F(LfTest, FeBeforeFc) {
  // The fault sends an extra kFE ahead of kFrameTaken. A one-frame burst then gives FE, FC, FE,
  // FF, and FeSent counts both kFE bytes.
  board_.SetFeBeforeFc(true);
  board_.SetFramePeriod(milliseconds(20));
  tx_.Send(Frame(1, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(4), (Bytes{kFE, kFrameTaken, kFE, kFF}));
  EXPECT_EQ(board_.FeSent(), 2u);
}

TEST_F(LfTest, DelayedAcknowledgementIsNotOvertakenByTheReports) {
  constexpr milliseconds kDelay{150};
  // Replies are held back 150 ms. The kFE reports of frames finished meanwhile must still wait
  // behind kFrameTaken.
  board_.SetReplyDelay(kDelay);
  board_.SetFramePeriod(milliseconds(20));
  const auto sent = Clock::now();
  tx_.Send(Frame(2, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(1), Bytes{kFrameTaken});
  EXPECT_GE(Clock::now() - sent, kDelay);
  EXPECT_EQ(tx_.Read(3), (Bytes{kFE, kFE, kFF}));
}

TEST_F(LfTest, SilencedAcknowledgementLeavesTheReports) {
  board_.SetFramePeriod(milliseconds(20));
  // Silencing 0x03, the frame command's first byte, drops only its kFrameTaken; the reports still
  // come.
  board_.SetCommandSilent(0x03, true);
  tx_.Send(Frame(2, 0, {0x4A}));
  EXPECT_EQ(tx_.Read(3), (Bytes{kFE, kFE, kFF}));

  // Same for the carrier command: the 1 ms carrier still ends with kFF.
  board_.SetCommandSilent(0x12, true);
  tx_.Send(Carrier({0x01, 0x01, 0x02, 0xF4}));
  EXPECT_EQ(tx_.Read(1), Bytes{kFF});

  // A silent board emits all the same, and says nothing of it.
  board_.SetSilent(true);
  tx_.Send(Frame(1, 0, {0x4A}));
  // This test makes three emissions in all. FeSent stays at the first burst's two, since the
  // silent board sent no kFE for its frame.
  ASSERT_TRUE(board_.WaitEmissions(3, testwait::kHangLimit));
  EXPECT_TRUE(tx_.Read(1, testwait::kQuietWindow).empty());
  EXPECT_EQ(board_.FeSent(), 2u);
}

TEST_F(LfTest, SilencedStopOrEndStillEndsTheEmission) {
  // Long frames: the stop and the end come in the first one.
  board_.SetFramePeriod(milliseconds(300));
  // Neither the stop nor the end gets its kFF back.
  board_.SetCommandSilent(0x00, true);
  board_.SetCommandSilent(0xFF, true);

  const Bytes frame = Frame(0, 0, {0x4A});
  tx_.Send(Join({frame, kStop}));
  EXPECT_EQ(tx_.Read(1), Bytes{kFrameTaken});
  // With no reply to wait for, the received log shows when the board has taken the stop byte after
  // the frame. Only then is Emitting checked.
  ASSERT_TRUE(board_.WaitReceived(frame.size() + 1, testwait::kHangLimit));
  EXPECT_FALSE(board_.Emitting());
  EXPECT_EQ(tx_.Ask(kIdentify, 1), Bytes{105});

  tx_.Send(Join({frame, kEnd}));
  EXPECT_EQ(tx_.Read(1), Bytes{kFrameTaken});
  // The end lets the first frame finish, so its kFE still comes.
  ASSERT_TRUE(board_.WaitFeSent(1, testwait::kHangLimit));
  EXPECT_FALSE(board_.Emitting());
  // The pending kFE is read first and then 105, so nothing else was queued.
  EXPECT_EQ(tx_.Ask(kIdentify, 2), (Bytes{kFE, 105}));
}

TEST_F(LfTest, RxBoardHasNoLfOutputAndBadSettingsAreRefused) {
  boxsim::Board& rx = box_.Rx();
  // The Rx board has no LF output: every LF query and setting on it throws logic_error.
  EXPECT_THROW(rx.LfLevelCode(), std::logic_error);
  EXPECT_THROW(rx.Emissions(), std::logic_error);
  EXPECT_THROW(rx.ClearEmissions(), std::logic_error);
  EXPECT_THROW(rx.WaitEmissions(1, milliseconds(1)), std::logic_error);
  EXPECT_THROW(rx.Emitting(), std::logic_error);
  EXPECT_THROW(rx.FeSent(), std::logic_error);
  EXPECT_THROW(rx.WaitFeSent(1, milliseconds(1)), std::logic_error);
  EXPECT_THROW(rx.SetFramePeriod(milliseconds(10)), std::logic_error);
  EXPECT_THROW(rx.SetIgnoredStops(1), std::logic_error);
  EXPECT_THROW(rx.SetFeBeforeFc(true), std::logic_error);

  // On the Tx board, a negative period and ignored stops outside 0..255 throw invalid_argument.
  EXPECT_THROW(board_.SetFramePeriod(milliseconds(-1)), std::invalid_argument);
  EXPECT_THROW(board_.SetIgnoredStops(-1), std::invalid_argument);
  EXPECT_THROW(board_.SetIgnoredStops(256), std::invalid_argument);
}

}  // namespace
