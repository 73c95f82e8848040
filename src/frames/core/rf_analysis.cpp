/*
 * Compiles the RF description items of a configuration into the fixed TRXREC table the decoder
 * works from. AnalyseRFDescriptions hands each item to CompileItem, which checks and stores the
 * preamble, coding, processing letters, fields, computed fields, bit time, thresholds and check
 * settings, then clears the decoder's run state. CompileFields handles one field line and loads
 * any conversion table file into the TABLE_FIELD that all descriptions share. Faults are thrown as
 * Fault and caught per item, so the first one ends the analysis with ok false and its reason in
 * the log.
 */
#include "frames/core/rf_analysis.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

#include "frames/core/item_string.h"
#include "frames/core/verification.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

// Since t * 10 * 0.01 is t / 10, the value is floor((t * (2k + 1) + 10) / 20). For t = 52, k = 0
// gives 62 / 20 = 3 and k = 7 gives 790 / 20 = 39; the 64-bit product cannot overflow.
int ThresholdSamples(unsigned t, int k) {
  // t * 10 * 0.01 * (k + 0.5) + 0.5 truncated, computed exactly in integers.
  return static_cast<int>(
      (static_cast<std::uint64_t>(t) * (2 * static_cast<unsigned>(k) + 1) + 10) / 20);
}

namespace {

struct Fault {
  std::string reason;
};

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A table file as stored; a configuration made on Windows may hold '\' separators.
std::string FindTableFile(const std::string& stored, std::vector<std::string>& log) {
  // Tries the path as stored, then with each '\' turned into '/'; when neither is a regular file,
  // the log names both attempts.
  if (IsRegularFile(stored)) return stored;
  std::string slashes = stored;
  for (char& c : slashes)
    if (c == '\\') c = '/';
  if (slashes != stored && IsRegularFile(slashes)) return slashes;
  log.push_back("Table file not found : " + stored +
                (slashes != stored ? " (also tried " + slashes + ")" : ""));
  return {};
}

std::vector<std::string> LoadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each '\n' starts a new line and a blank line still counts as a value, so line n stays raw
  // value n; CR LF endings split the same way as LF.
  return SplitText(text, '\n');
}

// Any other text gives 0, which means no display letter.
char DisplayLetter(const std::string& column) {
  if (column == "P" || column == "p") return 'P';
  if (column == "Y" || column == "y") return 'Y';
  if (column == "N" || column == "n") return 'N';
  return 0;
}

std::string Or(const std::string& value, const char* def) {
  return value.empty() ? def : value;
}

void CompileFields(const std::string& line, int k, TRXREC& e, TABLE_FIELD& tables,
                   std::vector<std::string>& log) {
  // The columns, in order: name, size, offset, resolution, unit, display letter, content, table
  // file.
  std::vector<std::string> c = SplitText(line, ';');
  if (c.empty()) throw Fault{"Syntax error in field " + line};
  c.resize(std::max<std::size_t>(c.size(), 8));  // columns beyond the eighth are not read
  const auto size = toolkit::ParseInteger(c[1]);
  if (!size || *size < 1) throw Fault{"Syntax error in field " + line};
  const std::string file(toolkit::TrimBlanks(c[7]));
  // Shown in hexadecimal a field may be of any size; its value, which a table line or a unit's
  // scaling needs, holds 64 bits.
  if (*size > kMaxValueBits && !file.empty())
    throw Fault{"Field of more than " + toolkit::IntToText(kMaxValueBits) +
                " bits with a conversion table : " + line};
  if (*size > kMaxValueBits && !c[4].empty())
    throw Fault{"Field of more than " + toolkit::IntToText(kMaxValueBits) +
                " bits with a unit : " + line};
  // Checked before the size is added, so ExpectedBits never passes the int maximum.
  if (e.ExpectedBits > std::numeric_limits<int>::max() - *size)
    throw Fault{"Fields of more than " + toolkit::IntToText(std::numeric_limits<int>::max()) +
                " bits in all : " + line};
  // A field read through a table needs no offset and resolution.
  const auto offset = (file.empty() || !c[2].empty()) ? toolkit::ParseFloat(c[2]) : 0.0;
  const auto resolution = (file.empty() || !c[3].empty()) ? toolkit::ParseFloat(c[3]) : 1.0;
  if (!offset || !resolution) throw Fault{"Syntax error in field " + line};

  e.FieldName[k] = c[0];
  e.FieldSize[k] = *size;
  e.ExpectedBits += *size;
  e.FieldOffset[k] = *offset;
  e.FieldResolution[k] = *resolution;
  e.FieldUnit[k] = c[4];
  e.FieldDisplay[k] = DisplayLetter(c[5]);
  e.FieldContent[k] = c[6];
  // Any field with content sets the filter; CompileItem clears it before compiling the fields.
  if (!c[6].empty()) e.HasContentFilter = true;
  e.FieldTable[k] = -1;
  if (file.empty()) return;
  const std::string path = FindTableFile(file, log);
  if (path.empty()) throw Fault{"Error file in field " + line};
  // Count is shared by all descriptions, so the limit is 100 table files in all, and a file named
  // twice is loaded twice.
  if (tables.Count >= kMaxTableFiles) throw Fault{"Max Table fields reached : " + line};
  const int s = tables.Count;
  tables.Names[s] = file;
  tables.Lists[s] = LoadLines(path);
  e.FieldTable[k] = s;
  tables.Count = s + 1;
}

