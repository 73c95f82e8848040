#include "plugins/tfrm_analysis.h"

int TfrmAnalysis::ConfigurationIni(toolkit::IniFile*, int) {
  return 0;
}
