// The section routine of LOG.
#include "model/log_settings.h"
