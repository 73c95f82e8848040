// The texts of the GPIB plug-ins: address fields, the Druck replies and the identification.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plugins {

// A GPIB address field as a decimal integer within the bus's range; nothing when it is not.
enum class GpibField { Board, Primary, Secondary };
std::optional<int> ParseGpibField(const std::string& text, GpibField field);
// "board", "primary address", "secondary address" and the range, for the messages.
std::string GpibFieldName(GpibField field);
std::string GpibFieldRange(GpibField field);

// A Druck reply up to its first CR, less the 11 characters of the echoed query.
std::string DruckValue(const std::string& reply);
// "BAR" -> "bar" and the like (the reply in upper case, whole); any other kept as received.
std::string DruckUnitName(const std::string& unit);
// The suffix the range reply gives the unit: "_a", "_g" or the reply itself.
std::string DruckRangeSuffix(const std::string& range);
// The *IDN? reply less its first skip characters (the Druck echoes "*IDN"), cut at ',', CR and
// LF; blanks before a piece skipped, a quoted piece kept whole, empty pieces left out.
std::vector<std::string> IdentificationPieces(const std::string& reply, std::size_t skip = 4);

}  // namespace plugins
