#include "plugins/tfrm_analysis.h"

#include "plugins/tfrm_dtlg.h"
#include "plugins/tfrm_dtlg_aide.h"

TfrmAnalysis* frmAnalysis = nullptr;
TfrmDtlg* frmDtlg = nullptr;
TfrmDtlgAide* frmDtlgAide = nullptr;

int TfrmAnalysis::ConfigurationIni(toolkit::IniFile*, int) {
  return 0;
}
