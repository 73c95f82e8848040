// The running program's own file, starting another program, and replacing a file safely.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The full path of the running executable ("" when it cannot be found).
std::string ProgramPath();

// Starts program with args as its arguments after argv[0] (= program), without a shell, in the
// current folder. False when it could not be started.
bool SpawnProgram(const std::string& program, const std::vector<std::string>& args);

// Copies source over target without ever leaving target missing or half-written: a temporary
// file in target's folder, flushed, given source's permissions, then renamed over target.
// False on failure, target left as it was.
bool ReplaceFileWithCopy(const std::string& source, const std::string& target);

}  // namespace platform
