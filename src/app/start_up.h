// The program's entry routine.
#pragma once

#include <string>

// Steps of the start before the message loop: title, main window (and every other window),
// then the IPC or the normal start. The application object must exist.
void StartProgram(const std::string& firstArgument);

// The whole program: application object, start, message loop, end.
int RunTellavix(int argc, char** argv);
