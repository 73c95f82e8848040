/*
 * Window-wide pointers to the EMC dialogs, null until they are set.
 */
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_emc_parameter.h"

TfrmEMCConf* frmEMCConf = nullptr;
TfrmEMCParameter* frmEMCParameter = nullptr;
