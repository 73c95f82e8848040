// The section routine of HARDWARE.
#include "model/hardware_settings.h"
