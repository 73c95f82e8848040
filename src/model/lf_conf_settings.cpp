// The section routine of LFCONF and LFSCRIPT.
#include "model/lf_conf_settings.h"

#include "toolkit/core/ini_file.h"

namespace model {

int LFConfIni(LFConfSettings& s, toolkit::IniFile* ini, int mode) {
  switch (mode) {
    case 1:
      toolkit::WriteIniList(*ini, "LFCONF", "NbFrames", s.Frames);
      ini->WriteInteger("LFCONF", "NameWidth", s.NameWidth);
      toolkit::WriteIniList(*ini, "LFSCRIPT", "NbScript", s.Script);
      return static_cast<int>(s.Frames.size());
    case 2:
      // Every frame is kept, beyond the LF frame table too: the analysis refuses a run with
      // more, and a save writes them all back.
      s.Frames = toolkit::ReadIniList(*ini, "LFCONF", "NbFrames");
      s.NameWidth = ini->ReadInteger("LFCONF", "NameWidth", 120);
      s.Script = toolkit::ReadIniList(*ini, "LFSCRIPT", "NbScript");
      return 0;
    case 3:
      s.Frames.clear();
      s.Script.clear();
      return 0;
    default:
      return 0;
  }
}

}  // namespace model
