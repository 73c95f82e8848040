#include <queue>
#include "model/configuration.h"
// #include <QString>
/* The decoder once showed its rows itself:
#include "link/tfrm_hardware.h"
*/
#include "toolkit/core/hooks.h" /* its hooks */
#include "run/core/decoder.h"
