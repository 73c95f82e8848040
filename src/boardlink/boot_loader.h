// The boards' boot loader and the firmware image it takes. Qt-free: the maintenance window and
// the reprogramming prompt program a board through these.
//
// Framed commands (see board_link.h), one reply byte each:
//   F5 B2 00 00 00 00 58     -> the boot version number
//   F5 B4 00 01 00 id ck     -> EEPROM board ID: 0 refused, 1 written, 2 already written
//   F5 B1 r1 r2 r3 r4 ck     -> one flash record: 0 or 3 refused, any other byte accepted
//
// Image, one text line each:
//   ;BEGINap-01-01.orv       first marker, the image name right after ";BEGIN"
//   0A1B2C3D                 data lines: one record of four bytes, the first byte first
//   ...
//   ;END ap-01-01.orv        last marker, ";END " and the same name
//                            (an empty line)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SerialPort;
}

namespace boardlink {

using FlashRecord = std::array<std::uint8_t, 4>;

// The reply byte, or -1.
int BootVersion(platform::SerialPort* port);
int StoreBoardId(platform::SerialPort* port, int boardId);
int WriteFlashRecord(platform::SerialPort* port, const FlashRecord& record);

// A line the programming passes over: its first five characters blank (so every empty line), or
// a ';' marker.
bool IsSkippedImageLine(std::string_view line);
// The record of a data line: its first four character pairs as hexadecimal bytes (what follows
// the eighth character does not count); none when a pair is not hexadecimal or missing.
std::optional<FlashRecord> ParseImageLine(std::string_view line);
// The text of an image file as its lines: split at line feeds, a carriage return before one
// dropped, no line after a final line feed.
std::vector<std::string> SplitImageText(std::string_view text);

// Programming results, as the maintenance window and the prompt tell them apart.
enum ProgramResult : int {
  kProgramDone = 0,
  kProgramNoReply = 1,
  kProgramRefused = 2,       // reply 0
  kProgramRefusedThree = 3,  // reply 3
  kProgramBadLine = 4,       // a data line is not hexadecimal
};

// Sends every data line of the image as one flash record, in order, stopping at the first record
// that is not accepted. Every line is read first: an image with a line that is not hexadecimal
// sends nothing, since half an image in a board's flash is worse than none. After every line,
// sent or passed over, progress gets line index x 100 / line count (so never 100).
int ProgramFlash(platform::SerialPort* port, const std::vector<std::string>& lines,
                 const std::function<void(int percent)>& progress);

// What is wrong with an image as a whole; the programming itself only needs its data lines.
struct ImageCheck {
  // Missing, Unreadable and TooLarge are for the file's reader; Placeholder is the image shipped
  // with the program in place of the boards' own (its name begins with "PLACEHOLDER"), which no
  // board is to be programmed with.
  enum class Fault {
    None,
    Missing,
    Unreadable,
    TooLarge,
    Empty,
    NoBegin,
    NoEnd,
    OtherName,
    BadLine,
    NoRecords,
    Placeholder
  };
  Fault fault = Fault::None;
  int line = 0;      // 1-based line of a BadLine fault
  std::string name;  // after ";BEGIN"
  int records = 0;
};
ImageCheck CheckImage(const std::vector<std::string>& lines);

}  // namespace boardlink
