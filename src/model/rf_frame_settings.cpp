// The section routine of RFFRAME.
#include "model/rf_frame_settings.h"
