#include "link/tfrm_hardware.h"
#include "run/tfrm_run.h"
