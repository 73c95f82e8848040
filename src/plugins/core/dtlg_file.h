// The data-logger file (.dtlg): an INI text file with the six global constants and the GPIB
// commands that configure the data acquisition unit.
//
//   [CONSTANTS]
//   C1Name=A        C1Value=0        ... C6Name=F  C6Value=0
//   [COMMANDS]
//   Nbr=2
//   L0=Temp<AC>CONF:TEMP TC,K,(@104)<AC>x*2<AC>DegC
//   L1=Scan<AC>ROUT:SCAN (@104)<AC><AC>
// A command line is Name, Command, Conversion and Unit joined by the byte 0xAC. Keys the program
// does not write stay in the file.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace dtlg {

inline constexpr int kConstantCount = 6;
// A real file holds a few dozen short lines; a larger one is refused before it is read whole.
inline constexpr long long kDtlgFileMax = 1 << 20;

struct Constant {
  std::string Name;
  std::string Value;  // as typed: a decimal number with '.'
};

struct DtlgFile {
  std::array<Constant, kConstantCount> Constants;  // "A".."F", each "0" by default
  std::vector<std::string> Commands;               // the L-key texts, in order
};

DtlgFile DefaultDtlgFile();

enum class LoadResult { Loaded, Missing, Unreadable };
// Reads the file at path into file (the defaults for keys that are missing); error tells why a
// file was not loaded (one larger than kDtlgFileMax is Unreadable).
LoadResult LoadDtlgFile(const std::string& path, DtlgFile& file, std::string* error = nullptr);
// Writes the constants and the commands into the file at path, keeping what else it holds; the
// old file stays whole when the write fails (false).
bool SaveDtlgFile(const std::string& path, const DtlgFile& file);

}  // namespace dtlg
