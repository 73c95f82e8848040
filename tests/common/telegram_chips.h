// What the simulator tests send and read back: a telegram's chips, and a result file whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// Manchester standard: 1 -> "10", 0 -> "01".
inline std::string Manchester(const std::string& bits) {
  std::string chips;
  for (char b : bits) chips += b == '1' ? "10" : "01";
  return chips;
}

// The bits of an 8-bit value, most significant first.
inline std::string ByteBits(int value) {
  std::string bits;
  for (int b = 7; b >= 0; --b) bits += (value >> b) & 1 ? '1' : '0';
  return bits;
}

// The file's bytes; empty when it cannot be read.
inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
