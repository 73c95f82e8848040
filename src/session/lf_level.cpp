// The LF level in force and the rule that guards the levels above the authorised one: only an
// Admin's level may be above it, and only once confirmed or asked for by a command.
#include <algorithm>

#include "boardlink/tx_link.h"
#include "session/run_host.h"
#include "session/run_session.h"
#include "toolkit/core/hooks.h"

void RunSession::SetLevelPercent(int percent) {
  int level = NearestLFLevel(percent);
  if (!host_.AdminAccess() && level > LevelMax) level = LevelMax;
  // No window: a peer, the library or a script asks for the level, and nobody may be there to
  // answer one. Only an Admin's own move of the track bar is confirmed.
  ShownLFLevel = level;
  LFLevelIndex = level;
  Tell([](RunObserver& o) { o.LevelChanged(); });
}

bool RunSession::ApplyLevel(int level) {
  if (level > LevelMax) {
    if (!host_.AdminAccess() || LevelConfirmed != 1) return false;
    ShownLFLevel = level;
    LFLevelIndex = level;
    return true;
  }
  ShownLFLevel = level;
  LevelConfirmed = 0;
  LFLevelIndex = level;
  return true;
}

void RunSession::AcceptLevel(int level) {
  ShownLFLevel = level;
  LevelConfirmed = 1;
  LFLevelIndex = ShownLFLevel;
}

void RunSession::RefuseLevel() {
  ShownLFLevel = LevelMax;
  LevelConfirmed = 0;
}

bool RunSession::FixLevelMax(int level) {
  if (!host_.AdminAccess()) return false;
  LevelMax = level;
  toolkit::SetModified();
  return true;
}

int RunSession::StartLevel() const {
  if (ShownLFLevel <= LevelMax) return ShownLFLevel;
  // Above the maximum only an Admin's level that is in force: confirmed, or asked for by a
  // command. A level still waiting for its answer is not.
  const bool granted = LevelConfirmed == 1 || LFLevelIndex == ShownLFLevel;
  return host_.AdminAccess() && granted ? ShownLFLevel : LevelMax;
}
