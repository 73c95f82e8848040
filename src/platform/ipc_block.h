// The IPC command block shared with a peer process, byte for byte, and the handshake on Status.
//
//   offset  size    field
//        0  1024    StringIn1      peer: path, ID list or LF frame name
//     1024  1024    StringIn2..4   peer: the three frame parameter values (to 4095)
//     4096     1    ByteIn1..4     peer: level, count, interframe, duration low/high (to 4099)
//     4100  1024    StringOut1     server
//     5124  1024    StringOut2     server
//     6148  2048    reserved
//     8196     1    ByteOut1, ByteOut2, reserved, ByteOut4 (to 8199)
//     8200  1024    Command        peer: the command word
//     9224     1    Status         both: 'c' posted, 'b' clear, 0 done, 2 unknown, 3 failed
//     9225  261120  FReadSlots1    server: 255 slots of 1024
//   270345  261120  FReadSlots2    server: 255 slots of 1024
//   531465          end
//
// Status is the only synchronisation: each side reads it with acquire ordering before it reads
// any other field, and writes it with release ordering after every other field it wrote.
//
// There is one command slot, so one peer drives the block at a time: two peers posting at once
// read each other's answers. Peers that must share one program agree on a claim outside the
// block, held from before the wait for a free Status to after the outputs are read (an
// exclusive flock on a lock file of their own, for example); the layout has no room for one and
// the server takes no part in it. The block keeps its size: the server ends IPC mode when it
// finds the size changed, or when a page of it went under one of its accesses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

struct IpcBlock {
  static constexpr std::size_t kText = 1024;
  static constexpr std::size_t kSlots = 255;

  char StringIn1[kText];
  char StringIn2[kText];
  char StringIn3[kText];
  char StringIn4[kText];
  std::uint8_t ByteIn1;
  std::uint8_t ByteIn2;
  std::uint8_t ByteIn3;
  std::uint8_t ByteIn4;
  char StringOut1[kText];
  char StringOut2[kText];
  char Reserved1[2048];
  std::uint8_t ByteOut1;
  std::uint8_t ByteOut2;
  std::uint8_t Reserved2;
  std::uint8_t ByteOut4;
  char Command[kText];
  std::uint8_t Status;
  char FReadSlots1[kSlots][kText];
  char FReadSlots2[kSlots][kText];
};

static_assert(offsetof(IpcBlock, StringIn1) == 0);
static_assert(offsetof(IpcBlock, StringIn2) == 1024);
static_assert(offsetof(IpcBlock, StringIn3) == 2048);
static_assert(offsetof(IpcBlock, StringIn4) == 3072);
static_assert(offsetof(IpcBlock, ByteIn1) == 4096);
static_assert(offsetof(IpcBlock, ByteIn2) == 4097);
static_assert(offsetof(IpcBlock, ByteIn3) == 4098);
static_assert(offsetof(IpcBlock, ByteIn4) == 4099);
static_assert(offsetof(IpcBlock, StringOut1) == 4100);
static_assert(offsetof(IpcBlock, StringOut2) == 5124);
static_assert(offsetof(IpcBlock, Reserved1) == 6148);
static_assert(offsetof(IpcBlock, ByteOut1) == 8196);
static_assert(offsetof(IpcBlock, ByteOut2) == 8197);
static_assert(offsetof(IpcBlock, Reserved2) == 8198);
static_assert(offsetof(IpcBlock, ByteOut4) == 8199);
static_assert(offsetof(IpcBlock, Command) == 8200);
static_assert(offsetof(IpcBlock, Status) == 9224);
static_assert(offsetof(IpcBlock, FReadSlots1) == 9225);
static_assert(offsetof(IpcBlock, FReadSlots2) == 270345);
static_assert(sizeof(IpcBlock) == 531465 && alignof(IpcBlock) == 1);

namespace ipc {

inline constexpr const char* kBlockName = "/Tellavix_SM";
inline constexpr std::uint8_t kPosted = 'c';
inline constexpr std::uint8_t kClear = 'b';
inline constexpr std::uint8_t kDone = 0;
inline constexpr std::uint8_t kUnknownCommand = 2;
inline constexpr std::uint8_t kFailed = 3;

inline std::uint8_t LoadStatus(IpcBlock& block) {
  return std::atomic_ref<std::uint8_t>(block.Status).load(std::memory_order_acquire);
}
inline void StoreStatus(IpcBlock& block, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(block.Status).store(value, std::memory_order_release);
}

// The text of a field up to its NUL, never past the field (a peer may leave no NUL).
template <std::size_t N>
std::string ReadText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
// At most N-1 characters and a NUL.
template <std::size_t N>
void WriteText(char (&field)[N], std::string_view text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace ipc
