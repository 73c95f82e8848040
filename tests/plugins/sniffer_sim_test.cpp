// The Sniffer panel against the box simulator over pseudo-terminals: the known levels of a
// stream on the panel, Raz, Stop while the stream runs, the failures of the set-up, and the
// refusals between the monitor and a run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <functional>

#include "app/tfrm_main.h"
#include "boardlink/board_maintenance.h"
#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "plugins/tfrm_analysis.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using Clock = std::chrono::steady_clock;

constexpr int k433 = 200;  // receiver-type reading of an RF 433.92MHz receiver

std::string Text(const QLabel* l) {
  return FromQ(l->text());
}

// What the panel showed at one moment: the four levels and lblDelta3.
struct Shown {
  std::string levels;
  std::string delta3;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.levels << " / " << s.delta3;
}
Shown Panel(const TfrmAnalysis& plugins) {
  Shown s;
  for (QLabel* l : plugins.lblNiveauLogique) s.levels += Text(l);
  s.delta3 = Text(plugins.lblDelta[2]);
  return s;
}

class SnifferSimTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    box_->Tx().SetChannelLevel(1, k433);
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram("");
    frmRunConf->chk1->setChecked(false);
    prompts_.Clear();
  }
  void TearDown() override {
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    BoxProgramTest::TearDown();
  }
  // Presses Start and, while the monitor streams, calls `step` about every millisecond until it
  // returns true (the hang limit presses Stop instead); returns when the monitor is idle.
  void RunMonitor(std::function<bool()> step) {
    QTimer poll;
    const auto end = Clock::now() + testwait::kHangLimit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!frmAnalysis->butTestSniffer->isEnabled()) return;
      if (FromQ(frmAnalysis->butTestSniffer->text()) != "Stop") return;
      if (step()) {
        poll.stop();
      } else if (Clock::now() > end) {
        poll.stop();
        frmAnalysis->butTestSniffer->click();
      }
    });
    poll.start(1);
    frmAnalysis->butTestSniffer->click();
    poll.stop();
  }
  void ExpectPortsClosed() {
    EXPECT_FALSE(Boards().Tx().IsOpen());
    EXPECT_FALSE(Boards().Rx().IsOpen());
    EXPECT_FALSE(Boards().PortsHeldByMonitor);
    EXPECT_EQ(FromQ(frmAnalysis->butTestSniffer->text()), "Start");
    EXPECT_TRUE(frmAnalysis->butTestSniffer->isEnabled());
  }
};

// Board order: a byte carries its first sample in the low nibble, the monitor takes the high
// nibble first. Every level here changes on an even sample, so both orders give the same runs.
// Each phase holds its display for many periods, so that the test sees it on a loaded machine.
constexpr std::size_t kPhase = 200000;  // samples: 2 s of stream, 20 display periods
std::vector<std::uint8_t> KnownLevels() {
  std::vector<std::uint8_t> s(2 * kPhase + 100000, 0x03);  // channels 0 and 1 high, 2 and 3 low
  auto high = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) s[i] |= 0x04;
  };
  // First phase: one low sample on channel 1 in every period; on channel 2 widths 10, 12, 10,
  // 12, ... after 200 low samples.
  for (std::size_t p = 0; p < kPhase; p += 10000) s[p + 5000] &= ~0x02;
  for (std::size_t at = 200, k = 0; at + 22 < kPhase; at += 22, ++k) high(at, at + 10);
  // Second phase: one width of 20, then channel 2 stays low.
  high(kPhase + 200, kPhase + 220);
  // Third phase, after the Raz: widths 20, 20, 20.
  high(2 * kPhase, 2 * kPhase + 20);
  high(2 * kPhase + 40, 2 * kPhase + 60);
  return s;
}

