// The settings of section RUN: the record and its section routine.
#pragma once

namespace toolkit {
class IniFile;
}

namespace model {

struct RunPageSettings {
  // Widths of the bargraph list's Graphic, ID and N columns.
  int TabG0 = 104;
  int TabG1 = 100;
  int TabG2 = 70;
  int LevelMax = 6;  // the authorised LF level, as the file has it
};

// Mode 1 writes the record into ini, 2 reads it (a missing key gives its default), 3 resets:
// a new configuration keeps the run page's widths and level, so the record stays as it is.
// Returns 0.
int RunPageIni(RunPageSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
