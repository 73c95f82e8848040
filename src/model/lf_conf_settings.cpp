// The section routine of LFCONF and LFSCRIPT.
#include "model/lf_conf_settings.h"

#include "frames/core/lf_analysis.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"

namespace model {

int LFConfIni(LFConfSettings& s, toolkit::IniFile* ini, int mode) {
  switch (mode) {
    case 1:
      toolkit::WriteIniList(*ini, "LFCONF", "NbFrames", s.Frames);
      ini->WriteInteger("LFCONF", "NameWidth", s.NameWidth);
      toolkit::WriteIniList(*ini, "LFSCRIPT", "NbScript", s.Script);
      return static_cast<int>(s.Frames.size());
    case 2: {
      constexpr int kMaxFrames = kLFFrameTableSize;
      s.Frames = toolkit::ReadIniList(*ini, "LFCONF", "NbFrames");
      if (s.Frames.size() > static_cast<std::size_t>(kMaxFrames)) {
        LogAdd("LFCONF : NbFrames " +
               toolkit::IntToText(ini->ReadInteger("LFCONF", "NbFrames", 0)) + " is more than " +
               toolkit::IntToText(kMaxFrames) + ", only " + toolkit::IntToText(kMaxFrames) +
               " frames are read");
        s.Frames.resize(kMaxFrames);
      }
      s.NameWidth = ini->ReadInteger("LFCONF", "NameWidth", 120);
      s.Script = toolkit::ReadIniList(*ini, "LFSCRIPT", "NbScript");
      return 0;
    }
    case 3:
      s.Frames.clear();
      s.Script.clear();
      return 0;
    default:
      return 0;
  }
}

}  // namespace model
