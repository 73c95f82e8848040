// The section routine of MAIN.
#include "model/main_settings.h"
