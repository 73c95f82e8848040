// The RF description analysis on any items (one a line): either every item compiles into a
// record the slicer and the decoder can work from, or the analysis stops with its fault line.
// Table files are looked up in the scratch folder only.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/rf_analysis.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Two table files that items may name ("t1.txt", "t2.txt"); no other folder is reachable.
  fuzz::WriteScratchFile("t1.txt", "zero\r\none\r\ntwo\r\n");
  fuzz::WriteScratchFile("t2.txt", std::string(300, 'x') + "\n\n\xE9t\xE9\n");
  if (::chdir(fuzz::ScratchFolder().c_str()) != 0) fuzz::Fail(__FILE__, __LINE__, "chdir");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(fuzz::Text(data, size));
  std::replace(text.begin(), text.end(), '/', '_');
  std::replace(text.begin(), text.end(), '\\', '_');
  PwmChips pwm;
  const std::vector<std::string> items = fuzz::Lines(text);
  const RFAnalysis a = AnalyseRFDescriptions(items, pwm);
  FUZZ_CHECK(!a.log.empty(), "no log");
  if (!a.ok) {
    FUZZ_CHECK(a.log.back().rfind("ERROR in RF Config", 0) == 0, a.log.back());
    return 0;
  }
  FUZZ_CHECK(a.count == static_cast<int>(items.size()), "count");
  FUZZ_CHECK(a.table.size() == static_cast<std::size_t>(kMaxDescriptions), "table size");
  for (int i = 0; i < a.count; ++i) {
    const TRXREC& r = a.table[static_cast<std::size_t>(i)];
    FUZZ_CHECK(!r.DescriptionName.empty(), "a record without a name");
    FUZZ_CHECK(
        !r.PreambleChips.empty() && r.PreambleChips.find_first_not_of("01") == std::string::npos,
        r.PreambleChips);
    FUZZ_CHECK(r.PreambleChipCount == static_cast<int>(r.PreambleChips.size()), "chip count");
    FUZZ_CHECK(r.CodingIndex <= 3 && r.BitTime > 0, "coding or bit time");
    FUZZ_CHECK(std::is_sorted(r.Threshold.begin(), r.Threshold.end()), "thresholds");
    FUZZ_CHECK(r.FieldCount >= 1 && r.FieldCount <= kMaxFields, "field count");
    std::int64_t bits = 0;
    for (int k = 0; k < r.FieldCount; ++k) {
      FUZZ_CHECK(r.FieldSize[k] >= 1, "field size");
      FUZZ_CHECK(r.FieldTable[k] < a.tables.Count, "table index");
      // Only a field shown in hexadecimal is wider than its value: a unit's scaling or a table
      // line needs the value.
      if (r.FieldSize[k] > kMaxValueBits) {
        FUZZ_CHECK(r.FieldUnit[k].empty(), "a field wider than its value with a unit");
        FUZZ_CHECK(r.FieldTable[k] < 0, "a field wider than its value with a table");
      }
      bits += r.FieldSize[k];
    }
    FUZZ_CHECK(r.ExpectedBits == bits, "expected bits");
    FUZZ_CHECK(r.ComputedCount <= kMaxComputedFields, "computed count");
  }
  return 0;
}
