#include <gtest/gtest.h>

#include "run/slicer.h"
