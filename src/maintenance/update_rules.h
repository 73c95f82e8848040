// The plain rules of the automatic update: the file names it derives from the program's path,
// the settings' Mode, the daily decision, the date format, the downloaded text files and the
// history markup. No Qt.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names derived from the running program's path. The new copy carries "(2)" after the name,
// before the extension if the file has one (tellavix -> tellavix(2), a.exe -> a(2).exe).
struct UpdateNames {
  std::string folder;      // without the final '/'
  std::string name;        // the original program's file name without its extension
  std::string fileName;    // the original program's file name
  std::string program;     // the original program's path (without "(2)" or "(copie)")
  std::string newCopy;     // the new copy's path
  std::string settings;    // the settings file: folder, name and ".upd"
  bool isNewCopy = false;  // the running file is the new copy (its name holds "(2)" or "(copie)")
};
UpdateNames MakeUpdateNames(const std::string& programPath);

// Mode as stored: every value above 3 means never (4), every other one daily (1).
int ModeFromSetting(int stored);

// Whether a start-up check is due: never in mode 4; when DateVerif is not a date; in daily mode
// from the calendar day after DateVerif's day, whatever the hour.
bool CheckDue(std::string_view dateVerif, int mode, const std::tm& now);

// "yyyy-mm-dd hh'h'nn", for instance 2016-04-30 14h05.
std::string FormatUpdateDate(const std::tm& t);

// The lines of a downloaded text file: LF ends a line, a CR before it dropped, a final LF gives
// no empty line.
std::vector<std::string> SplitLines(const std::string& text);
// The version file's size line: at most 18 decimal digits with blanks around them.
std::optional<std::int64_t> ParseSize(std::string_view text);
// The digest file opens with the 64 hexadecimal digits of the digest.
bool IsHexDigest(std::string_view text);

// One history line as shown: its text without the marker, its colour and weight.
enum class HistoryColour { Black, Blue, Red };
struct HistoryLine {
  std::string text;
  HistoryColour colour = HistoryColour::Black;
  bool bold = false;
};
// Applies the markup to the history lines (the version file's lines from the fourth on): a first
// byte 0xA4 toggles blue, then a first '$' toggles red (the marker removed, the colour of the last
// toggle holding until the next one, black when it was switched off); a line that then begins
// with a blank is regular, any other non-empty line bold.
std::vector<HistoryLine> HistoryMarkup(const std::vector<std::string>& lines);
