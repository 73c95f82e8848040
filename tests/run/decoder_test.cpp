#include <gtest/gtest.h>

#include "run/decoder.h"
