// The global pointer of every window, in one library of its own: each area reaches the other
// windows through them without linking the area that creates them (the main window does).
#include "app/tfrm_debug.h"
#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"
#include "app/tfrm_log.h"
#include "app/tfrm_main.h"
#include "app/tfrm_splash.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_conf.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "link/tfrm_hardware.h"
#include "maintenance/tfrm_about.h"
#include "maintenance/tfrm_auto_update.h"
#include "maintenance/tfrm_autotests.h"
#include "maintenance/tfrm_reprogramming.h"
#include "plugins/tfrm_analysis.h"
#include "plugins/tfrm_dtlg.h"
#include "plugins/tfrm_dtlg_aide.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_los.h"
#include "run/tfrm_losm.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_emc_parameter.h"
#include "runconf/tfrm_run_conf.h"

// Each pointer starts null, so code that reaches a window through one of these must run after that
// window was created, or test the pointer for null first.
TfrmMain* frmMain = nullptr;
TfrmLog* frmLog = nullptr;
TfrmSplash* frmSplash = nullptr;
TfrmDebug* frmDebug = nullptr;
TfrmLFConfirm* frmLFConfirm = nullptr;
TfrmLFStop* frmLFStop = nullptr;

// The pointers are grouped by the area whose header declares the type: frames here, then link,
// runconf, run, plugins and maintenance below.
TfrmLFConf* frmLFConf = nullptr;
TfrmRFConf* frmRFConf = nullptr;
TfrmRFParameter* frmRFParameter = nullptr;
TfrmRFParameterComp* frmRFParameterComp = nullptr;
TfrmProcessing* frmProcessing = nullptr;
TfrmCRC* frmCRC = nullptr;

TfrmHardware* frmHardware = nullptr;

TfrmRunConf* frmRunConf = nullptr;
TfrmEMCConf* frmEMCConf = nullptr;
TfrmEMCParameter* frmEMCParameter = nullptr;

// Only the type declarations are needed to define these pointers; the headers above supply them.
TfrmRun* frmRun = nullptr;
TfrmAlert* frmAlert = nullptr;
TfrmLOS* frmLOS = nullptr;
TfrmLOSM* frmLOSM = nullptr;

TfrmAnalysis* frmAnalysis = nullptr;
TfrmDtlg* frmDtlg = nullptr;
TfrmDtlgAide* frmDtlgAide = nullptr;

TfrmAutoUpdate* frmAutoUpdate = nullptr;
TfrmAutotests* frmAutotests = nullptr;
TfrmReprogramming* frmReprogramming = nullptr;
// A raw pointer owns nothing, so setting one of these back to null does not delete its window.
TfrmAbout* frmAbout = nullptr;
