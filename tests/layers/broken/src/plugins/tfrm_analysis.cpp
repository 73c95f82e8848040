#include "plugins/tfrm_analysis.h"
#include "frames/tfra_lf_frame.h"
