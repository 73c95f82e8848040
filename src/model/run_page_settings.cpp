// The section routine of RUN.
#include "model/run_page_settings.h"

#include "toolkit/core/ini_file.h"

namespace model {

int RunPageIni(RunPageSettings& settings, toolkit::IniFile* ini, int mode) {
  // Mode 3, any other mode and a null ini all return at once and leave the record unchanged.
  if (!ini || (mode != 1 && mode != 2)) return 0;
  struct Key {
    const char* name;
    // A pointer to member lets one loop serve all four int fields through settings.*field.
    int RunPageSettings::*field;
  };
  static constexpr Key keys[] = {{"TabG0", &RunPageSettings::TabG0},
                                 {"TabG1", &RunPageSettings::TabG1},
                                 {"TabG2", &RunPageSettings::TabG2},
                                 {"LevelMax", &RunPageSettings::LevelMax}};
  // A default-built record supplies each key's missing-key value, so the defaults live only in the
  // struct's initialisers.
  const RunPageSettings defaults;
  for (const Key& k : keys) {
    if (mode == 1)
      ini->WriteInteger("RUN", k.name, settings.*k.field);
    else
      settings.*k.field = ini->ReadInteger("RUN", k.name, defaults.*k.field);
  }
  return 0;
}

}  // namespace model
