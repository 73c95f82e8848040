// Whether the boards are under maintenance: the maintenance window is open or a board's flash is
// being programmed. A run start is refused meanwhile, so that no run opens a board's port in the
// middle of a flash write. GUI thread only.
#pragma once

namespace boardlink {

bool BoardMaintenanceActive();

// Marks the boards under maintenance for its lifetime; scopes may nest.
class BoardMaintenance {
 public:
  BoardMaintenance();
  ~BoardMaintenance();
  BoardMaintenance(const BoardMaintenance&) = delete;
  BoardMaintenance& operator=(const BoardMaintenance&) = delete;
};

}  // namespace boardlink
