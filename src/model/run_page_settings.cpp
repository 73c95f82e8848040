// The section routine of RUN.
#include "model/run_page_settings.h"
