// The section routine of RUN.
#include "model/run_settings.h"
