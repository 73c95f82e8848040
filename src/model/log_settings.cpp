// The section routine of LOG.
#include "model/log_settings.h"

#include "toolkit/core/ini_file.h"

namespace model {

int LogIni(LogSettings& s, toolkit::IniFile* ini, int mode) {
  if (mode == 1) {
    ini->WriteInteger("LOG", "Top", s.Top);
    ini->WriteInteger("LOG", "Left", s.Left);
    ini->WriteInteger("LOG", "Width", s.Width);
    ini->WriteInteger("LOG", "Height", s.Height);
  } else if (mode == 2) {
    // A place counts as read when either key exists. The other one then falls back to 10, not to
    // the window's value.
    s.PlaceRead = ini->ValueExists("LOG", "Left") || ini->ValueExists("LOG", "Top");
    if (s.PlaceRead) {
      s.Left = ini->ReadInteger("LOG", "Left", 10);
      s.Top = ini->ReadInteger("LOG", "Top", 10);
    }
    s.SizeRead = ini->ValueExists("LOG", "Width") || ini->ValueExists("LOG", "Height");
    if (s.SizeRead) {
      // The fallbacks here are the record's current values, which the window put in before the
      // load, so a missing width or height keeps the window's.
      s.Width = ini->ReadInteger("LOG", "Width", s.Width);
      s.Height = ini->ReadInteger("LOG", "Height", s.Height);
    }
  }
  return 0;
}

}  // namespace model
