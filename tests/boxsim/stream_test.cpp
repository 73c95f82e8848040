// The Rx board's sample stream as the program receives it: when it runs, its rate, its nibble
// layout, queued telegrams, a recorded file, and its end at the close.
#include <gtest/gtest.h>
#include <termios.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "boxsim.h"
#include "port_client.h"
#include "scratch_folder.h"

namespace {

const Bytes kIdentify{0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x51};
const Bytes kSpeedSwitch{0x04, 0x00};

// The levels of every sample, in time order: a byte's low nibble first.
std::vector<int> Samples(const Bytes& bytes) {
  std::vector<int> samples;
  for (const std::uint8_t b : bytes) {
    samples.push_back(b & 0x0F);
    samples.push_back(b >> 4);
  }
  return samples;
}

// One channel as the slicer sees it: (level, samples) for each run of equal levels.
using Runs = std::vector<std::pair<int, int>>;
Runs ChannelRuns(const std::vector<int>& samples, int channel) {
  Runs runs;
  for (const int sample : samples) {
    const int level = (sample >> channel) & 1;
    if (runs.empty() || runs.back().first != level) {
      runs.emplace_back(level, 1);
    } else {
      ++runs.back().second;
    }
  }
  return runs;
}

class StreamTest : public ::testing::Test {
 protected:
  // The program's way in: the switch while at 115200, then its own side to 1000000.
  void StartStream() {
    ASSERT_EQ(rx_.Ask(kSpeedSwitch, 1), Bytes{0xFB});
    ASSERT_TRUE(rx_.SetSpeed(B1000000));
  }

