// Frame verification arithmetic: bit selection by masks, checksums and CRCs over the selected
// bytes. Used by the frame verification window and by the decoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace verification {

// Replaces a trailing "[bits]" group (up to four bit characters, stopping at 'M', 'S' or ']')
// by its hexadecimal digit; the text after the group is dropped. Left as it is when the group
// is not a binary number.
std::string ApplyBracketGroup(std::string_view data);

// Byte mode: the data digits under non-zero mask digits, ANDed with them, packed two per byte
// (first in the high nibble). used receives those digits in hexadecimal, padded to an even
// count. False when a digit that must be read is not hexadecimal: the frame cannot be checked.
bool ApplyMask(std::string_view mask, std::string_view data, std::vector<std::uint8_t>& out,
               std::string* used = nullptr);
// 2-bit mode: the bits the mask digits select (1, 3, 7, 8, C, E, F), a 0 put in front of an
// odd count, then one 2-bit symbol per byte.
bool ApplyMask2Bits(std::string_view mask, std::string_view data, std::vector<std::uint8_t>& out);

int ChecksumAdd(std::span<const std::uint8_t> data, bool invert);
int ChecksumXor(std::span<const std::uint8_t> data, bool invert);

// Non-reflected, MSB-first CRCs. CRC-b first runs the low byte of init through a zero
// register. Only the low 8 (16) bits of poly, init and xorout count.
void BuildCrc8Table(int poly, std::array<std::uint8_t, 256>& table);
void BuildCrc16Table(int poly, std::array<std::uint16_t, 256>& table);
std::uint8_t Crc8(std::span<const std::uint8_t> data, bool crcB, int poly, int init, int xorout,
                  std::array<std::uint8_t, 256>& table);
std::uint16_t Crc16(std::span<const std::uint8_t> data, bool crcB, int poly, int init, int xorout,
                    std::array<std::uint16_t, 256>& table);
// The same with a table already built for the polynomial.
std::uint8_t Crc8FromTable(std::span<const std::uint8_t> data, bool crcB, int init, int xorout,
                           const std::array<std::uint8_t, 256>& table);
std::uint16_t Crc16FromTable(std::span<const std::uint8_t> data, bool crcB, int init, int xorout,
                             const std::array<std::uint16_t, 256>& table);

// A CRC number: decimal, or hexadecimal with a final lower-case 'h' ("1021h"). The text is
// trimmed first; nullopt when it cannot be read.
std::optional<int> ParseCrcNumber(std::string_view text);
// The text as it is named in the error message: trimmed, less its final 'h'.
std::string CrcNumberShownText(std::string_view text);

// The text without any blank.
std::string RemoveBlanks(std::string_view text);

}  // namespace verification
