// A conversion-table file on any bytes: the field that names it loads it as its lines (none
// holding a line end), and a decoded raw value shows its line, or its hexadecimal in braces when
// the table has no such line.
//
// Input: two bytes, the field's raw value (first byte high), then the table file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "calc/calculator.h"
#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/rf_analysis.h"
#include "run/core/decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::chdir(fuzz::ScratchFolder().c_str()) != 0) fuzz::Fail(__FILE__, __LINE__, "chdir");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned raw = data[0] * 256u + data[1];
  fuzz::WriteScratchFile("table.txt", fuzz::Text(data + 2, size - 2));
  const std::string item =
      "Name:T\xAC"
      "Preamble:AAAh\xAC"
      "Baudrate:9600\xAC"
      "Coding:0\xAC"
      "Fields:V;16;;;;Y;;table.txt;\xAC";
  PwmChips pwm;
  const RFAnalysis a = AnalyseRFDescriptions({item}, pwm);
  FUZZ_CHECK(a.ok && a.tables.Count == 1, a.log.empty() ? "no log" : a.log.back());
  const std::vector<std::string>& lines = a.tables.Lists[0];
  for (const std::string& line : lines)
    FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
               "a table line holds a line end or NUL");

  Variables variables;
  FrameDecoder decoder(a.tables, variables);
  TRXREC rec = a.table[0];
  rec.Bits.clear();
  for (int b = 15; b >= 0; --b) rec.Bits += (raw >> b) & 1 ? '1' : '0';
  const std::string text = decoder.FieldValue(rec, 0, 1);
  char hex[8];
  std::snprintf(hex, sizeof hex, "{%04X}", raw);
  FUZZ_CHECK(text == (raw < lines.size() ? lines[raw] : std::string(hex)),
             "raw " + std::to_string(raw) + " shows " + text);
  FUZZ_CHECK(decoder.LastFieldRaw == raw, "the raw value");
  return 0;
}
