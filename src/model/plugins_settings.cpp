// The section routine of PLUGINS.
#include "model/plugins_settings.h"
