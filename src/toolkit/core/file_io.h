// Whole files named from outside: read without ever waiting on a FIFO or a device, written so
// that a crash or a full disk leaves neither a half-written file nor a stray temporary one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

struct FileReadResult {
  bool ok = false;
  bool missing = false;     // nothing at the path: most callers then take their defaults
  bool notRegular = false;  // a FIFO, a device or a folder, refused without waiting on it
  bool tooLarge = false;    // above the caller's limit, refused unread
  std::string error;        // why not: "not a regular file", the size and the limit, or the
                            // system's reason
};

// Reads at most maxBytes of the regular file at path into out (empty on failure). A FIFO, a
// device or a folder is refused without being waited on.
FileReadResult ReadRegularFile(const std::string& path, std::string& out,
                               std::size_t maxBytes = std::string::npos);

// Reads the whole regular file at path, or refuses it (tooLarge) when it holds more than limit
// bytes: a file that no real one of its kind reaches would only hold the program up.
FileReadResult ReadRegularFileUpTo(const std::string& path, std::string& out, std::size_t limit);

// "the file is too large (size bytes, at most limit)".
std::string TooLargeText(std::uint64_t size, std::uint64_t limit);

// Opens the regular file at path for reading, without waiting on a FIFO or a device: the
// descriptor (the caller closes it), or -1 with result telling why.
int OpenRegularFile(const std::string& path, FileReadResult& result);

// True when a file exists at path and its owner write bit is clear.
bool IsReadOnlyFile(const std::string& path);

// Replaces the file at path with bytes, all or nothing. A symbolic link keeps pointing at its
// file, which gets the bytes. The bytes go to an unnamed temporary file in the file's folder,
// linked into place once complete (where the file system cannot, a named temporary file); in a
// folder where no temporary file can be created, the file is written in place. A read-only file
// (owner write bit clear) and anything but a regular file are refused. False on failure, the old
// file left as it was.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

}  // namespace toolkit
