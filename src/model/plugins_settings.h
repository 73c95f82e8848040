// The settings of section PLUGINS: the record and its section routine.
#pragma once

#include <string>

namespace toolkit {
class IniFile;
}

namespace model {

// The Druck's periods, in the order of its list: DruckPeriodicity is an index into it.
inline constexpr int kDruckPeriods[] = {200, 400, 600, 800, 1000};
inline constexpr int kDruckPeriodDefault = 4;

// The GPIB addresses are kept as typed: the run start checks them.
struct PluginsSettings {
  std::string DruckBoard = "0";
  std::string DruckPrimary = "3";
  std::string DruckSecondary = "0";
  int DruckPeriodicity = kDruckPeriodDefault;
  bool DruckEnable = false;
  bool DruckGraphical = true;
  bool DtlgGraphical = true;
  std::string DTLGFileName;
  bool DTLGEnabled = false;
  std::string DtlgBoard = "0";
  std::string DtlgPrimary = "2";
  std::string DtlgSecondary = "0";
};

// Mode 1 writes the record, 2 reads it, 3 resets it (the data logger's enable and address stay
// as they are). Gives 0.
int PluginsIni(PluginsSettings& settings, toolkit::IniFile* ini, int mode);

}  // namespace model
