// The pressure controller's replies and the GPIB address fields on any text: a value is the
// reply's first line less the echoed query, the identification's pieces are parts of the reply
// with no separator in an unquoted one, and an address field reads only as a number in range.
//
// Input: lines, each opening with a byte that chooses what reads the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "plugins/druck_text.h"

namespace {

using plugins::GpibField;

void CheckField(const std::string& text, GpibField field) {
  const std::optional<int> v = plugins::ParseGpibField(text, field);
  if (!v) return;
  const bool inRange = field == GpibField::Board     ? *v >= 0 && *v <= 15
                       : field == GpibField::Primary ? *v >= 0 && *v <= 30
                                                     : *v == 0 || (*v >= 96 && *v <= 126);
  FUZZ_CHECK(inRange, plugins::GpibFieldName(field) + " " + std::to_string(*v) + " outside " +
                          plugins::GpibFieldRange(field));
}

void CheckIdentification(const std::string& reply, std::size_t skip) {
  const std::vector<std::string> pieces = plugins::IdentificationPieces(reply, skip);
  const std::string text = reply.size() > skip ? reply.substr(skip) : std::string();
  std::size_t from = 0;
  for (const std::string& p : pieces) {
    FUZZ_CHECK(!p.empty(), "an empty piece");
    // In order, each a part of the text after the echo; one that holds a separator was quoted.
    std::size_t at = text.find(p, from);
    if (p.find_first_of(",\r\n") != std::string::npos) {
      at = std::min(text.find('"' + p, from), text.find('\'' + p, from));
      if (at != std::string::npos) ++at;
    }
    FUZZ_CHECK(at != std::string::npos, "a piece that is not in the reply as such: " + p);
    from = at + p.size();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const std::string& line : fuzz::Lines(fuzz::Text(data, size), 100)) {
    if (line.empty()) continue;
    // Lines cannot hold LF: the byte '~' stands for one.
    std::string rest = line.substr(1);
    for (char& c : rest)
      if (c == '~') c = '\n';
    switch (static_cast<unsigned char>(line[0]) % 5) {
      case 0: {
        const std::string value = plugins::DruckValue(rest);
        const std::string first = rest.substr(0, rest.find('\r'));
        FUZZ_CHECK(value == (first.size() > 11 ? first.substr(11) : ""), "the value: " + value);
        break;
      }
      case 1: {
        const std::string name = plugins::DruckUnitName(rest);
        FUZZ_CHECK(name.size() == rest.size(), "a unit name of another length: " + name);
        break;
      }
      case 2: {
        const std::string suffix = plugins::DruckRangeSuffix(rest);
        FUZZ_CHECK(suffix == "_a" || suffix == "_g" || suffix == rest, suffix);
        break;
      }
      case 3:
        CheckIdentification(rest, 4);
        CheckIdentification(rest, 0);
        break;
      default:
        for (GpibField f : {GpibField::Board, GpibField::Primary, GpibField::Secondary})
          CheckField(rest, f);
        break;
    }
  }
  return 0;
}
