// Files replaced whole, as the program saves its configuration: the new text goes to a temporary
// file beside the old one and is renamed into place, so that a writer killed half way leaves the
// old text or the new one, never a mix. The program has the same code; this library links
// nothing of it, so it keeps its own copy.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace dorvik {

// The file that path finally names, its symbolic links followed as an open would follow them
// (a link whose file does not exist yet names that file); false for a loop of links.
bool ResolveLinks(const std::string& path, std::string& out);

enum class Replaced {
  Done,
  Failed,           // nothing changed at target
  NoTemporaryFile,  // the folder takes no new file: nothing changed
  Exists,           // create only: a file appeared at target meanwhile, nothing changed
};

// Puts bytes at target, with mode, through a temporary file in its folder. create: target does
// not exist yet and is not replaced if it appears meanwhile.
Replaced ReplaceWhole(const std::string& target, mode_t mode, std::string_view bytes, bool create);

}  // namespace dorvik
