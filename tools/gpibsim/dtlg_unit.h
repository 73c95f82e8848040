// The simulator's data acquisition unit: the configuration commands, the scan on its internal
// timer, the store of time-stamped readings and their fetch.
//
// Commands (several in one write separated by ';', a leading ':' allowed, upper case):
//   CONF:<function> <range>,<resolution>,(@<channels>)   configures the channels; the scan list
//                                                         becomes those channels
//   ROUT:SCAN (@<channels>)        the scan list; channels as 101,102 or 101:103
//   FORM:READ:TIME|CHAN|UNIT|ALAR ON|OFF|1|0             the pieces of a reading
//   TRIG:SOUR TIMER|IMM, TRIG:TIMER <s>, TRIG:COUN <n>|INF
//   INIT       starts the scans: the store empties, the first scan is at once, the next ones
//              every TRIG:TIMER seconds (all at once with TRIG:SOUR IMM), until the count is done
//   ABORT      ends the scans; the store stays
//   *RST, *CLS
// Queries: *IDN? "HEWLETT-PACKARD,34970A,0,13-2-2" LF; DATA:POINTS? the count of stored readings
// ("+2" LF); DATA:REMOVE? 1 the oldest reading, removed from the store, then LF (nothing to read
// when the store is empty); any other query "+0" LF.
// A reading: the value "%+.8E" (" VDC" after it with UNIT ON), then ",%012.3f" the time from the
// INIT in seconds (TIME ON), ",%03d" the channel (CHAN ON), ",0" the alarm (ALAR ON):
//   +2.61950000E+01,00000000.017,104
// Channel i (from 0) of scan k is stamped k * timer + (i + 1) * 0.017 s. At most 50000 readings
// are stored; later ones are lost.
//
// Settings (lines of the simulator's configuration file):
//   dtlg value <channel> <number>   the value that channel reads (default 26.195)
//   dtlg inject <text>              a reading stored as it stands after the first scan's
//   dtlg points <text>              the reply to DATA:POINTS?, whatever is stored
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace gpibsim {

struct DtlgSettings {
  std::map<int, double> values;
  std::vector<std::string> injected;
  std::optional<std::string> points;
};

// A "dtlg ..." setting, its first word read already; false when it is not one.
bool ReadDtlgSetting(std::istringstream& words, DtlgSettings& settings);

class DtlgUnit {
 public:
  explicit DtlgUnit(const DtlgSettings* settings) : settings_(settings) {}
  // One write; the reply it leaves to be read (empty: none).
  std::string Write(const std::string& text);

 private:
  void Command(const std::string& command);
  void Scan();  // stores the scans due by now
  void Store(const std::string& reading);
  std::string Reading(int channel, int index, long long scan) const;

  const DtlgSettings* settings_;
  std::vector<int> scanList_;
  bool time_ = false, channel_ = false, unit_ = true, alarm_ = false;
  bool timerSource_ = true;
  double timer_ = 1.0;
  long long count_ = 1;  // -1 endless
  bool scanning_ = false;
  std::chrono::steady_clock::time_point start_;
  long long scans_ = 0;
  std::deque<std::string> store_;
};

}  // namespace gpibsim
