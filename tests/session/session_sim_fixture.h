// The run session against the box simulator with no window at all: started from a configuration
// built in the model, its timers and its clock run by a message loop of the test's own, what it
// sent read in the simulator's trace and what it received in its result files.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardlink/boards.h"
#include "boxsim.h"
#include "common/captured_log.h"
#include "common/hang_limit.h"
#include "common/lf_frame_item.h"
#include "common/simulated_replies.h"
#include "common/telegram_chips.h"
#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "model/run_conf_settings.h"
#include "runconf/controller/controller_run.h"
#include "runconf/controller/test_controller.h"
#include "session/run_session.h"
#include "session_doubles.h"

namespace session_sim {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int k433 = 200;        // the receiver-type reading of RF 433.92MHz
constexpr int kChipSamples = 5;  // 9600 bauds: a chip of 52 us is 5 samples of 10 us

// The run states an observer was told, and the messages it was asked to show.
class Watcher final : public RunObserver {
 public:
  explicit Watcher(const std::unique_ptr<RunSession>& session) : session_(session) {}
  void RunStateChanged() override {
    static constexpr const char* kNames[] = {"Idle", "Starting", "Running", "Stopping"};
    states.emplace_back(kNames[static_cast<int>(session_->State)]);
  }
  void MessageToShow(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> states;
  std::vector<std::string> messages;

 private:
  const std::unique_ptr<RunSession>& session_;
};

class SessionSimTest : public ::testing::Test {
 protected:
  SessionSimTest() {
    std::string pattern = (fs::temp_directory_path() / "session-sim-XXXXXX").string();
    home_ = mkdtemp(pattern.data());
    setenv("TELLAVIX_HOME", home_.c_str(), 1);
    configuration_ = home_ + "/Bench.cfg";
    setenv("TELLAVIX_PORTS", box_.PortFolder().c_str(), 1);
    for (int channel : {0, 2, 3}) box_.Tx().SetChannelLevel(channel, 0);
    box_.Tx().SetChannelLevel(1, k433);
    std::ofstream(configuration_, std::ios::binary) << "[RUN]\r\n";

    // Three LF frames (a plain one, one of an ID, a carrier) and one RF description, Tpms, with
    // its pressure P in tenths of a bar on the 433.92 MHz receiver.
    config_.lfConf.Frames = {LfFrame("Wake", "A5h", true), LfFrame("Id", "@ID(32)", true),
                             LfFrame("CW", "", false)};
    config_.rfFrame.Frames = {RfDescription("Tpms", {"P;8;0;0.1;bar;Y;;;"})};
    model::RunConfSettings& r = config_.runConf;
    model::RunConfIni(r, nullptr, 3);  // as a new configuration has it
    r.receivers[0].checked = true;
    r.receivers[0].type = "RF 433.92MHz";
    r.receivers[0].modulation = "FSK";
    r.receivers[0].descriptions = {"Tpms"};
    r.displayedDigits = 1;  // P = 1.5
    r.calibration = false;
    r.recalibration = false;
    controller_.ConfigurationFileName = [this] { return configuration_; };
    controller_.RFPollCount = 100;  // a silent controller is given up after about a second

    session_ = std::make_unique<RunSession>(config_, boards_, lfFrames_, controllerRun_,
                                            controller_, host_);
    session_->RunClock = [this] { return loop_.Now(); };
    session_->AddObserver(&watcher_);
  }
  ~SessionSimTest() override {
    if (session_->Running) session_->StopRun();
    session_->RemoveObserver(&watcher_);
    session_.reset();
    unsetenv("TELLAVIX_PORTS");
    unsetenv("TELLAVIX_HOME");
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  void Start(model::RunConfLFMode mode) {
    config_.runConf.lfMode = static_cast<int>(mode);
    ASSERT_EQ(session_->StartRun(), 0) << log_.Last();
    EXPECT_EQ(session_->State, RunSession::RunState::Running);
    EXPECT_TRUE(box_.Rx().Streaming());
    EXPECT_TRUE(session_->tmrLF->Active());
    EXPECT_TRUE(session_->tmrAcquisitions->Active());
    box_.Tx().ClearReceived();
  }
  // The timers fire, the run's clock standing still, until done() or the hang limit.
  template <class Done>
  bool FireUntil(Done done) {
    return testwait::Eventually(done, [this] {
      loop_.FireActive();
      std::this_thread::sleep_for(2ms);
    });
  }
  // The run's clock moves on by steps of ms until done() or the hang limit.
  template <class Done>
  bool AdvanceUntil(Done done, int ms = 50) {
    return testwait::Eventually(done, [this, ms] {
      loop_.Advance(ms);
      std::this_thread::sleep_for(1ms);
    });
  }
  bool ReachState(int state) {
    return FireUntil([&] { return session_->iStateLF == state || !session_->Running; }) &&
           session_->iStateLF == state;
  }
  // Pressure telegrams in tenths of a bar, each a row of the Full file before the call returns.
  void SendPressures(std::initializer_list<int> tenths) {
    const std::size_t rows = TpmsRows() + tenths.size();
    for (int t : tenths) {
      box_.Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(t)), kChipSamples, 300);
    }
    ASSERT_TRUE(FireUntil([&] { return TpmsRows() >= rows; }))
        << FileText(session_->ResultsBase + "_Full#000001.xml");
  }
  // The stop lets everything go: the ports closed, the timers stopped, the rows in their file.
  void StopAndExpectIdle(std::size_t rows) {
    session_->StopRun();
    EXPECT_EQ(session_->State, RunSession::RunState::Idle);
    EXPECT_FALSE(session_->Running);
    EXPECT_FALSE(boards_.Tx().IsOpen());
    EXPECT_FALSE(boards_.Rx().IsOpen());
    EXPECT_FALSE(session_->tmrLF->Active());
    EXPECT_FALSE(session_->tmrAcquisitions->Active());
    EXPECT_EQ(watcher_.states,
              (std::vector<std::string>{"Starting", "Running", "Stopping", "Idle"}));
    const std::string full = FileText(session_->ResultsBase + "_Full#000001.xml");
    EXPECT_EQ(full.substr(full.size() - 12), "</ROWDATA>\r\n");
    EXPECT_EQ(TpmsRows(), rows) << full;
  }
  // The telegrams' rows in the Full file.
  std::size_t TpmsRows() const {
    const std::string full = FileText(session_->ResultsBase + "_Full#000001.xml");
    std::size_t found = 0;
    for (std::size_t at = 0; (at = full.find("Desc=\"Tpms\"", at)) != std::string::npos; ++at)
      ++found;
    return found;
  }
  std::vector<boxsim::LfEmission> Emissions() { return box_.Tx().Emissions(); }
  // The rows of the Full file, each as its text between "<ROW  " and " />".
  std::vector<std::string> FullRows() const {
    const std::string full = FileText(session_->ResultsBase + "_Full#000001.xml");
    std::vector<std::string> rows;
    for (std::size_t at = 0; (at = full.find("<ROW  ", at)) != std::string::npos;) {
      const std::size_t end = full.find(" />\r\n", at);
      if (end == std::string::npos) break;
      rows.push_back(full.substr(at + 6, end - at - 6));
      at = end;
    }
    return rows;
  }
  // The value of a row's attribute; "<none>" when the row has none.
  static std::string Attribute(const std::string& row, const std::string& name) {
    const std::string key = name + "=\"";
    std::size_t at = row.rfind(key, 0) == 0 ? 0 : row.find(" " + key);
    if (at == std::string::npos) return "<none>";
    at = row.find('"', at) + 1;
    return row.substr(at, row.find('"', at) - at);
  }

  boxsim::Box box_;
  ScopedSimulatedReplies replies_{box_};
  std::string home_;
  std::string configuration_;
  CapturedLog log_;
  HandLoop loop_;
  model::Configuration config_;
  boardlink::Boards boards_{{config_.hardware.rdbAutomaticTx, config_.hardware.rdbManualTx,
                             config_.hardware.txtAutomaticTx, config_.hardware.cboManualTx},
                            {config_.hardware.rdbAutomaticRx, config_.hardware.rdbManualRx,
                             config_.hardware.txtAutomaticRx, config_.hardware.cboManualRx}};
  TLFFrameTable lfFrames_;
  TestController controller_{boards_, config_.runConf};
  ControllerRun controllerRun_{config_, controller_};
  StubRunHost host_{configuration_};
  std::unique_ptr<RunSession> session_;
  Watcher watcher_{session_};
};

}  // namespace session_sim
