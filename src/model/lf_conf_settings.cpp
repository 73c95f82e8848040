// The section routine of LFCONF and LFSCRIPT.
#include "model/lf_conf_settings.h"
