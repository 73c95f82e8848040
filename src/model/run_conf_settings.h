// The settings of section RUNCONF: the record and its section routine.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "runconf/core/emc_phase.h"

namespace toolkit {
class IniFile;
}

namespace model {

// The LF modes in the order of their radios; -1 when none is checked (a file may say so).
enum class RunConfLFMode : int {
  None = -1,
  Manual = 0,
  Script = 1,
  Broadcast = 2,
  Individual = 3,
  EMC = 4,
  TSTLF = 5
};

struct RunConfSettings {
  // Texts are kept as the controls show them: the run start converts them and reports what
  // does not convert.
  struct Receiver {
    bool checked = false;
    std::string type;
    // The modulation button's caption; empty for an LF receiver.
    std::string modulation = "FSK";
    std::vector<std::string> descriptions;
  };
  struct Phase {
    bool checked = false;
    std::string lfFrame;
    std::string interframe = "10";  // 3 characters at most
    std::string duration = "1";
    std::string silence = "1";
    std::string caption;
    int rfMode = 1;  // TRFMode
  };
  // One radio group is the index of its checked member, -1 for none.
  struct Alert {
    std::string field;
    int compare = 0;  // < >
    std::string threshold;
    int output = 0;  // fix, blink 500, 1000, 2000 ms
    int wave = 0;    // none, file
    std::string waveFile = "Ding.wav";
  };

  std::array<Receiver, 4> receivers{};
  bool uncompleted = true;

  int lfMode = 0;  // RunConfLFMode
  std::string broadcastFrame;
  std::string individualFrame;
  std::string on = "1";
  std::string off = "1";
  std::string interFrame;

  int idFilter = 0;  // all, only the list
  std::string ids;

  std::array<Phase, 4> phases{{{}, {false, "", "10", "7200", "1", "", 1}, {}, {}}};
  // The RF side of each phase and of the TSTLF measurement; the run start prepares the rest.
  std::array<TEMCPhase, 4> EMCPhases{};
  std::array<TTSTLFPhase, 4> TSTLFPhases{};
  bool calibration = true;
  bool recalibration = true;
  std::string recalibrationPeriod = "30";  // 4 characters at most
  int output = 0;                          // phase, cycle
  bool emcCom = false;
  bool emcOutFields = false;
  std::string emcPort = "1";
  int emcBaudrate = 0;  // index of 9600 .. 115200

  std::string tstlfFrame;
  std::string tstlfInterframe = "10";  // 3 characters at most
  std::string tstlfDuration = "7200";
  std::string tstlfSilence = "1";
  std::string tstlfPort = "1";
  int tstlfBaudrate = 0;
  // Not kept in the file.
  bool tstlfCom = false;
  bool tstlfOutFields = false;

  std::string nFull;
  std::string nDatas;
  std::string maxXml = "32000";
  std::string meterMin = "0.0";
  std::string meterMax = "100.0";
  int displayedDigits = 5;  // index of 0 .. 8
  bool noFiles = false;
  bool lseOffsetOn = false;
  std::string lseOffset = "0";
  // Not kept in the file.
  bool reject = true;
  bool coloration = true;
  int maxID = 2;

  bool alertActive = false;
  std::array<Alert, 2> alerts{
      {{"Pressure", 0, "2.0", 1, 0, "Ding.wav"}, {"-none-", 0, "1.5", 0, 0, "Ding.wav"}}};
  bool timeOut = false;
  std::string timeOutText = "2";
};

// The modulation a receiver type implies: none for an LF receiver.
bool IsLFReceiver(const std::string& type);

// Section RUNCONF: mode 1 write, 2 read, 3 reset (what a new configuration sets; a few settings
// keep their value). A read logs a description count out of range and takes the nearest bound.
int RunConfIni(RunConfSettings& s, toolkit::IniFile* ini, int mode);

}  // namespace model
