#include "app/tfrm_debug.h"
#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"

TfrmDebug* frmDebug = nullptr;
TfrmLFConfirm* frmLFConfirm = nullptr;
TfrmLFStop* frmLFStop = nullptr;
