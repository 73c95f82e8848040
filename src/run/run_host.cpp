/*
 * One process-wide RunHost pointer, set by SetRunHost, null until then.
 */
#include "run/run_host.h"

namespace {
RunHost* installed = nullptr;
}

void SetRunHost(RunHost* host) {
  installed = host;
}

RunHost* InstalledRunHost() {
  return installed;
}
