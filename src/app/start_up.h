// The program's entry routine.
#pragma once

#include <memory>
#include <string>

class TfrmMain;

// Steps of the start before the message loop: title, main window (and every other window),
// then the IPC or the normal start. The application object must exist. The main window is
// the caller's; it may have closed itself already (Closed).
std::unique_ptr<TfrmMain> StartProgram(const std::string& firstArgument);

// The whole program: application object, start, message loop, end.
int RunTellavix(int argc, char** argv);
