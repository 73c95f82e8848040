// Marbeck's writer under any sequence of calls: no call writes outside the caller's table, and
// every series' files hold, in order, exactly the lines whose add reported success (each later
// file opening with the series' first line), whatever failed or rolled over on the way.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "marbeck.h"

namespace {

// Three usable slots. The table holds one more as a guard, and a drawn slot of kSlots itself
// serves as an out-of-range index.
constexpr unsigned kSlots = 3;

// The expected content of one series, kept by the fuzzer apart from the writer's table.
struct Series {
  std::string base;
  std::string extension;
  std::vector<std::string> lines;  // the lines whose add succeeded
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each '\n' inside a line becomes CRLF and the line ends in CRLF, so "a\nb" is expected as
// "a\r\nb\r\n".
std::string AsWritten(const std::string& line) {
  std::string out;
  for (char c : line) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out + "\r\n";
}

// "%03d" of 0..999 needs three characters and a NUL, which fits in 8 bytes.
char FileNumber[8];

// Reads base000.ext, base001.ext and so on up to the first missing file. From every file but the
// first it strips the header, which is the series' first line as written. The joined rest must
// equal every successful line as written, in order.
void CheckSeries(const Series& s) {
  std::string want;
  for (const std::string& l : s.lines) want += AsWritten(l);
  const std::string header = s.lines.empty() ? "" : AsWritten(s.lines.front());
  std::string got;
  for (int n = 0; n <= 999; ++n) {
    std::snprintf(FileNumber, sizeof FileNumber, "%03d", n);
    const std::string path = s.base + FileNumber + "." + s.extension;
    std::ifstream probe(path);
    if (!probe) break;
    std::string text = FileText(path);
    if (n > 0) {
      FUZZ_CHECK(text.compare(0, header.size(), header) == 0,
                 path + " does not open with the first line");
      text.erase(0, header.size());
    }
    got += text;
  }
  FUZZ_CHECK(got == want, s.base + ": the files hold " + std::to_string(got.size()) +
                              " bytes, the lines added " + std::to_string(want.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The table is allocated once and cleared on every input, so each run starts with free slots and
  // no state left from earlier inputs.
  static TabFileEntry* const table = new TabFileEntry[kSlots + 1];
  std::memset(table, 0, sizeof(TabFileEntry) * (kSlots + 1));
  // The guard slot's 0xA5 bytes are compared one by one after the final reset.
  std::memset(&table[kSlots], 0xA5, sizeof(TabFileEntry));  // a guard slot past the count
  fuzz::ClearScratchFolder();
  FuzzedDataProvider in(data, size);
  std::map<int, Series> open;  // by slot
  std::vector<Series> done;
  int created = 0;
  int error = 0;
  while (in.remaining_bytes() > 0) {
    // Draws a slot from 0..kSlots, so kSlots is reachable.
    const unsigned slot = in.ConsumeIntegralInRange<unsigned>(0, kSlots);  // kSlots: a bad index
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        std::string name = in.ConsumeRandomLengthString(20);
        for (char& c : name)
          if (c == '/' || c == '\0') c = '_';
        const std::string base = fuzz::ScratchFolder() + "/s" + std::to_string(created++) + name;
        const std::string ext = in.ConsumeRandomLengthString(5);
        const unsigned protect = in.ConsumeBool();
        const unsigned sizeMax = in.ConsumeIntegralInRange<unsigned>(0, 400);
        const unsigned lineMax = in.ConsumeIntegralInRange<unsigned>(0, 6);
        int index = -1;
        MarbeckCreate(table, kSlots, base.c_str(), ext.c_str(), protect, sizeMax, lineMax, &index,
                      &error);
        // A successful create must have placed the series in a free in-range slot.
        if (error == 0) {
          FUZZ_CHECK(index >= 0 && index < static_cast<int>(kSlots) && !open.count(index),
                     "a series in a used slot");
          // c_str() cuts the extension at its first NUL, which matches the text the writer
          // received. The added line is cut the same way further down.
          open[index] = {base, ext.c_str(), {}};
        }
        break;
      }
      case 1:
        MarbeckOpen(table, kSlots, slot, &error);
        break;
      case 2:
      case 3: {
        const std::string line = in.ConsumeRandomLengthString(120);
        MarbeckAdd(table, kSlots, slot, line.c_str(), in.ConsumeBool(), &error);
        if (error == 0) {
          FUZZ_CHECK(open.count(static_cast<int>(slot)), "an add to a free slot succeeded");
          open[static_cast<int>(slot)].lines.push_back(line.c_str());
        }
        break;
      }
      case 4:
        MarbeckClose(table, kSlots, slot, &error);
        break;
      case 5:
        MarbeckResetFile(table, kSlots, slot, &error);
        // Once ResetFile succeeds, that series' expected lines are final. They move to done, and
        // the slot may be created again.
        if (error == 0 && open.count(static_cast<int>(slot))) {
          done.push_back(open[static_cast<int>(slot)]);
          open.erase(static_cast<int>(slot));
        }
        break;
      case 6: {
        char name[260 + 8];
        // The 268-byte buffer is pre-filled with 0x5A, so a NUL within the first 260 bytes can
        // only come from the call.
        std::memset(name, 0x5A, sizeof name);
        MarbeckGetFullPathname(table, slot, kSlots, name, &error);
        FUZZ_CHECK(std::memchr(name, '\0', 260) != nullptr || error != 0, "a name without NUL");
        break;
      }
      default: {
        char message[64 + 8];
        // Byte 63 of the zeroed buffer stays NUL only if the text has at most 63 characters.
        std::memset(message, 0, sizeof message);
        MarbeckGetLastError(in.ConsumeIntegralInRange(-25, 3), message);
        FUZZ_CHECK(message[63] == '\0', "an error text longer than 63 characters");
        // The writer's count of files in use must equal the number of series the fuzzer holds
        // open.
        FUZZ_CHECK(MarbeckGetNbFilesInUse(table, kSlots) == static_cast<int>(open.size()),
                   "files in use");
        break;
      }
    }
  }
  MarbeckResetAll(table, kSlots, kSlots, &error);
  FUZZ_CHECK(error == 0, "MarbeckResetAll: " + std::to_string(error));
  for (const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&table[kSlots]);
       p < reinterpret_cast<const std::uint8_t*>(&table[kSlots + 1]); ++p)
    FUZZ_CHECK(*p == 0xA5, "a call wrote past the table");
  // Series still open at the end are checked as well as finished ones.
  for (auto& [slot, s] : open) done.push_back(s);
  for (const Series& s : done) CheckSeries(s);
  return 0;
}
