// The settings of section LOG: the record and its section routine.
#pragma once

namespace toolkit {
class IniFile;
}

namespace model {

// The log window's place and size. The window puts its own into the record before a save or a
// load (a value the file lacks or cannot give stays the window's), and applies it after a load.
struct LogSettings {
  int Top = 0;
  int Left = 0;
  int Width = 0;
  int Height = 0;
  // What the last read found: without a place or a size, the window keeps its own.
  bool PlaceRead = false;
  bool SizeRead = false;
};

// Mode 1 writes the section, 2 reads it; a reset leaves the window where it is.
int LogIni(LogSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
