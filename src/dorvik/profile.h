// Our stand-in for the Windows private-profile calls: the same defaults, sizes and creation
// rules, over files that other processes may use at the same time (they are locked with flock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace dorvik {

// Every exported call runs under this lock, so the library's calls never interleave.
std::unique_lock<std::mutex> SerialiseCalls();

// Whole file under a shared lock; nothing when it is missing or cannot be read. A FIFO or a
// device is refused without being waited on.
std::optional<std::string> LoadIniFile(const char* path);

// Replaces the file, under an exclusive lock, by what edit makes of its text (nothing: give up,
// file untouched): through a temporary file beside it renamed into place, with the file's mode,
// so that a writer killed half way leaves the old text or the new one. A link keeps pointing at
// its file. A missing file is created only when the edit succeeds. Fails on a file whose owner
// write bit is clear, since root could otherwise write anyway.
using IniEdit = std::function<std::optional<std::string>(const std::string& text)>;
bool UpdateIniFile(const char* path, const IniEdit& edit);

// The value with one pair of enclosing quotes removed; nothing when the key is absent.
std::optional<std::string> ProfileLookup(const char* section, const char* key, const char* path);

// Copies at most size - 1 characters and a NUL; the default loses its trailing blanks.
// Returns the number of characters copied.
size_t ProfileGetString(const char* section, const char* key, const char* dflt, char* out,
                        size_t size, const char* path);

// Sign and decimal digits up to the first non-digit; the default when absent or empty.
std::uint32_t ProfileGetInt(const char* section, const char* key, int dflt, const char* path);

// NUL-separated entries of the whole section.
std::string ProfileGetSection(const char* section, const char* path);

// Sets the value of the key; false for names or values that cannot be written, or when the
// file cannot be written.
bool ProfileWriteString(const char* section, const char* key, const char* value, const char* path);

}  // namespace dorvik
