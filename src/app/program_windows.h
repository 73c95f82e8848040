// The program's windows as the main window made them: what the composition hands on to the
// windows that need another, and what a test of the whole program reaches. The main window that
// holds this record owns them: it creates them in dependency order and destroys them in the
// reverse order.
#pragma once

class TfrmAbout;
class TfrmAlert;
class TfrmAnalysis;
class TfrmAutoUpdate;
class TfrmAutotests;
class TfrmCRC;
class TfrmDebug;
class TfrmDtlg;
class TfrmDtlgAide;
class TfrmEMCConf;
class TfrmEMCParameter;
class TfrmHardware;
class TfrmLFConf;
class TfrmLFConfirm;
class TfrmLFStop;
class TfrmLOS;
class TfrmLOSM;
class TfrmLog;
class TfrmProcessing;
class TfrmRFConf;
class TfrmRFParameter;
class TfrmRFParameterComp;
class TfrmReprogramming;
class TfrmRun;
class TfrmRunConf;
class TfrmSplash;

struct ProgramWindows {
  TfrmHardware* frmHardware = nullptr;
  TfrmLog* frmLog = nullptr;
  TfrmCRC* frmCRC = nullptr;
  TfrmProcessing* frmProcessing = nullptr;
  TfrmRFParameter* frmRFParameter = nullptr;
  TfrmRFParameterComp* frmRFParameterComp = nullptr;
  TfrmLFConf* frmLFConf = nullptr;
  TfrmRFConf* frmRFConf = nullptr;
  TfrmEMCParameter* frmEMCParameter = nullptr;
  TfrmEMCConf* frmEMCConf = nullptr;
  TfrmRunConf* frmRunConf = nullptr;
  TfrmLOS* frmLOS = nullptr;
  TfrmLOSM* frmLOSM = nullptr;
  TfrmAlert* frmAlert = nullptr;
  TfrmRun* frmRun = nullptr;
  TfrmLFConfirm* frmLFConfirm = nullptr;
  TfrmLFStop* frmLFStop = nullptr;
  TfrmDtlgAide* frmDtlgAide = nullptr;
  TfrmDtlg* frmDtlg = nullptr;
  TfrmAnalysis* frmAnalysis = nullptr;
  TfrmAbout* frmAbout = nullptr;
  TfrmSplash* frmSplash = nullptr;
  // The program's own (none in the library build).
  TfrmDebug* frmDebug = nullptr;
  TfrmAutoUpdate* frmAutoUpdate = nullptr;
  TfrmAutotests* frmAutotests = nullptr;
  TfrmReprogramming* frmReprogramming = nullptr;
};

// Closes and deletes one of them, and forgets it.
template <class T>
void DestroyWindow(T*& window) {
  if (!window) return;
  window->close();
  delete window;
  window = nullptr;
}
