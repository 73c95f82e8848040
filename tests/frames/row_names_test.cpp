/*
 * Checks the naming rules for the row output of a frame description. IsXmlName is tested on single
 * names, and DescriptionNameFault on whole TRXREC records built by Description. Each case expects
 * either the first fault found or an empty string when the names can all be written. A field's
 * unit attribute takes the field name plus 'U', and that name can clash with a field in either
 * order. Computed fields are only checked while HasComputed is set.
 */
#include "frames/core/row_names.h"

#include <gtest/gtest.h>

#include "frames/core/rf_analysis.h"

namespace {

TEST(RowNames, XmlNames) {
  // Bytes above 0x7F appear in both lists, so these cases fix which single bytes a name may hold
  // and where.
  for (const char* good : {"ID", "Temp_1", "_x", "a.b-c", "Temp\xE9rature", "\xC9t\xE9", "\x8Ax"})
    EXPECT_TRUE(IsXmlName(good)) << good;
  for (const char* bad : {"", "1st", "-a", ".a", "a b", "a\"", "a:b", "a<", "a&",
                          "\xB0"
                          "C",
                          "a\xAC", "x\x80"})
    EXPECT_FALSE(IsXmlName(bad)) << bad;
}

// Only whether a unit is empty matters to the checks, so every unit is the same text.
TRXREC Description(std::vector<RowField> fields, std::vector<RowField> computed = {}) {
  TRXREC rec;
  rec.DescriptionName = "Tpms";
  rec.FieldCount = static_cast<int>(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    rec.FieldName[i] = fields[i].Name;
    rec.FieldUnit[i] = fields[i].HasUnit ? "bar" : "";
  }
  // Set from the list by default; the last check clears it by hand to show computed names are then
  // ignored.
  rec.HasComputed = !computed.empty();
  rec.ComputedCount = static_cast<int>(computed.size());
  for (std::size_t i = 0; i < computed.size(); ++i) {
    rec.ComputedName[i] = computed[i].Name;
    rec.ComputedUnit[i] = computed[i].HasUnit ? "bar" : "";
  }
  return rec;
}

TEST(RowNames, ADescriptionsFirstFaultNamesTheFieldAndWhy) {
  struct Case {
    TRXREC rec;
    std::string fault;
  };
  // The fault names the field, then the clash; which field is blamed depends on order: Temp before
  // TempU blames TempU, TempU before Temp blames Temp.
  const Case cases[] = {
      {Description({{"ID"}, {"Press", true}, {"Temp", true}}, {{"T2", true}}), ""},
      {Description({{"ID"}, {"Channel"}}),
       "field 'Channel': 'Channel' is an attribute that every row has"},
      {Description({{"1st"}}),
       "field '1st': '1st' is not an XML name (letters, digits, '_', '-' and '.', not beginning "
       "with a digit, '-' or '.')"},
      {Description({{"Data"}, {"Data"}}), "field 'Data': 'Data' is also the field 'Data'"},
      {Description({{"Temp", true}, {"TempU"}}),
       "field 'TempU': 'TempU' is also the unit attribute of the field 'Temp'"},
      {Description({{"TempU"}, {"Temp", true}}),
       "field 'Temp': its unit attribute 'TempU' is also the field 'TempU'"},
      {Description({{"CAngle"}}), "field 'CAngle': 'CAngle' is an attribute that every row has"},
      {Description({{"Hex"}, {"He", true}}),
       "field 'Hex': 'Hex' is an attribute that every row has"},
      {Description({{"Ok"}, {"Des"}}, {{"Ok", true}}),
       "computed field 'Ok': 'Ok' is also the field 'Ok'"},
  };
  // An empty expected string means the first record is accepted as it stands.
  for (const Case& c : cases) EXPECT_EQ(DescriptionNameFault(c.rec), c.fault);
  // Computed fields are not written without the description's computed part.
  TRXREC off = Description({{"Ok"}}, {{"Ok"}});
  off.HasComputed = false;
  EXPECT_EQ(DescriptionNameFault(off), "");
}

}  // namespace
