// The simulator's data acquisition unit.
#include "dtlg_unit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gpibsim {

namespace {

// Once this many readings are stored, Store drops each new one and keeps the old ones.
constexpr std::size_t kStoreMax = 50000;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// "(@101,103:105)" -> 101 103 104 105.
std::vector<int> Channels(const std::string& text) {
  std::vector<int> out;
  const auto at = text.find('@');
  if (at == std::string::npos) return out;
  const auto end = text.find(')', at);
  // Without a ')', the rest of the text after '@' is taken as the list.
  std::stringstream list(text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
  for (std::string piece; std::getline(list, piece, ',');) {
    const auto colon = piece.find(':');
    // atoi reads each piece's leading digits, so "103:105" gives 103 through 105. A range whose
    // end is below its start adds nothing, and the list stops at 1000 channels.
    const int first = std::atoi(piece.c_str());
    const int last = colon == std::string::npos ? first : std::atoi(piece.c_str() + colon + 1);
    for (int c = first; c <= last && out.size() < 1000; ++c) out.push_back(c);
  }
  return out;
}

// Compared after upper-casing; any other argument, "OFF" included, turns the piece off.
bool On(const std::string& argument) {
  return argument == "ON" || argument == "1";
}

}  // namespace

bool ReadDtlgSetting(std::istringstream& words, DtlgSettings& settings) {
  std::string what;
  words >> what;
  if (what == "value") {
    int channel = 0;
    double value = 0;
    // A line with a missing or bad number leaves the settings unchanged but still counts as a dtlg
    // setting.
    if (words >> channel >> value) settings.values[channel] = value;
    return true;
  }
  if (what == "inject" || what == "points") {
    std::string rest;
    std::getline(words, rest);
    // Only the single space after the keyword is dropped; the rest of the text, further spaces
    // included, is kept as it stands.
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    if (what == "inject")
      settings.injected.push_back(rest);
    else
      settings.points = rest;
    return true;
  }
  return false;
}

std::string DtlgUnit::Reading(int channel, int index, long long scan) const {
  const auto v = settings_->values.find(channel);
  char text[64];
  std::snprintf(text, sizeof text, "%+.8E", v == settings_->values.end() ? 26.195 : v->second);
  std::string reading = text;
  if (unit_) reading += " VDC";
  if (time_) {
    // Scan 2 with a 1 s timer, channel index 0, gives 2 + 0.017 = "00000002.017".
    std::snprintf(text, sizeof text, ",%012.3f",
                  static_cast<double>(scan) * timer_ + (index + 1) * 0.017);
    reading += text;
  }
  if (channel_) {
    std::snprintf(text, sizeof text, ",%03d", channel);
    reading += text;
  }
  if (alarm_) reading += ",0";
  return reading;
}

void DtlgUnit::Store(const std::string& reading) {
  if (store_.size() < kStoreMax) store_.push_back(reading);
}

void DtlgUnit::Scan() {
  if (!scanning_) return;
  // due is the number of scans that should exist by now. With the timer source, scan k falls due k
  // * timer seconds after INIT, so 2.5 s into a 1 s timer gives floor(2.5) + 1 = 3, capped by the
  // count. The timer is floored at 1 ms before the division. Without the timer, a finite count is
  // due all at once.
  long long due = count_;
  if (timerSource_) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const long long byTime =
        static_cast<long long>(std::floor(elapsed / std::max(timer_, 1e-3))) + 1;
    due = count_ < 0 ? byTime : std::min(count_, byTime);
  } else if (count_ < 0) {
    due = scans_ + 1;  // immediate and endless: one scan per look
  }
  for (; scans_ < due; ++scans_) {
    for (std::size_t i = 0; i < scanList_.size(); ++i)
      Store(Reading(scanList_[i], static_cast<int>(i), scans_));
    // Injected readings follow the first scan's own readings, once per INIT.
    if (scans_ == 0)
      for (const std::string& r : settings_->injected) Store(r);
  }
  if (count_ >= 0 && scans_ >= count_) scanning_ = false;
}

void DtlgUnit::Command(const std::string& command) {
  // Upper-casing here makes both the matching and the arguments case-blind; head is the text
  // before the first space.
  const std::string upper = Upper(command);
  const auto blank = upper.find(' ');
  const std::string head = upper.substr(0, blank);
  const std::string argument = blank == std::string::npos ? "" : Trim(upper.substr(blank + 1));
  if (StartsWith(head, "CONF")) {
    scanList_ = Channels(upper);
  } else if (StartsWith(head, "ROUT:SCAN")) {
    scanList_ = Channels(upper);
  } else if (StartsWith(head, "FORM:READ:TIME:TYPE")) {
  } else if (StartsWith(head, "FORM:READ:TIME")) {
    time_ = On(argument);
  } else if (StartsWith(head, "FORM:READ:CHAN")) {
    channel_ = On(argument);
  } else if (StartsWith(head, "FORM:READ:UNIT")) {
    unit_ = On(argument);
  } else if (StartsWith(head, "FORM:READ:ALAR")) {
    alarm_ = On(argument);
  } else if (StartsWith(head, "TRIG:SOUR")) {
    timerSource_ = StartsWith(argument, "TIM");
  } else if (StartsWith(head, "TRIG:TIM")) {
    timer_ = std::atof(argument.c_str());
  } else if (StartsWith(head, "TRIG:COUN")) {
    // An argument that is not a number makes atoll give 0.
    count_ = StartsWith(argument, "INF") ? -1 : std::atoll(argument.c_str());
  } else if (head == "INIT") {
    // No scan is stored here; the first one is due at once and is stored by the next query's Scan.
    store_.clear();
    scans_ = 0;
    scanning_ = true;
    start_ = std::chrono::steady_clock::now();
  } else if (head == "ABORT" || head == "ABOR") {
    // Scans already due are stored before the stop, so they are not lost.
    Scan();
    scanning_ = false;
  } else if (head == "*RST") {
    *this = DtlgUnit(settings_);
  }
}

std::string DtlgUnit::Write(const std::string& text) {
  std::string reply;
  std::stringstream commands(text);
  // Commands run in order, and each query overwrites reply, so only the last query's reply is
  // returned.
  for (std::string command; std::getline(commands, command, ';');) {
    command = Trim(command);
    if (!command.empty() && command.front() == ':') command.erase(0, 1);
    if (command.empty()) continue;
    const std::string upper = Upper(command);
    // A query ends with '?' or has "? " inside it, as "DATA:REMOVE? 1" does.
    if (upper.back() != '?' && upper.find("? ") == std::string::npos) {
      Command(command);
      continue;
    }
    // Scans are stored only here and in ABORT, so the store catches up on the elapsed time before
    // each query reads it.
    Scan();
    if (upper == "*IDN?") {
      reply = "HEWLETT-PACKARD,34970A,0,13-2-2\n";
    } else if (StartsWith(upper, "DATA:POIN")) {
      // A configured points text is returned exactly as it was written, with no LF added.
      reply = settings_->points ? *settings_->points : "+" + std::to_string(store_.size()) + "\n";
    } else if (StartsWith(upper, "DATA:REM")) {
      // With an empty store the reply stays empty, so nothing is left to read.
      reply.clear();
      if (!store_.empty()) {
        reply = store_.front() + "\n";
        store_.pop_front();
      }
    } else {
      reply = "+0\n";
    }
  }
  return reply;
}

}  // namespace gpibsim