  boxsim::Box box_;
  boxsim::Board& board_ = box_.Rx();
  PortClient rx_{box_.Rx().DevicePath()};
};

TEST_F(StreamTest, StartsOnlyAtFullSpeedThenRunsAtFiftyThousandBytesASecond) {
  ASSERT_EQ(rx_.Ask(kSpeedSwitch, 1), Bytes{0xFB});
  EXPECT_TRUE(rx_.Read(1, testwait::kQuietWindow).empty())
      << "stream while the PC is still at 115200";
  // The stream can start only after the PC's switch, and it keeps to its schedule from its
  // start (a late pass sends what fell due, never more): a second of it cannot come sooner
  // than a second after the switch, however slow or loaded the machine is.
  const auto switched = std::chrono::steady_clock::now();
  ASSERT_TRUE(rx_.SetCustomSpeed(1000000));
  const Bytes stream = rx_.Read(50'001);
  ASSERT_EQ(stream.size(), 50'001u);
  EXPECT_GE(std::chrono::steady_clock::now() - switched, std::chrono::seconds(1));
  // Nothing queued: idle samples only, all channels low.
  EXPECT_EQ(std::count(stream.begin(), stream.end(), 0x00),
            static_cast<std::ptrdiff_t>(stream.size()));
  // Every byte read was counted as two samples sent; the count follows the write.
  EXPECT_TRUE(board_.WaitSamplesSent(2 * stream.size(), testwait::kHangLimit))
      << board_.SamplesSent();
}

struct Silence {
  const char* name;
  bool silent;
  bool switchAsked;
  int pcBaud;
};
void PrintTo(const Silence& c, std::ostream* os) {
  *os << c.name;
}

class NoStream : public StreamTest, public ::testing::WithParamInterface<Silence> {};

TEST_P(NoStream, NothingIsSent) {
  const Silence& s = GetParam();
  board_.SetSilent(s.silent);
  board_.QueueTelegram(1, "1010", 4, 0);
  if (s.switchAsked) {
    rx_.Send(kSpeedSwitch);
    ASSERT_TRUE(board_.WaitReceived(kSpeedSwitch.size(), testwait::kHangLimit));
    // Only the PC's speed is read from here on: the FB reply goes out first.
    EXPECT_EQ(s.silent ? rx_.Read(1, testwait::kQuietWindow) : rx_.Read(1),
              s.silent ? Bytes{} : Bytes{0xFB});
  }
  ASSERT_TRUE(rx_.SetCustomSpeed(s.pcBaud));
  EXPECT_TRUE(rx_.Read(1, testwait::kQuietWindow).empty());
  EXPECT_EQ(board_.SamplesSent(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Conditions, NoStream,
                         ::testing::Values(Silence{"SilentBoard", true, true, 1000000},
                                           Silence{"FullSpeedWithoutTheSwitch", false, false,
                                                   1000000},
                                           Silence{"PcAtAnotherSpeed", false, true, 921600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, QueuedSamplesArePairedLowNibbleFirstThenIdle) {
  board_.SetIdleLevels(0b0001);
  // Only the low four bits of an entry count; the odd last sample is paired with an idle one.
  board_.QueueSamples({0x2, 0x4, 0x8, 0xF3, 0x6});
  StartStream();
  EXPECT_EQ(rx_.Read(6), (Bytes{0x42, 0x38, 0x16, 0x11, 0x11, 0x11}));
}

struct Telegram {
  const char* name;
  int channel;
  int idleLevels;
  std::string chips;
  int chipSamples;
  int idleBefore;
  Runs runs;  // of the telegram's channel, up to the idle after it
};
void PrintTo(const Telegram& c, std::ostream* os) {
  *os << c.name;
}

class QueuedTelegram : public StreamTest, public ::testing::WithParamInterface<Telegram> {};

TEST_P(QueuedTelegram, ArrivesOnItsChannelWithItsRunLengths) {
  const Telegram& t = GetParam();
  board_.SetIdleLevels(t.idleLevels);
  board_.QueueTelegram(t.channel, t.chips, t.chipSamples, t.idleBefore);
  StartStream();
  const Bytes bytes = rx_.Read(64);
  ASSERT_EQ(bytes.size(), 64u);
  const std::vector<int> samples = Samples(bytes);

  Runs runs = ChannelRuns(samples, t.channel);
  ASSERT_EQ(runs.size(), t.runs.size() + 1);
  const int idle = (t.idleLevels >> t.channel) & 1;
  EXPECT_EQ(runs.back().first, idle) << "the idle level after the telegram";
  runs.pop_back();
  EXPECT_EQ(runs, t.runs);
  for (int other = 0; other < 4; ++other) {
    if (other == t.channel) continue;
    EXPECT_EQ(ChannelRuns(samples, other), (Runs{{(t.idleLevels >> other) & 1, 128}}))
        << "channel " << other;
  }
}

// Odd and even idle lengths start the telegram in either nibble; an idle-high channel shows
// the chips' low runs.
INSTANTIATE_TEST_SUITE_P(
    Layouts, QueuedTelegram,
    ::testing::Values(
        Telegram{"Receiver2",
                 2,
                 0b0001,
                 "1101000111",
                 3,
                 5,
                 {{0, 5}, {1, 6}, {0, 3}, {1, 3}, {0, 9}, {1, 9}}},
        Telegram{"Trigger", 0, 0b0000, "101", 7, 4, {{0, 4}, {1, 7}, {0, 7}, {1, 7}}},
        Telegram{"Receiver3IdleHigh", 3, 0b1111, "0110", 2, 3, {{1, 3}, {0, 2}, {1, 4}, {0, 2}}},
        Telegram{"Receiver1NoIdleBefore", 1, 0b0100, "1", 10, 0, {{1, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamTest, QueuedContentGoesOutInTheOrderItWasQueued) {
  board_.QueueTelegram(1, "11", 2, 0);
  board_.QueueSamples({0x8, 0x8});
  board_.QueueTelegram(2, "1", 2, 2);
  StartStream();
  EXPECT_EQ(rx_.Read(5), (Bytes{0x22, 0x22, 0x88, 0x00, 0x44}));
}

TEST_F(StreamTest, RecordedFilePlaysByteForByteThenIdle) {
  ScratchFolder scratch;
  const auto path = scratch.Path() / "acquisition.bin";
  Bytes recorded;
  std::uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    recorded.push_back(static_cast<std::uint8_t>(x >> 16));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(recorded.data()),
             static_cast<std::streamsize>(recorded.size()));

  // A single queued sample before: the file still starts on a byte of its own.
  board_.QueueSamples({0x7});
  board_.PlayFile(path.string());
  StartStream();
  const Bytes got = rx_.Read(1 + recorded.size() + 16);
  ASSERT_EQ(got.size(), 1 + recorded.size() + 16);
  EXPECT_EQ(got.front(), 0x07);
  EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), got.begin() + 1));
  EXPECT_EQ(Bytes(got.end() - 16, got.end()), Bytes(16, 0x00));
}

// Unpaced, the stream goes out as the PC takes it: a recording many times the backlog a slow
// PC is left, whole and in order, then idle; paced again, the clock's schedule starts afresh.
TEST_F(StreamTest, AnUnpacedStreamGivesAllOfALongRecordingAsItIsRead) {
  ScratchFolder scratch;
  const auto path = scratch.Path() / "long.bin";
  Bytes recorded;
  std::uint32_t x = 777;
  for (int i = 0; i < 400'000; ++i) {
    x = x * 1103515245u + 12345u;
    recorded.push_back(static_cast<std::uint8_t>(x >> 16));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(recorded.data()),
             static_cast<std::streamsize>(recorded.size()));
  board_.PlayFile(path.string());
  board_.SetStreamPaced(false);
  StartStream();
  Bytes got;
  while (got.size() < recorded.size()) {
    const Bytes part = rx_.Read(std::min<std::size_t>(4096, recorded.size() - got.size()));
    ASSERT_FALSE(part.empty()) << got.size();
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(got == recorded);
  board_.SetStreamPaced(true);
  EXPECT_EQ(rx_.Read(16), Bytes(16, 0x00));
  EXPECT_THROW(box_.Tx().SetStreamPaced(false), std::logic_error);
}

TEST_F(StreamTest, CloseStopsTheStreamAndTheNextOpenIsInCommandMode) {
  StartStream();
  ASSERT_TRUE(board_.WaitSamplesSent(2000, testwait::kHangLimit));
  // Unread stream bytes are left in the port at the close.
  rx_.Close();
  ASSERT_TRUE(board_.WaitHangUps(1, testwait::kHangLimit));
  const std::uint64_t sent = board_.SamplesSent();
  ASSERT_TRUE(rx_.Open());
  EXPECT_TRUE(rx_.Read(1, testwait::kQuietWindow).empty()) << "stream bytes after the close";
  EXPECT_EQ(board_.SamplesSent(), sent);
  EXPECT_FALSE(board_.Streaming());
  EXPECT_EQ(board_.PcBaud(), 115200);
  EXPECT_EQ(rx_.Ask(kIdentify, 1), Bytes{150});
  // Content queued meanwhile waits for the next stream.
  board_.QueueSamples({0x3, 0xC});
  StartStream();
  EXPECT_EQ(rx_.Read(2), (Bytes{0xC3, 0x00}));
}

TEST_F(StreamTest, BadContentIsRefused) {
  EXPECT_THROW(board_.QueueTelegram(4, "1", 1, 0), std::invalid_argument);
  EXPECT_THROW(board_.QueueTelegram(1, "10x", 1, 0), std::invalid_argument);
  EXPECT_THROW(board_.QueueTelegram(1, "1", 0, 0), std::invalid_argument);
  EXPECT_THROW(board_.QueueTelegram(1, "1", 1, -1), std::invalid_argument);
  EXPECT_THROW(board_.SetIdleLevels(16), std::invalid_argument);
  EXPECT_THROW(board_.PlayFile("/nonexistent/acquisition.bin"), std::system_error);
  EXPECT_THROW(box_.Tx().QueueSamples({0x1}), std::logic_error);
  EXPECT_THROW(box_.Tx().PlayFile("/dev/null"), std::logic_error);
  // Nothing refused reached the queue.
  StartStream();
  EXPECT_EQ(rx_.Read(4), Bytes(4, 0x00));
}

}  // namespace
