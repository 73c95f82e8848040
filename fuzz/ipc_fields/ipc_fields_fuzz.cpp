// The command block's fields as a peer leaves them, on any bytes: a text is read up to its NUL
// and never past its field (each field here is an allocation of its own size, so that a read
// beyond it is caught), and a text written fits its field with its NUL and reads back as written.
// The command routines that take these texts and the block's bytes on are window code.
//
// Input: the peer's four texts and the command word, 1024 bytes each (what is missing zero),
// then a text the server writes back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/fuzz_support.h"
#include "platform/ipc_block.h"

namespace {

constexpr std::size_t N = IpcBlock::kText;
using Field = char[N];

// One field in an allocation of exactly its size.
struct OwnField {
  std::unique_ptr<char[]> bytes{new char[N]};
  Field& field() { return *reinterpret_cast<Field*>(bytes.get()); }
};

std::string_view Take(std::string_view& input, std::size_t n) {
  const std::string_view out = input.substr(0, n);
  input.remove_prefix(out.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static std::unique_ptr<IpcBlock> block(new IpcBlock);
  std::memset(block.get(), 0, sizeof(IpcBlock));
  for (char(*f)[N] : {&block->StringIn1, &block->StringIn2, &block->StringIn3, &block->StringIn4,
                      &block->Command}) {
    OwnField own;
    const std::string_view bytes = Take(input, N);
    std::memset(own.bytes.get(), 0, N);
    std::memcpy(own.bytes.get(), bytes.data(), bytes.size());
    const std::string text = ipc::ReadText(own.field());
    FUZZ_CHECK(text.size() <= N && text.find('\0') == std::string::npos, "a text past its NUL");
    FUZZ_CHECK(std::string_view(bytes).substr(0, text.size()) == text, "a text not as sent");
    std::memcpy(*f, own.bytes.get(), N);
    FUZZ_CHECK(ipc::ReadText(*f) == text, "the block's field reads otherwise");
  }
  // What the server writes back: at most N-1 bytes and a NUL, the text up to its own NUL.
  const std::string written(input);
  for (char(*f)[N] : {&block->StringOut1, &block->StringOut2}) {
    OwnField own;
    std::memset(own.bytes.get(), 0x5A, N);
    ipc::WriteText(own.field(), written);
    FUZZ_CHECK(std::memchr(own.bytes.get(), '\0', N) != nullptr, "a written text without NUL");
    const std::string back = ipc::ReadText(own.field());
    const std::string want = written.substr(0, std::min(written.find('\0'), N - 1));
    FUZZ_CHECK(back == want, "a written text reads back otherwise");
    ipc::WriteText(*f, written);
    FUZZ_CHECK(ipc::ReadText(*f) == want, "the block's field reads back otherwise");
  }
  FUZZ_CHECK(block->Status == 0, "a text written past its field into Status");
  return 0;
}
