#include <gtest/gtest.h>

#include "run/result_rows.h"
