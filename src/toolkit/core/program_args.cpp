#include "toolkit/core/program_args.h"

namespace toolkit {
namespace {
std::string& FirstArg() {
  static std::string arg;
  return arg;
}
std::string& Title() {
  static std::string title;
  return title;
}
}  // namespace

const std::string& FirstArgument() {
  return FirstArg();
}
void SetFirstArgument(std::string argument) {
  FirstArg() = std::move(argument);
}
bool HasSwitch(std::string_view sw) {
  return FirstArg().find(sw) != std::string::npos;
}
const std::string& ApplicationTitle() {
  return Title();
}
void SetApplicationTitle(std::string title) {
  Title() = std::move(title);
}

}  // namespace toolkit
