// The texts the IPC server's and the library's commands take from a peer, read from their block
// field as the commands read them: CALLBACK's address is a number exactly when the text is
// decimal digits only and fits in a pointer; IDFILTER keeps only what the ID list edit takes;
// IDREAD's ID is the text after the row's first "ID=" and its quote, up to the next quote, and
// both it and the row come back cut to their fields. The routines around them are window code.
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

bool IdListCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' || c == ',';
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

  const std::string ids = ipc::IdListText(text);
  FUZZ_CHECK(std::all_of(ids.begin(), ids.end(), IdListCharacter), ids);
  FUZZ_CHECK(ipc::IdListText(ids) == ids, "the ID list is not kept as it stands");
  std::size_t kept = 0;
  for (char c : text)
    if (IdListCharacter(c) || (c >= 'a' && c <= 'f')) ++kept;
  FUZZ_CHECK(ids.size() == kept, "an ID character lost or added");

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
