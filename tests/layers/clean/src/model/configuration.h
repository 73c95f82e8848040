#include "runconf/core/emc_phase.h"
#include "toolkit/core/hooks.h"
