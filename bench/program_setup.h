// The program started as a user starts it, for the measurements taken through its windows: a
// program folder of its own, a large offscreen screen, the benchmark acquisition's descriptions
// on their three receivers, and the Run tab with its "Rx Full-Datas" page on screen.
#pragma once

#include <memory>
#include <string>

class TfrmMain;

namespace bench {

// Before the application object: the program folder (TELLAVIX_HOME) with an empty configuration
// as the last one loaded, and the offscreen platform with one 1920x1080 screen unless
// QT_QPA_PLATFORM is set already. Returns the folder.
std::string PrepareProgram();
// After it: the program started (main window maximised) and the run configured.
std::unique_ptr<TfrmMain> StartConfiguredProgram();
// Ends the program without asking to save the configuration, tells what messages it showed
// (a scripted responder answers them, so that none blocks a measurement), removes the folder.
void EndProgram(std::unique_ptr<TfrmMain> main, const std::string& folder);

}  // namespace bench
