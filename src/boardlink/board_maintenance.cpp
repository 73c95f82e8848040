/*
 * Counts live BoardMaintenance objects in one file-local counter, so maintenance stays active
 * until the outermost of nested scopes ends.
 */
#include "boardlink/board_maintenance.h"

namespace boardlink {
namespace {
int depth = 0;
}

bool BoardMaintenanceActive() {
  return depth > 0;
}

BoardMaintenance::BoardMaintenance() {
  ++depth;
}

BoardMaintenance::~BoardMaintenance() {
  --depth;
}

}  // namespace boardlink
