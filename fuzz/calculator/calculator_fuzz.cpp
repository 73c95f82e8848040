// The calculator on any formula with a variable table from the input: every formula gives a
// value text, a time text or an "ER " error, and the same one each time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/calculator.h"
#include "common/fuzz_support.h"
#include "common/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line names the variables ("name=value" separated by blanks), each further line is
  // one formula.
  const std::vector<std::string> lines = fuzz::Lines(fuzz::Text(data, size), 40);
  if (lines.empty()) return 0;
  Variables v;
  std::size_t pos = 0;
  const std::string& names = lines.front();
  while (pos < names.size() && v.Count < kCalculatorSlots - 1) {
    std::size_t end = names.find(' ', pos);
    if (end == std::string::npos) end = names.size();
    const std::string pair = names.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = pair.find('=');
    ++v.Count;
    v.Name[v.Count] = pair.substr(0, eq);
    v.Text[v.Count] = eq == std::string::npos ? "" : pair.substr(eq + 1);
    std::string value = v.Text[v.Count];
    Evaluate(value);
    v.Value[v.Count] = value.rfind("ER ", 0) == 0 ? 0.0 : std::strtod(value.c_str(), nullptr);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string withTable = lines[i];
    Evaluate(withTable, v);
    // Nothing is kept from one formula to the next.
    std::string again = lines[i];
    Evaluate(again, v);
    FUZZ_CHECK(withTable == again, lines[i]);
    FUZZ_CHECK(!withTable.empty(), "an empty result for " + lines[i]);
  }
  return 0;
}
