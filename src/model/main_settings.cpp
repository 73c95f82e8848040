// The section routine of MAIN.
#include "model/main_settings.h"

#include "toolkit/core/ini_file.h"

namespace model {

// Mode 3, or any mode other than 1 or 2, leaves the record as it is.
int MainIni(MainSettings& s, toolkit::IniFile* ini, int mode) {
  const MainSettings defaults;
  if (mode == 1) {
    ini->WriteInteger("MAIN", "ClientWidth", s.ClientWidth);
    ini->WriteInteger("MAIN", "ClientHeight", s.ClientHeight);
    ini->WriteInteger("MAIN", "Left", s.Left);
    ini->WriteInteger("MAIN", "Top", s.Top);
  } else if (mode == 2) {
    // Missing keys take the record's built-in values, such as 742 by 366 for the client area, not
    // the window's current ones.
    s.ClientWidth = ini->ReadInteger("MAIN", "ClientWidth", defaults.ClientWidth);
    s.ClientHeight = ini->ReadInteger("MAIN", "ClientHeight", defaults.ClientHeight);
    s.Left = ini->ReadInteger("MAIN", "Left", defaults.Left);
    s.Top = ini->ReadInteger("MAIN", "Top", defaults.Top);
  }
  return 0;
}

}  // namespace model
