#include "run/slicer.h"
