// The texts the IPC server's and the library's commands take from a peer, read from their block
// field as the commands read them: CALLBACK's address is a number exactly when the text is
// decimal digits only and fits in a pointer; IDFILTER takes the text as sent, every byte up to
// the field's first NUL; IDREAD's ID is the text after the row's first "ID=" and its quote, up
// to the next quote, and both it and the row come back cut to their fields. The routines around
// them are window code.
//
// Input: the text a peer puts in StringIn1 (CALLBACK, IDFILTER), also taken as a row of the
// read list (IDREAD).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/ipc_texts.h"
#include "common/fuzz_support.h"
#include "platform/ipc_block.h"

namespace {

bool FitsInPointer(std::string_view digits) {
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  const std::string_view value = digits.substr(first);
  const std::string max = std::to_string(UINTPTR_MAX);
  return value.size() < max.size() || (value.size() == max.size() && value <= max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<IpcBlock> block(new IpcBlock);
  std::memset(block->StringIn1, 0, sizeof block->StringIn1);
  std::memcpy(block->StringIn1, data, std::min(size, sizeof block->StringIn1));
  const std::string text = ipc::ReadText(block->StringIn1);

  const auto address = ipc::ParseAddress(text);
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  FUZZ_CHECK(address.has_value() == (digits && FitsInPointer(text)), text);
  if (address)
    FUZZ_CHECK(std::to_string(*address) ==
                   text.substr(std::min(text.find_first_not_of('0'), text.size() - 1)),
               text);

  // An ID a conversion table shows ("Left") is no hexadecimal text: nothing is left out.
  const std::string_view sent(reinterpret_cast<const char*>(data),
                              std::min(size, sizeof block->StringIn1));
  FUZZ_CHECK(text == sent.substr(0, sent.find('\0')), "IDFILTER's text is not as sent");

  // The row as the read list holds it: any length, any bytes.
  const std::string_view row(reinterpret_cast<const char*>(data), size);
  const auto id = ipc::RowId(row);
  const std::size_t at = row.find("ID=");
  FUZZ_CHECK(id.has_value() == (at != std::string_view::npos), "an ID without ID=");
  if (!id) return 0;
  const std::size_t start = std::min(at + 4, row.size());
  FUZZ_CHECK(id->find('"') == std::string::npos, *id);
  FUZZ_CHECK(row.substr(start, id->size()) == *id, *id);
  FUZZ_CHECK(start + id->size() == row.size() || row[start + id->size()] == '"', *id);
  ipc::WriteText(block->StringOut1, *id);
  ipc::WriteText(block->StringOut2, std::string(row));
  const std::size_t room = sizeof block->StringOut1 - 1;
  FUZZ_CHECK(ipc::ReadText(block->StringOut1) == id->substr(0, std::min(id->find('\0'), room)),
             "the ID comes back otherwise");
  const std::string whole(row);
  FUZZ_CHECK(ipc::ReadText(block->StringOut2) == whole.substr(0, std::min(whole.find('\0'), room)),
             "the row comes back otherwise");
  return 0;
}
