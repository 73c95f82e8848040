#include "run/decoder.h"