int CrcNumber(const std::string& item, const char* key) {
  // An absent key reads as "0".
  const std::string text = Or(GetItemField(item, key), "0");
  const auto v = verification::ParseCrcNumber(text);
  if (!v) throw Fault{std::string("Syntax error in ") + key + " field : " + text};
  return *v;
}

void CompileItem(const std::string& item, TRXREC& e, TABLE_FIELD& tables, const PwmChips& pwm,
                 std::vector<std::string>& log) {
  const std::string baudrate = GetItemField(item, "Baudrate");
  const std::string coding = GetItemField(item, "Coding");
  const std::string fields = GetItemField(item, "Fields");
  const std::string fieldsComp = GetItemField(item, "FieldsComp");
  const std::string preamble = GetItemField(item, "Preamble");

  // AnalyseRFDescriptions fills DescriptionName before this call.
  if (e.DescriptionName.empty()) throw Fault{"Name field is NULL"};
  if (preamble.empty()) throw Fault{"Preamble field is NULL"};
  std::string hex = preamble;
  // hex drops a final 'h' and serves only the PMask checks below; the encoder gets the preamble as
  // written.
  if (hex.back() == 'h') hex.pop_back();
  if (coding != "0" && coding != "1" && coding != "2" && coding != "3")
    throw Fault{"Syntax error in Coding field"};
  // After the check, coding is a single digit, so coding[0] - '0' is 0 to 3.
  const int codingIndex = coding[0] - '0';
  const std::string chips = EncodeFrameText(preamble, codingIndex, pwm);
  // Only chips can be matched: an error text, a parameter or an empty result cannot.
  if (chips.empty() || chips.find_first_not_of("01") != std::string::npos)
    throw Fault{"Syntax error in Preamble field"};
  e.PreambleChips = chips;

  const std::string processing = GetItemField(item, "Processing");
  if (!processing.empty() && processing.size() != 3)
    throw Fault{"Syntax error with Processing method"};
  // A Processing text is either absent, which gives "egi", or exactly three characters.
  e.ProcessingLetters = processing.empty() ? "egi" : processing;
  e.CodingIndex = static_cast<std::uint8_t>(codingIndex);

  const std::vector<std::string> lines = SplitText(fields, kFieldListSep);
  if (lines.empty()) throw Fault{"Fields are NULL"};
  if (lines.size() > static_cast<std::size_t>(kMaxFields))
    throw Fault{"Number of fields must be <=" + toolkit::IntToText(kMaxFields)};
  e.FieldCount = static_cast<int>(lines.size());
  e.HasContentFilter = false;
  e.ExpectedBits = 0;
  for (int k = 0; k < e.FieldCount; ++k)
    CompileFields(lines[static_cast<std::size_t>(k)], k, e, tables, log);

  e.HasComputed = false;
  if (!fieldsComp.empty()) {
    const std::vector<std::string> comp = SplitText(fieldsComp, kFieldListSep);
    // At most four computed fields are kept; further lines are not read.
    const int c = std::min<int>(static_cast<int>(comp.size()), kMaxComputedFields);
    e.HasComputed = c > 0;
    e.ComputedCount = c;
    e.HasComputedContent = false;
    for (int k = 0; k < c; ++k) {
      std::vector<std::string> col = SplitText(comp[static_cast<std::size_t>(k)], ';');
      col.resize(std::max<std::size_t>(col.size(), 5));
      e.ComputedName[k] = col[0];
      e.ComputedFormula[k] = col[1];
      e.ComputedUnit[k] = col[2];
      e.ComputedDisplay[k] = DisplayLetter(col[3]);
      e.ComputedContent[k] = col[4];
      if (!col[4].empty()) e.HasComputedContent = true;
    }
  }

  const auto b = toolkit::ParseInteger(baudrate);
  if (!b || *b <= 0) throw Fault{"Syntax error in Baudrate field"};
  // Coding 3 works from 333333 and the others from 500000: 9600 baud gives 52, and coding 3 at
  // 1000 baud gives 333. A baud rate above the clock truncates to 0 and is refused.
  const unsigned t = static_cast<unsigned>((codingIndex == 3 ? 333333 : 500000) / *b);
  if (t == 0) throw Fault{"Syntax error in Baudrate field"};
  e.BitTime = t;
  for (int k = 0; k < 8; ++k) e.Threshold[k] = ThresholdSamples(t, k);

  if (GetItemField(item, "CKS") == "1") {
    e.CksEnabled = true;
    e.DataMask = verification::RemoveBlanks(GetItemField(item, "Mask")) + std::string(50, '0');
    std::string pmask = verification::RemoveBlanks(GetItemField(item, "PMask"));
    // A PMask longer than the preamble chips keeps only its last characters.
    if (pmask.size() > e.PreambleChips.size())
      pmask = pmask.substr(pmask.size() - e.PreambleChips.size());
    e.PreambleMask = pmask;
    // PreambleHex is set only when there is a mask, and then the mask needs one digit per hex
    // digit of the preamble.
    e.PreambleHex = pmask.empty() ? std::string() : hex;
    // The preamble digits and its mask digits are read side by side.
    if (!pmask.empty() && pmask.size() != hex.size())
      throw Fault{"PMask length does not fit the Preamble"};
    const auto method = toolkit::ParseInteger(Or(GetItemField(item, "Method"), "0"));
    if (!method) throw Fault{"Syntax error in Method field"};
    e.CksMethod = *method;
    e.CksNot = Or(GetItemField(item, "Not"), "0") == "1";
    e.Cks2Bits = Or(GetItemField(item, "2bits"), "0") == "1";
    // The CRC settings are read only when Method is the text "2".
    if (GetItemField(item, "Method") == "2") {
      e.CrcPoly = CrcNumber(item, "Poly");
      e.CrcInit = CrcNumber(item, "Init");
      e.CrcXorOut = CrcNumber(item, "Xor");
      const auto size = toolkit::ParseInteger(Or(GetItemField(item, "Size"), "8"));
      if (!size) throw Fault{"Syntax error in Size field"};
      e.CrcSize = *size;
      e.CrcB = Or(GetItemField(item, "CRCx"), "a") == "b";
    }
  } else {
    e.CksEnabled = false;
  }

  // The decoder's run state starts empty for each compiled description.
  e.CaptureState = 0;
  e.RunLength = 0;
  e.LastLevel = -1;
  e.PreambleChipCount = static_cast<int>(e.PreambleChips.size());
  e.Symbols.clear();
  e.SymbolCount = 0;
}

}  // namespace

RFAnalysis AnalyseRFDescriptions(const std::vector<std::string>& items, const PwmChips& pwm) {
  RFAnalysis result;
  result.log.push_back("----- Rx descriptions analysis -----");
  if (items.size() > static_cast<std::size_t>(kMaxDescriptions)) {
    result.log.push_back("ERROR in RF Config : Number of RF descriptions must be <=" +
                         toolkit::IntToText(kMaxDescriptions));
    return result;
  }
  // Entries start as fresh defaults. On any early return count stays 0 and ok stays false, so
  // callers must check ok.
  result.table.assign(kMaxDescriptions, TRXREC{});
  for (std::size_t i = 0; i < items.size(); ++i) {
    TRXREC& e = result.table[i];
    // Read before compiling so that the fault line can name the frame.
    e.DescriptionName = GetItemField(items[i], "Name");
    try {
      CompileItem(items[i], e, result.tables, pwm, result.log);
    } catch (const Fault& fault) {
      result.log.push_back("ERROR in RF Config, frame '" + e.DescriptionName +
                           "' : " + fault.reason);
      return result;
    }
  }
  result.count = static_cast<int>(items.size());
  result.ok = true;
  return result;
}
