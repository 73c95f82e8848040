// The section routine of RUNCONF.
#include "model/run_conf_settings.h"
