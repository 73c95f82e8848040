// The settings of section LFCONF and LFSCRIPT: the record and its section routine.
#pragma once

#include <string>
#include <vector>

namespace toolkit {
class IniFile;
}

namespace model {

struct LFConfSettings {
  // The LF frames, each one item string, in list order (LFCONF).
  std::vector<std::string> Frames;
  // The width of the Name column of the frame list.
  int NameWidth = 120;
  // The script lines: the command word, ';', then the parameters separated by 0xA0 (LFSCRIPT).
  std::vector<std::string> Script;
};

// Sections LFCONF and LFSCRIPT. Mode 1 writes and returns the number of LF frames written, 2
// reads (every frame, beyond the LF frame table too), 3 resets (the column width stays as it
// is); 0 otherwise.
int LFConfIni(LFConfSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
