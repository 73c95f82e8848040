// The rule for a global constant's name.
#include "plugins/core/dtlg_constant_name.h"

#include "calc/calculator.h"
#include "plugins/core/dtlg_check.h"

namespace dtlg {

std::string ConstantNameFault(std::string_view name) {
  const std::string quoted = "The constant name '" + std::string(name) + "' ";
  if (name.empty()) return "A constant needs a name";
  // The characters of a measurement's name.
  if (!ValidMeasurementName(name)) return quoted + "may hold only letters, digits and '_'";
  if (name.front() >= '0' && name.front() <= '9') return quoted + "may not begin with a digit";
  if (name == "x" || name == "X") return quoted + "is reserved for measure result";
  if (IsCalculatorName(name)) return quoted + "is a function or constant of the calculator";
  return {};
}

}  // namespace dtlg
