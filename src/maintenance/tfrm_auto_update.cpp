#include "maintenance/tfrm_auto_update.h"

void TfrmAutoUpdate::CheckAtStartup() {}
