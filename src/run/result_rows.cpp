#include "run/result_rows.h"
