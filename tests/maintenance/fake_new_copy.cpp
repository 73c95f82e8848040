// Plays the new copy of the program in the update tests: writes the arguments it was started
// with, one a line, to "ran.txt" beside itself, and ends.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string self = argv[0];
  const auto slash = self.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
  {
    std::ofstream out(folder + "/ran.txt.part", std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  // Renamed whole, so the test never reads a half-written file.
  std::rename((folder + "/ran.txt.part").c_str(), (folder + "/ran.txt").c_str());
  return 0;
}
