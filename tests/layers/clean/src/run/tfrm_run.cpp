#include "run/tfrm_run.h"
#include "run/core/decoder.h"
