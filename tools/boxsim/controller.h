// The EMC / TSTLF test controller on its own pseudo-terminal, beside the box: it sends scripted
// lines (whole, in parts or several together, each after its delay), answers RFOFF and RFON
// with RFOFF:OK and RFON:OK unless told to stay silent, and records every line it receives.
// Lines end with CR both ways; a LF received is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace boxsim {

// One line the controller received, without its CR, with the time its CR arrived.
struct ControllerLine {
  std::string text;
  std::chrono::steady_clock::time_point at;
};

// One scripted send as the command line gives it: "MS:TEXT", TEXT sent MS ms after the step
// before it, with \r, \n and \\ standing for CR, LF and a backslash ("500:INIT\r").
struct ControllerStep {
  std::chrono::milliseconds delay{0};
  std::string bytes;
};
// Throws std::invalid_argument for a step without "MS:" or with an unknown escape.
ControllerStep ParseControllerStep(std::string_view text);

class TestController {
 public:
  // Links COMn in portFolder to the controller's pseudo-terminal; throws std::system_error
  // when it cannot, std::invalid_argument for a number out of 1..127, std::runtime_error
  // when something other than a dangling link holds the name.
  TestController(const std::string& portFolder, int comNumber);
  ~TestController();  // removes the link
  TestController(const TestController&) = delete;
  TestController& operator=(const TestController&) = delete;

  int ComNumber() const { return comNumber_; }
  const std::string& DevicePath() const { return devicePath_; }

  // Queues bytes exactly as given (no CR added), sent delay after the bytes queued before them
  // have gone; they wait while the program has the port closed, and until 50 ms after it
  // opened it.
  void Send(const std::string& bytes, std::chrono::milliseconds delay = {});
  // The same with a CR after the line.
  void SendLine(const std::string& line, std::chrono::milliseconds delay = {});
  // Nothing queued is still waiting to go.
  bool WaitSent(std::chrono::milliseconds timeout) const;

  // Answers RFOFF and RFON (true at the start).
  void SetAnswerRF(bool answer);

  std::vector<ControllerLine> Received() const;
  void ClearReceived();
  // Waits until at least count lines were received; false on time-out.
  bool WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    std::string bytes;
    std::chrono::milliseconds delay;
  };
  void Serve();
  void Take(const char* bytes, std::size_t count);

  const int comNumber_;
  std::string devicePath_;
  std::string link_;
  int master_ = -1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Pending> pending_;
  bool answerRF_ = true;
  std::vector<ControllerLine> received_;
  bool stop_ = false;

  // Service thread only.
  std::string line_;
  bool lineUp_ = false;
  Clock::time_point upAt_{};
  Clock::time_point nextDue_{};
  bool dueSet_ = false;
  std::thread thread_;
};

}  // namespace boxsim