TEST_F(SnifferSimTest, ShowsTheKnownLevelsOfTheStreamAndStopsItWithBothPortsClosed) {
  box_->Rx().SetIdleLevels(0x03);
  box_->Rx().QueueSamples(KnownLevels());
  std::vector<Shown> shown;
  std::uint32_t razAt = 0;
  int hangUpsWhileStreaming = -1;
  std::uint32_t samplesAtStop = 0;
  RunMonitor([&] {
    const std::uint32_t n = frmAnalysis->Sniffer.SampleCount();
    const std::size_t want = shown.size();
    if (want == 0 && n >= 20000 && n < kPhase - 10000) shown.push_back(Panel(*frmAnalysis));
    if (want == 1 && n >= kPhase + 30000 && n < 2 * kPhase - 50000) {
      shown.push_back(Panel(*frmAnalysis));
      frmAnalysis->butSnifferRaz->click();
      razAt = n;
    }
    if (want == 2 && n >= razAt + 20000 && n < 2 * kPhase) shown.push_back(Panel(*frmAnalysis));
    if (want == 3 && n >= 2 * kPhase + 20000) {
      shown.push_back(Panel(*frmAnalysis));
      hangUpsWhileStreaming = box_->Rx().HangUps();
      EXPECT_TRUE(box_->Rx().Streaming());
      EXPECT_EQ(box_->Rx().PcBaud(), 1000000);
      frmAnalysis->butTestSniffer->click();
      samplesAtStop = frmAnalysis->Sniffer.SampleCount();
      return true;
    }
    return false;
  });

  ASSERT_EQ(shown.size(), 4u) << frmAnalysis->Sniffer.SampleCount();
  EXPECT_EQ(shown[0], (Shown{"H||L", "10 100"}));
  EXPECT_EQ(shown[1], (Shown{"HHLL", "10 100"}));  // the width of 20 reset the stability...
  EXPECT_EQ(shown[2], (Shown{"HHLL", "0 0"}));     // ...and Raz the best values
  EXPECT_EQ(shown[3], (Shown{"HHLL", "20 3"}));    // so that three widths of 20 give 3
  EXPECT_EQ(Text(frmAnalysis->lblChannel[1]), Boards().ReceiverName(2));
  EXPECT_NE(Text(frmAnalysis->lblChannel[1]), "?");

  // Stop, pressed while the stream keeps coming, ends the reading at once: not a sample after it.
  EXPECT_EQ(frmAnalysis->Sniffer.SampleCount(), samplesAtStop);
  ExpectPortsClosed();
  EXPECT_TRUE(box_->Rx().WaitHangUps(hangUpsWhileStreaming + 1, testwait::kHangLimit));
  EXPECT_FALSE(box_->Rx().Streaming());
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

TEST_F(SnifferSimTest, AFailedSetUpStreamsNothingAndClosesBothPorts) {
  struct Case {
    const char* name;
    std::function<void(boxsim::Box&)> fault;
    const char* logLine;  // nullptr: the connection logs its own
    const char* receiver;
  };
  const Case cases[] = {
      {"speed switch refused", [](boxsim::Box& b) { b.Rx().SetSpeedSwitchReply(0x00); },
       "Hardware command 0x04 not recognized", nullptr},
      {"Rx board silent", [](boxsim::Box& b) { b.Rx().SetSilent(true); }, nullptr, "?"},
      {"Tx board silent", [](boxsim::Box& b) { b.Tx().SetSilent(true); }, nullptr, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box_->Rx().SetSpeedSwitchReply(0xFB);
    box_->Rx().SetSilent(false);
    box_->Tx().SetSilent(false);
    c.fault(*box_);
    prompts_.Clear();
    const std::size_t logged = LogLines().size();
    frmMain->Modified = false;
    frmAnalysis->butTestSniffer->click();
    ExpectPortsClosed();
    // The ports found on the way are no edit of the configuration.
    EXPECT_FALSE(frmMain->Modified);
    EXPECT_FALSE(box_->Rx().Streaming());
    if (c.logLine) {
      ASSERT_GT(LogLines().size(), logged);
      EXPECT_EQ(LogLines().back(), c.logLine);
      ASSERT_FALSE(prompts_.records.empty());
      EXPECT_EQ(prompts_.records.back().text, "frmLog");  // the log window is shown
    }
    if (c.receiver) {
      for (QLabel* l : frmAnalysis->lblChannel) EXPECT_EQ(Text(l), c.receiver);
    }
  }
}

TEST_F(SnifferSimTest, TheMonitorAndARunRefuseEachOther) {
  // While the monitor streams, a run start is refused and the monitor keeps its ports.
  int refused = -1;
  PortHandle rx = nullptr;
  RunMonitor([&] {
    rx = Boards().Rx().Port();
    refused = frmRun->StartRun();
    EXPECT_EQ(Boards().Rx().Port(), rx);
    EXPECT_TRUE(box_->Rx().Streaming());
    frmAnalysis->butTestSniffer->click();
    return true;
  });
  EXPECT_EQ(refused, 1);
  EXPECT_FALSE(frmRun->Session().Running);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"SNIFFER : Stop the Sniffer before starting a run"});
  ExpectPortsClosed();

  // While a run is active, Start is refused before any port is touched.
  ASSERT_EQ(frmRun->StartRun(), 0);
  prompts_.Clear();
  box_->Rx().ClearReceived();
  box_->Tx().ClearReceived();
  PortHandle runRx = Boards().Rx().Port();
  frmAnalysis->butTestSniffer->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"SNIFFER : Not available while a run is active"});
  EXPECT_EQ(Boards().Rx().Port(), runRx);
  EXPECT_TRUE(Bytes(box_->Rx()).empty());
  EXPECT_TRUE(Bytes(box_->Tx()).empty());
  EXPECT_EQ(FromQ(frmAnalysis->butTestSniffer->text()), "Start");
  EXPECT_TRUE(frmRun->Session().Running);
  frmRun->StopRun();

  // Nor while the boards are under maintenance.
  prompts_.Clear();
  box_->Rx().ClearReceived();
  {
    boardlink::BoardMaintenance maintenance;
    frmAnalysis->butTestSniffer->click();
  }
  EXPECT_EQ(
      prompts_.MessageTexts(),
      std::vector<std::string>{"SNIFFER : Not available while the boards are under maintenance"});
  EXPECT_TRUE(Bytes(box_->Rx()).empty());
  ExpectPortsClosed();
}

}  // namespace
