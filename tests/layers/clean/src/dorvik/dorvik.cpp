#include "dorvik.h"
