// File size and read-only attribute, as the test-station programs' run-time library gave them.
#pragma once

#include <cstdint>

namespace marbeck {

// Size of an existing file; false when it cannot be read (no such file).
bool GetFileInfo(const char* path, std::uint64_t* size);

// Read-only on clears every write bit; off gives the owner write back.
bool SetFileAttrs(const char* path, bool readOnly);

// True when the file exists and has no write bit. Such a file counts as read-only even for root,
// who could still write it, so that a protected file is never overwritten.
bool IsReadOnly(const char* path);

// True when path names a regular file (through its links), not a FIFO, a device or a folder.
bool IsRegularFile(const char* path);

}  // namespace marbeck
