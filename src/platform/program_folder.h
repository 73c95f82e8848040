// The program's own folder: the executable's directory, or TELLAVIX_HOME when it is set.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string ProgramFolder();
// The program's folder, a path separator and name.
std::string ProgramFile(std::string_view name);
bool FileExists(const std::string& path);

}  // namespace platform
