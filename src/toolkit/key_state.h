// State of the left and right Ctrl keys and of Alt, as the original read it with GetKeyState.
// Qt's modifiers do not tell left from right, so the tracker watches native key events.
#pragma once

#include <optional>

class QApplication;

namespace toolkit {

struct KeyFlags {
  bool leftCtrl = false;
  bool rightCtrl = false;
  bool alt = false;
};

KeyFlags CurrentKeys();
bool IsLeftCtrlDown();
bool IsRightCtrlDown();
bool IsAltDown();

// Installs the tracker on the application (done by TApplication).
void InstallKeyTracker(QApplication& app);
// Tests: force the key state (nullopt goes back to the tracker).
void InjectKeys(std::optional<KeyFlags> keys);

}  // namespace toolkit
