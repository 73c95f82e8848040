#include "runconf/controller/controller_run.h"
#include "runconf/tfrm_run_conf.h"
