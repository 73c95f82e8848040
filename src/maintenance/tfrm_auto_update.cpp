#include "maintenance/tfrm_auto_update.h"

#include "maintenance/tfrm_about.h"
#include "maintenance/tfrm_autotests.h"
#include "maintenance/tfrm_reprogramming.h"

TfrmAutoUpdate* frmAutoUpdate = nullptr;
TfrmAutotests* frmAutotests = nullptr;
TfrmReprogramming* frmReprogramming = nullptr;
TfrmAbout* frmAbout = nullptr;

void TfrmAutoUpdate::CheckAtStartup() {}
