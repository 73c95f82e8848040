/*
 * Checks the names a description gives to its row attributes, first against the XML name rules in
 * cp1252 and then against each other. A TRXREC is flattened into fields and then computed fields.
 * Each field, together with its name+"U" unit attribute when it has a unit, is compared with the
 * fixed attributes of a decoded row and with the fields before it. A fault comes back as a
 * readable reason, and the empty string means the name is accepted.
 */
#include "frames/core/row_names.h"

#include <algorithm>

#include "frames/core/rf_analysis.h"

namespace {

// The cp1252 bytes that are letters in both editions of the XML name rules: the Latin-1 letters
// and the Latin Extended ones at 0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F. Other bytes above
// 0x7F are signs or undefined.
bool IsHighLetter(unsigned char c) {
  // Every byte from 0xC0 up is a letter except 0xD7 and 0xF7; below that, only the listed bytes
  // are.
  if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
  switch (c) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
      return true;
    default:
      return false;
  }
}

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsHighLetter(c);
}

bool IsNameChar(unsigned char c) {
  // Digits, '-', '.' and 0xB7 may follow the first character but never start a name.
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

std::string Quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

std::string Owner(const RowField& f) {
  return std::string(f.Computed ? "the computed field " : "the field ") + Quoted(f.Name);
}

}  // namespace

const std::initializer_list<std::string_view> kDecodedRowAttributes = {
    "_RTime", "_ATime", "_PTime",  "Channel", "Desc",    "Hex",    "CKSCalc", "CKSGood",
    "Alert",  "CAngle", "CAngleU", "CSpeed",  "CSpeedU", "ASpeed", "ASpeedU", "Rotation"};

bool IsXmlName(std::string_view name) {
  // An empty name fails. The first byte must be a start character, and then every byte, the first
  // included, is tested again as a name character.
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front()))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return IsNameChar(static_cast<unsigned char>(c)); });
}

std::string AttributeNameFault(std::string_view name,
                               std::initializer_list<std::string_view> fixed) {
  // The XML test comes first, so a reserved-name message only ever names a well-formed name.
  if (!IsXmlName(name))
    return Quoted(name) +
           " is not an XML name (letters, digits, '_', '-' and '.', not beginning with a digit, "
           "'-' or '.')";
  if (std::find(fixed.begin(), fixed.end(), name) != fixed.end())
    return Quoted(name) + " is an attribute that every row has";
  return {};
}

std::vector<RowField> DecodedRowFields(const TRXREC& rec) {
  std::vector<RowField> fields;
  // Counts are clamped to 0..kMaxFields, so a negative count gives no fields and an oversized one
  // never reads past the arrays.
  for (int i = 0; i < std::clamp(rec.FieldCount, 0, kMaxFields); ++i) {
    const auto f = static_cast<std::size_t>(i);
    // A field has a unit attribute only when its unit text is non-empty.
    fields.push_back({rec.FieldName[f], !rec.FieldUnit[f].empty(), false});
  }
  if (rec.HasComputed)
    for (int k = 0; k < std::clamp(rec.ComputedCount, 0, kMaxComputedFields); ++k) {
      const auto c = static_cast<std::size_t>(k);
      fields.push_back({rec.ComputedName[c], !rec.ComputedUnit[c].empty(), true});
    }
  return fields;
}

std::string RowFieldFault(const RowField& field, const std::vector<RowField>& others) {
  std::string why = AttributeNameFault(field.Name, kDecodedRowAttributes);
  if (!why.empty()) return why;
  // The unit attribute is the field name with 'U' appended: 'Temp' with a unit also writes
  // 'TempU'.
  const std::string unit = field.Name + "U";
  if (field.HasUnit) {
    why = AttributeNameFault(unit, kDecodedRowAttributes);
    if (!why.empty()) return "its unit attribute " + why;
  }
  // Two unit attributes clash only when their names do, so the same-name test also covers unit
  // against unit.
  for (const RowField& o : others) {
    const std::string otherUnit = o.Name + "U";
    if (o.Name == field.Name) return Quoted(field.Name) + " is also " + Owner(o);
    if (o.HasUnit && otherUnit == field.Name)
      return Quoted(field.Name) + " is also the unit attribute of " + Owner(o);
    if (field.HasUnit && o.Name == unit)
      return "its unit attribute " + Quoted(unit) + " is also " + Owner(o);
  }
  return {};
}

std::string DescriptionNameFault(const TRXREC& rec) {
  const std::vector<RowField> fields = DecodedRowFields(rec);
  // Each field is compared only with the fields before it, so a clash is reported once, at the
  // later field. Fields 'A' (with unit) then 'AU' give "field 'AU': 'AU' is also the unit
  // attribute of the field 'A'".
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::vector<RowField> before(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i));
    const std::string why = RowFieldFault(fields[i], before);
    if (!why.empty())
      return (fields[i].Computed ? "computed field " : "field ") + Quoted(fields[i].Name) + ": " +
             why;
  }
  return {};
}
