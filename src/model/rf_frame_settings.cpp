// The section routine of RFFRAME.
#include "model/rf_frame_settings.h"

#include "toolkit/core/ini_file.h"

namespace model {

// Modes 1 and 2 use ini without a check, so it must point to a file there; mode 3 and any other
// mode never touch it.
int RFFrameIni(RFFrameSettings& s, toolkit::IniFile* ini, int mode) {
  switch (mode) {
    case 1:
      toolkit::WriteIniList(*ini, "RFFRAME", "NbFrames", s.Frames);
      ini->WriteInteger("RFFRAME", "NameWidth", s.NameWidth);
      ini->WriteString("RFFRAME", "PWM0", s.Pwm0);
      ini->WriteString("RFFRAME", "PWM1", s.Pwm1);
      return static_cast<int>(s.Frames.size());
    case 2:
      s.Frames = toolkit::ReadIniList(*ini, "RFFRAME", "NbFrames");
      // A missing key gives the same values the record starts with: width 120, chips "100" and
      // "110".
      s.NameWidth = ini->ReadInteger("RFFRAME", "NameWidth", 120);
      s.Pwm0 = ini->ReadString("RFFRAME", "PWM0", "100");
      s.Pwm1 = ini->ReadString("RFFRAME", "PWM1", "110");
      return 0;
    case 3:
      s.Frames.clear();
      s.Pwm0 = "100";
      s.Pwm1 = "110";
      return 0;
    default:
      return 0;
  }
}

}  // namespace model
