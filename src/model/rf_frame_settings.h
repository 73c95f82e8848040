// The settings of section RFFRAME: the record and its section routine.
#pragma once

#include <string>
#include <vector>

namespace toolkit {
class IniFile;
}

namespace model {

struct RFFrameSettings {
  // The RF frame descriptions, each one item string, in list order.
  std::vector<std::string> Frames;
  // The width of the Name column of the description list.
  int NameWidth = 120;
  // The chips of a PWM 0 and 1 bit.
  std::string Pwm0 = "100";
  std::string Pwm1 = "110";
};

// Mode 1 writes and returns the number of descriptions written, 2 reads, 3 resets (the column
// width stays as it is); 0 otherwise.
int RFFrameIni(RFFrameSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
