// What the fuzz targets share: a scratch folder for the libraries that work on files, and the
// check that ends a run when a library breaks a promise of its header.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process under $TMPDIR (or /tmp), made at the first call and removed at exit.
const std::string& ScratchFolder();
// Writes bytes to name inside the scratch folder; returns the file's path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);
// Removes every file in the scratch folder (made read-only ones too).
void ClearScratchFolder();

// Prints what failed and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

}  // namespace fuzz

#define FUZZ_CHECK(cond, what)                                                         \
  do {                                                                                 \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, std::string(#cond) + ": " + (what)); \
  } while (0)
