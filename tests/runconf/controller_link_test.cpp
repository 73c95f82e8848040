// The test-controller line reader and writer against the simulated controller on a
// pseudo-terminal.
#include "runconf/core/controller_link.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/hang_limit.h"
#include "controller.h"
#include "platform/serial_port.h"
#include "toolkit/core/hooks.h"

namespace {

using namespace std::chrono_literals;

// The same port number is given to the simulated controller and to SerialPort::Open.
constexpr int kCom = 9;

// Keeps each logged line so that a test can check the dropped-line message.
class RecordingLog : public toolkit::LogSink {
 public:
  void Add(std::string_view line) override { lines.emplace_back(line); }
  void Clear() override { lines.clear(); }
  int Show() override { return 0; }
  std::vector<std::string> lines;
};

class ControllerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place in the string's buffer.
    std::string pattern = std::filesystem::temp_directory_path() / "ctl-test-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    // The variable is set before the simulated controller is built and before the port is opened.
    setenv("TELLAVIX_PORTS", folder_.c_str(), 1);
    controller_ = std::make_unique<boxsim::TestController>(folder_, kCom);
    port_ = platform::SerialPort::Open(kCom, 9600, -1, -1);
    ASSERT_NE(port_, nullptr);
    // TearDown removes the sink before log_ is destroyed.
    toolkit::SetLogSink(&log_);
  }
  void TearDown() override {
    toolkit::SetLogSink(nullptr);
    // The port is closed before the simulated controller goes away.
    delete port_;
    controller_.reset();
    unsetenv("TELLAVIX_PORTS");
    std::filesystem::remove_all(folder_);
  }
  // The controller sends bytes; returns once all of them can be read.
  void Arrive(const std::string& bytes) {
    // Reads the queued byte count before sending, so that the wait below counts only the new
    // bytes.
    int before = 0;
    ioctl(port_->Fd(), FIONREAD, &before);
    controller_->Send(bytes);
    ASSERT_TRUE(controller_->WaitSent(testwait::kHangLimit));
    const bool arrived = testwait::Eventually(
        [&] {
          int n = 0;
          ioctl(port_->Fd(), FIONREAD, &n);
          return n >= before + static_cast<int>(bytes.size());
        },
        [] { std::this_thread::sleep_for(10ms); });
    ASSERT_TRUE(arrived) << "bytes did not arrive";
  }
  // The four state members are updated in place by each call. Later calls continue from them.
  bool Take() { return TakeControllerLine(port_, {buffer_, last_, history_, discarding_}); }

  std::string folder_;
  std::unique_ptr<boxsim::TestController> controller_;
  platform::SerialPort* port_ = nullptr;
  RecordingLog log_;
  std::string buffer_, last_;
  std::vector<std::string> history_;
  bool discarding_ = false;
};

