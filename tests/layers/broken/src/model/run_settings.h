#include "run/core/decoder.h"
