// The settings of section MAIN: the record and its section routine.
#pragma once

namespace toolkit {
class IniFile;
}

namespace model {

// The main window's size and place: the window puts its own into the record before a save and
// applies the record after a load.
struct MainSettings {
  int ClientWidth = 742;
  int ClientHeight = 366;
  int Left = 0;
  int Top = 0;
};

// Mode 1 writes the section, 2 reads it (a missing key gives its default); a reset leaves the
// window where it is.
int MainIni(MainSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
