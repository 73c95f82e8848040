// The GPIB bus: the GPIB library loaded at run time by name, so that the program builds and runs
// without it. Default libgpib.so.0; the environment variable TELLAVIX_GPIB_LIBRARY names another
// file (the instrument simulator, for instance). One binding for the whole program.
#pragma once

#include <string>

namespace platform {

// Status word bit of a failed call; no other bit is looked at.
constexpr int kGpibError = 0x8000;
// ibdev: time-out code 13 (10 s), EOI on the last byte, no end-of-string mode.
constexpr int kGpibTimeout10s = 13;
// Replies are read into a 100-byte buffer, one byte kept for the terminating zero.
constexpr int kGpibReplyMax = 99;

// The library file GpibLoad opens.
std::string GpibLibraryName();

// 0 bound, 1 the library is not there or does not load, 2 an entry point or status variable is
// missing (the library is then unloaded again).
int GpibLoad();
// Why the last GpibLoad failed: the file is not there at all (as opposed to a file that does not
// load), the missing entry point or variable, and the loader's own words.
struct GpibLoadFault {
  bool fileMissing = false;
  std::string missingName;
  std::string detail;
};
const GpibLoadFault& LastGpibLoadFault();
// Frees the library when it is loaded and forgets the handle.
void GpibUnload();
bool GpibLoaded();

// The calls, each giving the status word after it (the error bit alone when the library is not
// bound). ibdev gives the descriptor, -1 when the device cannot be opened.
int ibdev(int board, int primary, int secondary, int timeout, int eoi, int eos);
int ibclr(int device);
int ibonl(int device, int online);
int ibwrt(int device, const std::string& text);
// Reads at most kGpibReplyMax bytes; reply is exactly what arrived (the reported byte count).
int ibrd(int device, std::string& reply);
// The status word of the last call, as the library keeps it.
int GpibStatus();

inline bool GpibFailed(int status) {
  return (status & kGpibError) != 0;
}

}  // namespace platform