// Each step: the bytes that arrive before one call, what the call returns, and the buffer, last
// reply and history after it.
struct Step {
  std::string arrive;
  bool taken;
  std::string buffer;
  std::string last;
  std::vector<std::string> history;
};
struct Script {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(ControllerLinkTest, LinesAreTakenOneACall) {
  // A CR ends a line and an LF is dropped wherever it appears. A lone CR gives an empty line that
  // is not taken. Only one line is taken per call, even when more are waiting.
  const Script scripts[] = {
      {"INIT in two parts", {{"IN", false, "IN", "", {}}, {"IT\r", true, "", "INIT", {"INIT"}}}},
      {"INIT, CR, LF, TRIG together",
       {{"INIT\r\nTRIG_100_48V/m_vertical_AM\r", true, "", "INIT", {"INIT"}},
        {"", true, "", "TRIG_100_48V/m_vertical_AM", {"INIT", "TRIG_100_48V/m_vertical_AM"}}}},
      {"a lone CR", {{"\r", false, "", "", {}}, {"STOP\r", true, "", "STOP", {"STOP"}}}},
      {"LF inside a line", {{"RF\nON:OK\n\r", true, "", "RFON:OK", {"RFON:OK"}}}},
      {"nothing", {{"", false, "", "", {}}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // The state and any leftover port input are cleared between scripts.
    buffer_.clear();
    last_.clear();
    history_.clear();
    for (const Step& step : s.steps) {
      if (!step.arrive.empty()) Arrive(step.arrive);
      EXPECT_EQ(Take(), step.taken);
      EXPECT_EQ(buffer_, step.buffer);
      EXPECT_EQ(last_, step.last);
      EXPECT_EQ(history_, step.history);
    }
    platform::DrainInput(port_);
  }
}

TEST_F(ControllerLinkTest, TheHistoryKeepsTheLastFiveLines) {
  // Six lines are taken, but only the last five stay in the history.
  Arrive("L1\rL2\rL3\rL4\rL5\rL6\r");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Take());
  EXPECT_EQ(history_, (std::vector<std::string>{"L2", "L3", "L4", "L5", "L6"}));
}

TEST_F(ControllerLinkTest, ALineAlreadyInTheBufferIsTakenBeforeThePort) {
  // A complete line already in the buffer is returned without reading the port first.
  buffer_ = "TRIG_EMUL\r";
  Arrive("INIT\r");
  EXPECT_TRUE(Take());
  EXPECT_EQ(last_, "TRIG_EMUL");
  EXPECT_TRUE(Take());
  EXPECT_EQ(last_, "INIT");
}

TEST_F(ControllerLinkTest, AClosedPortReportsNothing) {
  buffer_ = "INIT\r";
  // A null port returns false and leaves the buffer and history untouched.
  EXPECT_FALSE(TakeControllerLine(nullptr, {buffer_, last_, history_, discarding_}));
  EXPECT_EQ(buffer_, "INIT\r");
  EXPECT_TRUE(history_.empty());
}

TEST_F(ControllerLinkTest, ALineWithoutEndIsDroppedAtTheCapAndLoggedOnce) {
  // In pieces that the terminal's input queue holds.
  for (int i = 0; i < 6; ++i) {
    // Six half-cap pieces add up to three caps of text with no CR. The buffer never grows past the
    // cap.
    Arrive(std::string(kControllerLineMax / 2, 'A'));
    EXPECT_FALSE(Take());
    EXPECT_LE(buffer_.size(), kControllerLineMax);
  }
  Arrive("BBB\rINIT\r");
  // The CR after "BBB" ends the dropped line and takes nothing. The drop is logged only once.
  EXPECT_FALSE(Take());  // the tail of the long line
  EXPECT_TRUE(Take());
  EXPECT_EQ(last_, "INIT");
  EXPECT_EQ(history_, std::vector<std::string>{"INIT"});
  EXPECT_EQ(log_.lines, std::vector<std::string>{
                            "Controller link: a line longer than 4096 characters was dropped"});
}

TEST_F(ControllerLinkTest, LinesAreWrittenEachWithCR) {
  // Each text line is sent with a CR, and the blank line is kept. That gives five lines in all
  // with the INIT:OK below.
  WriteControllerLines(port_, TextLines("[RUNCONF]\r\nkey=1\r\n\r\nlast\n"));
  WriteControllerLine(port_, "INIT:OK");
  ASSERT_TRUE(controller_->WaitReceived(5, testwait::kHangLimit));
  std::vector<std::string> got;
  for (const auto& l : controller_->Received()) got.push_back(l.text);
  EXPECT_EQ(got, (std::vector<std::string>{"[RUNCONF]", "key=1", "", "last", "INIT:OK"}));
}

TEST_F(ControllerLinkTest, ARequestOffersTheLinesBeforeAndBesideItsAnswer) {
  // A trigger and an old answer wait in the port; another trigger comes before the answer.
  Arrive("TRIG_11\rRFOFF:OK\rTR");
  controller_->SetAnswerRF(false);
  std::vector<std::string> kept;
  int polls = 0;
  TControllerRequest r;
  r.request = "RFOFF";
  r.answer = "RFOFF:OK";
  r.pollCount = 500;  // returns at the answer
  r.pollMs = 1;
  r.wait = [&](int) {
    if (++polls == 1) {
      // The other trigger and a noise line arrive before the answer, which is sent once.
      Arrive("IG_12\rNOISE\r");
      controller_->SendLine("RFOFF:OK");
      ASSERT_TRUE(controller_->WaitSent(testwait::kHangLimit));
    }
    std::this_thread::sleep_for(10ms);
  };
  r.readLine = [this] { return Take(); };
  r.lastReply = [this]() -> const std::string& { return last_; };
  r.keep = [&](const std::string& line) { kept.push_back(line); };
  // Every line read before the answer is offered to keep. The answer sent after the request is not
  // in the kept list.
  EXPECT_FALSE(AskController(port_, r));
  // The old answer came before the request: offered, not taken as the answer.
  EXPECT_EQ(kept, (std::vector<std::string>{"TRIG_11", "RFOFF:OK", "TRIG_12", "NOISE"}));
  ASSERT_TRUE(controller_->WaitReceived(1, testwait::kHangLimit));
  EXPECT_EQ(controller_->Received()[0].text, "RFOFF");
}

TEST_F(ControllerLinkTest, AClosedPeerIsAFailureOfThePort) {
  EXPECT_EQ(port_->Failure(), "");
  Arrive("INIT\r");
  EXPECT_TRUE(Take());
  EXPECT_EQ(port_->Failure(), "");
  // Once the peer side closes, Take returns false and the port reports a failure that does not
  // clear.
  controller_.reset();  // the converter unplugged
  EXPECT_FALSE(Take());
  EXPECT_NE(port_->Failure(), "");
  // It stays failed.
  EXPECT_NE(port_->Failure(), "");
}

TEST(TextLines, EndsOfLine) {
  // Empty text gives no lines. CRLF, CR and LF each end a line, and a final line without an end is
  // still kept.
  EXPECT_EQ(TextLines(""), std::vector<std::string>{});
  EXPECT_EQ(TextLines("a"), std::vector<std::string>{"a"});
  EXPECT_EQ(TextLines("a\r\n\r\nb\rc\n"), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(TextLines("\n"), std::vector<std::string>{""});
}

}  // namespace
