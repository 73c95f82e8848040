/*
 * Global pointers to the alert window and the two LOS windows, each starting null.
 */
#include "run/tfrm_alert.h"
#include "run/tfrm_los.h"
#include "run/tfrm_losm.h"

TfrmAlert* frmAlert = nullptr;
TfrmLOS* frmLOS = nullptr;
TfrmLOSM* frmLOSM = nullptr;
