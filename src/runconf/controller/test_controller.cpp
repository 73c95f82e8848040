/*
 * Keeps the EMC / TSTLF test controller's serial port and its line traffic. OpenControllerPort
 * clears the line buffer, the kept triggers and the failure flags before opening. Reads that take
 * no line, writes and RF requests call CheckControllerPort, which reports the first port failure
 * of each opening through ControllerLost. generation_ rises on every open and close. An RF request
 * waiting on the port compares it with the value it started with, so it notices that its port has
 * gone.
 */
#include "runconf/controller/test_controller.h"

#include "boardlink/boards.h"
#include "model/configuration.h"
#include "model/run_conf_settings.h"
#include "platform/serial_port.h"
#include "runconf/core/controller_link.h"
#include "toolkit/core/file_io.h"
#include "toolkit/core/hooks.h"

TestController::TestController(boardlink::Boards& boards, const model::RunConfSettings& settings)
    : boards_(boards), settings_(settings) {}

bool TestController::OpenControllerPort(int baud, int port) {
  ControllerLineBuffer.clear();
  KeptControllerTriggers.clear();
  // The overflow and lost flags start fresh with each opening, so the new port can report its own
  // failure once.
  discarding_ = false;
  lostTold_ = false;
  // A port left open would stay held until the program ends.
  if (ControllerPort) CloseControllerPort();
  // The count rises before the open, so a request started on the old port sees the change even
  // when the new port opens.
  ++generation_;
  ControllerPort = boards_.OpenComPort(port, baud, -1, -1);
  // The return value means failure, so an open port returns false, as StartControllerRun expects.
  if (ControllerPort) return false;
  // The COM number alone does not tell a Linux user which device failed, nor why.
  toolkit::PromptMessage("COM port can not be opened.\r\n" + platform::LastOpenFailure());
  return true;
}

void TestController::CloseControllerPort() {
  ++generation_;
  boardlink::ClosePort(ControllerPort);
}

void TestController::CheckControllerPort() {
  // After the first report the failure is not told again until the next opening resets lostTold_.
  if (!ControllerPort || lostTold_) return;
  const std::string failure = ControllerPort->Failure();
  if (failure.empty()) return;
  lostTold_ = true;
  if (ControllerLost) ControllerLost(failure);
}

bool TestController::ReadControllerLine() {
  const bool taken = TakeControllerLine(
      ControllerPort, {ControllerLineBuffer, ControllerLastReply, ControllerHistory, discarding_});
  if (taken && ControllerHistoryChanged) ControllerHistoryChanged();
  // A failure is looked for only when no line came.
  if (!taken) CheckControllerPort();
  return taken;
}

bool TestController::SendConfigurationFile() {
  if (!ControllerPort) return false;
  const std::string name = ConfigurationFileName ? ConfigurationFileName() : std::string();
  std::string text;
  const toolkit::FileReadResult read =
      toolkit::ReadRegularFileUpTo(name, text, model::kConfigurationFileMax);
  // An unreadable file sends nothing and returns true. A closed port returns false before anything
  // is read.
  if (!read.ok) {
    LogAdd("Error, the configuration file " + name + " can not be sent: " + read.error);
    return true;
  }
  WriteControllerLines(ControllerPort, TextLines(text));
  CheckControllerPort();
  return false;
}

void TestController::SendInitOk() {
  WriteControllerLine(ControllerPort, "INIT:OK");
  CheckControllerPort();
}

bool TestController::RequestRF(const char* request, const char* answer) {
  bool failed = true;
  // Without an open port, or with RS232 control off, no request is sent.
  if (ControllerPort && settings_.emcCom) {
    const unsigned generation = generation_;
    TControllerRequest r;
    r.request = request;
    r.answer = answer;
    r.pollCount = RFPollCount;
    r.pollMs = RFPollMs;
    // The wait lets the message loop run, so the window and a run stop can act during the
    // RFPollCount × RFPollMs poll: 2000 × 10 ms is about 20 s.
    r.wait = [](int ms) { toolkit::WaitLettingMessagesRun(ms); };
    // A run stop closes the port: the request then leaves its wait at once.
    r.abandoned = [this, generation] { return generation_ != generation || !ControllerPort; };
    r.readLine = [this] { return ReadControllerLine(); };
    r.lastReply = [this]() -> const std::string& { return ControllerLastReply; };
    r.keep = [this](const std::string& line) {
      // Lines beginning with TRIG that arrive during the wait are appended to
      // KeptControllerTriggers, oldest first.
      if (line.compare(0, 4, "TRIG") == 0) KeptControllerTriggers.push_back(line);
    };
    failed = AskController(ControllerPort, r);
    CheckControllerPort();
  }
  // With RS232 control off this is false even though nothing was sent. With it on and the port
  // closed, failed stays true.
  return failed && settings_.emcCom;
}

bool TestController::RequestRFOff() {
  return RequestRF("RFOFF", "RFOFF:OK");
}

bool TestController::RequestRFOn() {
  return RequestRF("RFON", "RFON:OK");
}
