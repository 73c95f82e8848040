// The EMC / TSTLF test controller on its serial port, as the run configuration's Test buttons
// and a run under RS232 control use it: the port, the lines received, the RF requests. The line
// protocol itself is runconf/core/controller_link.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace boardlink {
class Boards;
}
namespace platform {
class SerialPort;
}
namespace model {
struct RunConfSettings;
}

class TestController {
 public:
  // The boards open the port (and remember it as the last one opened); settings say whether
  // RS232 control is used.
  TestController(boardlink::Boards& boards, const model::RunConfSettings& settings);

  // True when the port could not be opened (after the message box).
  bool OpenControllerPort(int baud, int port);
  void CloseControllerPort();
  // True when a complete, non-empty line was taken into ControllerLastReply.
  bool ReadControllerLine();
  // After each use of the controller port: a failure goes to ControllerLost.
  void CheckControllerPort();
  // The current configuration file, line by line, each ended by CR; nothing when closed. True
  // (after a log line, nothing sent) when the file cannot be read.
  bool SendConfigurationFile();
  void SendInitOk();
  // True when RS232 control is used and no "RFOFF:OK" / "RFON:OK" came back.
  bool RequestRFOff();
  bool RequestRFOn();

  std::string ControllerLineBuffer;
  std::string ControllerLastReply;
  platform::SerialPort* ControllerPort = nullptr;
  // The last five lines received, oldest first (the run window's lstControleur shows them),
  // and what tells the run session they changed.
  std::vector<std::string> ControllerHistory;
  std::function<void()> ControllerHistoryChanged;
  // Trigger lines that came while an RF request waited for its answer, oldest first: the
  // cycle carries them out after the request instead of losing them.
  std::vector<std::string> KeptControllerTriggers;
  // Told once per opening when a read or write on the controller port fails (the converter
  // unplugged), with what went wrong.
  std::function<void(const std::string& failure)> ControllerLost;
  // An RF request polls the port RFPollCount times, RFPollMs apart (about 20 s in all).
  int RFPollCount = 2000;
  int RFPollMs = 10;
  // The current configuration file's path; installed by the main window.
  std::function<std::string()> ConfigurationFileName;

 private:
  bool RequestRF(const char* request, const char* answer);

  boardlink::Boards& boards_;
  const model::RunConfSettings& settings_;
  // Inside a controller line that overflowed: dropped up to its CR.
  bool discarding_ = false;
  // Counts the openings and closings, so that a waiting request sees its port go.
  unsigned generation_ = 0;
  bool lostTold_ = false;
};
