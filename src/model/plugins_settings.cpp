// The section routine of PLUGINS.
#include "model/plugins_settings.h"

#include <iterator>

#include "toolkit/core/ini_file.h"

namespace model {

namespace {

constexpr const char* kSection = "PLUGINS";

// Only modes 1 and 2 use ini. Mode 3 restores def only when reset is true.
void Text(toolkit::IniFile* ini, int mode, const char* key, std::string& value, const char* def,
          bool reset) {
  if (mode == 1) ini->WriteString(kSection, key, value);
  if (mode == 2) value = ini->ReadString(kSection, key, def);
  if (mode == 3 && reset) value = def;
}

// The Druck's boxes are written as integers, the data logger's enable as a boolean.
void Box(toolkit::IniFile* ini, int mode, const char* key, bool& value, bool def, bool reset,
         bool boolean) {
  // An integer box is written as 1 or 0, whatever the bool held.
  if (mode == 1) {
    if (boolean)
      ini->WriteBool(kSection, key, value);
    else
      ini->WriteInteger(kSection, key, value ? 1 : 0);
  }
  // An integer box reads as true for any nonzero value, so a 2 in the file loads as true and is
  // saved back as 1.
  if (mode == 2)
    value = boolean ? ini->ReadBool(kSection, key, def)
                    : ini->ReadInteger(kSection, key, def ? 1 : 0) != 0;
  if (mode == 3 && reset) value = def;
}

}  // namespace

int PluginsIni(PluginsSettings& s, toolkit::IniFile* ini, int mode) {
  // In the order of the file.
  Text(ini, mode, "DruckBoard", s.DruckBoard, "0", true);
  Text(ini, mode, "DruckPrimary", s.DruckPrimary, "3", true);
  Text(ini, mode, "DruckSecondary", s.DruckSecondary, "0", true);
  if (mode == 1) ini->WriteInteger(kSection, "DruckPeriodicity", s.DruckPeriodicity);
  if (mode == 2) {
    // An index outside the list would leave no period at all.
    const int i = ini->ReadInteger(kSection, "DruckPeriodicity", kDruckPeriodDefault);
    // Valid indexes run from 0 to 4. A stored 7 or -1 falls back to index 4, the entry 1000.
    s.DruckPeriodicity =
        i >= 0 && i < static_cast<int>(std::size(kDruckPeriods)) ? i : kDruckPeriodDefault;
  }
  if (mode == 3) s.DruckPeriodicity = kDruckPeriodDefault;
  Box(ini, mode, "DruckEnable", s.DruckEnable, false, true, false);
  Box(ini, mode, "DruckGraphical", s.DruckGraphical, true, true, false);
  Box(ini, mode, "DtlgGraphical", s.DtlgGraphical, true, true, false);
  Text(ini, mode, "DTLGFileName", s.DTLGFileName, "", true);
  // Here and in the next three calls, reset is false, so a reset keeps the data logger's enable
  // and address. Its file name, just above, is reset to empty.
  Box(ini, mode, "DTLGEnabled", s.DTLGEnabled, false, false, true);
  Text(ini, mode, "DtlgBoard", s.DtlgBoard, "0", false);
  Text(ini, mode, "DtlgPrimary", s.DtlgPrimary, "2", false);
  Text(ini, mode, "DtlgSecondary", s.DtlgSecondary, "0", false);
  return 0;
}

}  // namespace model
