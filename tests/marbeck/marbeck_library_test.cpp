// The library as an outside program sees it: its exports, the prototypes it carries, use from C.
#include <elf.h>

#include <cstring>
#include <set>

#include "marbeck_fixture.h"

extern "C" {
// Defined in c_client.c, which is built as C; extern "C" makes these names link without C++
// mangling.
std::size_t MarbeckCClientEntrySize(void);
std::size_t MarbeckCClientIndexOffset(void);
int MarbeckCClientWrite(const char* base);
}

namespace marbeck_test {
namespace {

// The sections and dynamic symbols of a 64-bit ELF file, read with copies so that nothing is
// read misaligned.
class ElfFile {
 public:
  // Reads the whole file. A file shorter than a header gets a zeroed one from At, and valid() is
  // then false.
  explicit ElfFile(const std::string& path) : bytes_(ReadBytes(path)) {
    header_ = At<Elf64_Ehdr>(0);
    valid_ = bytes_.size() >= sizeof(Elf64_Ehdr) &&
             std::memcmp(header_.e_ident, ELFMAG, SELFMAG) == 0 &&
             header_.e_ident[EI_CLASS] == ELFCLASS64;
  }

  bool valid() const { return valid_; }

  // Section headers lie e_shentsize bytes apart from e_shoff; an index past the file yields a
  // zeroed header.
  Elf64_Shdr Section(std::size_t index) const {
    return At<Elf64_Shdr>(header_.e_shoff + index * header_.e_shentsize);
  }

  // The bytes of the named section; false when there is none.
  bool SectionBytes(const std::string& name, std::string* out) const {
    // Each section's sh_name is an offset into the string table whose index is e_shstrndx.
    const Elf64_Shdr names = Section(header_.e_shstrndx);
    for (std::size_t i = 0; i < header_.e_shnum; ++i) {
      const Elf64_Shdr s = Section(i);
      if (String(names.sh_offset + s.sh_name) == name) {
        *out = bytes_.substr(s.sh_offset, s.sh_size);
        return true;
      }
    }
    return false;
  }

  // Names of the defined global functions and objects the dynamic linker can find.
  std::set<std::string> Exports() const {
    std::set<std::string> names;
    for (std::size_t i = 0; i < header_.e_shnum; ++i) {
      const Elf64_Shdr s = Section(i);
      if (s.sh_type != SHT_DYNSYM) continue;
      const Elf64_Shdr strings = Section(s.sh_link);
      for (std::size_t k = 0; k < s.sh_size / sizeof(Elf64_Sym); ++k) {
        const auto sym = At<Elf64_Sym>(s.sh_offset + k * sizeof(Elf64_Sym));
        const int bind = ELF64_ST_BIND(sym.st_info);
        const int type = ELF64_ST_TYPE(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
        if (type != STT_FUNC && type != STT_OBJECT) continue;
        names.insert(String(strings.sh_offset + sym.st_name));
      }
    }
    return names;
  }

 private:
  // Copies only when the whole T lies inside the bytes; otherwise it returns a value-initialized
  // T. Zeroed headers then give zero counts, so the loops above do not run.
  template <typename T>
  T At(std::size_t offset) const {
    T value{};
    if (offset + sizeof(T) <= bytes_.size()) std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  std::string String(std::size_t offset) const {
    // c_str() ends in a terminator, so a name with no NUL of its own stops at the end of the file.
    return offset < bytes_.size() ? std::string(bytes_.c_str() + offset) : std::string();
  }

  std::string bytes_;
  Elf64_Ehdr header_{};
  bool valid_ = false;
};

// The set must be exactly these names: an extra export fails the test as much as a missing one.
TEST(MarbeckLibrary, ExportsExactlyTheElevenFunctions) {
  const ElfFile library(MARBECK_LIBRARY_FILE);
  ASSERT_TRUE(library.valid());
  std::set<std::string> exports = library.Exports();
  // Start-up and shutdown hooks of every shared object.
  exports.erase("_init");
  exports.erase("_fini");
  const std::set<std::string> expected = {
      "MarbeckDllVersion",   "MarbeckCreate",          "MarbeckOpen",
      "MarbeckAdd",          "MarbeckClose",           "MarbeckResetFile",
      "MarbeckResetAll",     "MarbeckGetFullPathname", "MarbeckGetNbFilesInUse",
      "MarbeckGetFreeIndex", "MarbeckGetLastError"};
  EXPECT_EQ(exports, expected);
}

TEST(MarbeckLibrary, CarriesThePrototypesOfItsHeader) {
  const ElfFile library(MARBECK_LIBRARY_FILE);
  ASSERT_TRUE(library.valid());
  std::string text;
  // The section must hold the header file byte for byte, and that text must contain this prototype
  // line.
  ASSERT_TRUE(library.SectionBytes(".marbeck.prototypes", &text));
  EXPECT_EQ(text, ReadBytes(MARBECK_HEADER_FILE));
  EXPECT_NE(text.find("void MarbeckGetLastError(int iError, char* sMsg);"), std::string::npos);
}

using MarbeckFromC = MarbeckFixture;

// The C client uses a line limit of 2. "Header" and "first" fill 000.log; "second" rolls over to
// 001.log, which repeats the header. A result of 0 means no add failed and MarbeckResetAll
// reported 0.
TEST_F(MarbeckFromC, SharesTheLayoutAndWritesASeries) {
  EXPECT_EQ(MarbeckCClientEntrySize(), sizeof(TabFileEntry));
  EXPECT_EQ(MarbeckCClientIndexOffset(), offsetof(TabFileEntry, iFileNameIndex));
  ASSERT_EQ(MarbeckCClientWrite(Base().c_str()), 0);
  EXPECT_EQ(ReadBytes(Base() + "000.log"), "Header\r\nfirst\r\n");
  EXPECT_EQ(ReadBytes(Base() + "001.log"), "Header\r\nsecond\r\n");
}

}  // namespace
}  // namespace marbeck_test
