// The library build's command interface: the command table of API, the host function that
// CALLBACK registers, and the windows' life inside a host process.
//
// API(command, block): block is the host's memory laid out as IpcBlock; only StringIn1, ByteIn1
// and ByteIn2 are read and only StringOut1, StringOut2 and ByteOut1 written, so 8,197 bytes
// (up to and including ByteOut1) are enough. Result 0 done, 2 unknown word, 3 failed.
#pragma once

#include <cstdint>

struct IpcBlock;
class TfrmMain;

namespace api {

using HostFunction = void (*)();

// The library was loaded on this thread: the windows live there and every call must come from it.
void RecordLoadingThread();
// Creates what the library needs on the loading thread, at its first call: the application
// object when the host has none, the main window (the library variant) and its windows, then
// Initialize. False (said on standard error) when the host's application cannot carry windows
// on this thread; every later call then fails.
bool Attach();
// Unload: stops a run cleanly (its timers, the reception thread, both ports, its files),
// destroys the windows and the application object the library created. The next load starts
// afresh. Also run at the process's exit handlers and when a host's application object ends,
// whichever comes first. On another thread than the loading one it touches no Qt object: it
// stops the reception thread only and says so on standard error.
void Detach();

// One command. Also refuses (3) a call from another thread, a null word or block, and, while
// another call or the host function is under way, every word but FREAD, FSENT and CLRBUF.
std::uint8_t Call(const char* command, IpcBlock* block);

// The registered host function; null when none.
HostFunction ReceiveCallback();
// The library's main window: null before the first call and after the unload.
TfrmMain* MainWindow();

}  // namespace api
