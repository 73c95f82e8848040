// A named POSIX shared-memory object mapped whole, private to the user who runs the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The object's name: "/" and the given name, or TELLAVIX_SM when it is set (so that programs
// run side by side, tests among them, each have their own).
std::string SharedMemoryPath(const std::string& name);

class SharedMemory {
 public:
  enum class Outcome { Mapped, NotFound, Refused };

  SharedMemory() = default;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  // Unmaps; removes the name too when this object created it.
  ~SharedMemory();

  // Creates the object with mode 0600 and maps it; a stale object of the same name left by this
  // user is replaced, one of another user is refused. The error says why when it fails.
  bool Create(const std::string& name, std::size_t size, std::string* error = nullptr);
  // Maps an existing object. Refused when it is smaller than size, owned by another user or open
  // to group or others: anyone else who could write it could drive this program.
  Outcome Open(const std::string& name, std::size_t size, std::string* error = nullptr);

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // False once the object's size is no longer the one it had when it was mapped: another
  // process shrank (or grew) it, and touching a page past the new end would kill this one.
  // One fstat of the descriptor kept open for this.
  bool Intact() const;

  // Copies between the mapping and this process's memory, and single bytes read with acquire
  // and written with release ordering, that survive the object being shrunk under them at any
  // moment: a touch of a page past the new end raises SIGBUS, which inside these ends the access
  // where it stands (a write may be partly done) and makes it report false (the byte read,
  // nothing). Offsets and sizes must lie within Size(). A SIGBUS anywhere else goes to the
  // handler that was there before.
  bool Read(std::size_t offset, void* to, std::size_t n) const;
  bool Write(std::size_t offset, const void* from, std::size_t n) const;
  std::optional<std::uint8_t> LoadByte(std::size_t offset) const;
  bool StoreByte(std::size_t offset, std::uint8_t value) const;
  // Writes desired where the byte still holds expected, in one atomic step: whether it did, or
  // nothing when the page has gone. A write of the other process that came first stays.
  std::optional<bool> ExchangeByte(std::size_t offset, std::uint8_t expected,
                                   std::uint8_t desired) const;

 private:
  void Release();
  void* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
  long long objectSize_ = 0;  // the object's size when it was mapped
  std::string owned_name_;    // set when Create made it
};

}  // namespace platform
