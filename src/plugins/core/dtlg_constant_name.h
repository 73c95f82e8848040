// The rule for a global constant's name as the user types it into the data-logger window.
#pragma once

#include <string>
#include <string_view>

namespace dtlg {

// Why name cannot name a constant, as the message to show; empty when it can. A formula finds a
// constant by its name: letters, digits and '_', not beginning with a digit, neither the
// reading's "x" nor a name the calculator already knows. Uniqueness is the window's check.
std::string ConstantNameFault(std::string_view name);

}  // namespace dtlg
