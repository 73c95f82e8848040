/*
 * Keeps one scratch folder per process, made by mkdtemp under TMPDIR, or /tmp when unset or empty,
 * at the first ScratchFolder call, which also registers its removal at exit; both removals first
 * add owner permissions so read-only entries can go.
 */
#include "common/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {
namespace {

namespace fs = std::filesystem;

// Declared ahead so MakeScratch can register it with atexit.
void RemoveScratch();

std::string MakeScratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tellavix-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  // Registered only after mkdtemp succeeded.
  std::atexit(RemoveScratch);
  return pattern;
}

// Adds owner read, write and execute to each entry below folder so remove_all can enter and delete
// read-only ones.
void MakeWritable(const fs::path& folder) {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

void RemoveScratch() {
  std::error_code ec;
  MakeWritable(ScratchFolder());
  fs::remove_all(ScratchFolder(), ec);
}

}  // namespace

const std::string& ScratchFolder() {
  // Never destroyed: the removal at exit still needs it.
  static const std::string* const folder = new std::string(MakeScratch());
  return *folder;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  const std::string path = ScratchFolder() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close so a failed flush counts too.
  if (!out) Fail(__FILE__, __LINE__, "cannot write the scratch file " + path);
  return path;
}

void ClearScratchFolder() {
  std::error_code ec;
  MakeWritable(ScratchFolder());
  for (const auto& e : fs::directory_iterator(ScratchFolder(), ec)) fs::remove_all(e.path(), ec);
}

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fuzz
