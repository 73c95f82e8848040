// The names that the configuration gives to attributes of result rows (fields, computed fields,
// data-logger measurements). Every XML reader refuses a row whose attribute name is not an XML
// name or is repeated, and with it the whole file, so such names are refused before a run.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct TRXREC;

// Letters (ASCII and the letters of cp1252), digits, '_', '-' and '.', not beginning with a
// digit, '-' or '.'. No ':': readers that know namespaces would want its prefix declared.
bool IsXmlName(std::string_view name);

// Why name cannot be an attribute of a row whose other attributes include fixed (those every row
// of its kind has), or "" when it can: "'1st' is not an XML name (...)", "'Channel' is an
// attribute that every row has".
std::string AttributeNameFault(std::string_view name,
                               std::initializer_list<std::string_view> fixed);

// The attributes of a decoded row besides those of its fields: the time attributes, Channel,
// Desc, Hex, the checksum, alert and LSE ones.
extern const std::initializer_list<std::string_view> kDecodedRowAttributes;

// A field or computed field as its row writes it: its name, and nameU when it has a unit.
struct RowField {
  std::string Name;
  bool HasUnit = false;
  bool Computed = false;
};
// The description's fields in row order (fields, then computed fields when it has them).
std::vector<RowField> DecodedRowFields(const TRXREC& rec);
// Why field cannot stand in a decoded row beside the others (the description's other fields),
// or "" when it can.
std::string RowFieldFault(const RowField& field, const std::vector<RowField>& others);
// The first fault among the fields of a description: "field 'X': why", or "".
std::string DescriptionNameFault(const TRXREC& rec);
