// Input rules shared by the field dialogs.
#pragma once

#include <string>
#include <string_view>

class QLineEdit;

enum class FieldKeyRule {
  NoBlank,       // a blank typed is dropped
  Unit,          // a blank or the degree sign typed is dropped
  DisplayLetter  // one letter Y, N or P (lower case raised); every other character dropped
};

// Filters the characters typed into the edit; editing keys (Backspace, Delete, moves) always work.
void InstallFieldKeyRule(QLineEdit* edit, FieldKeyRule rule);

// Typed or pasted text never puts a separator of an item string or field line into the edit.
void InstallSeparatorGuard(QLineEdit* edit);

// True when text holds a byte that would break an item string or a field line
// (';', 0x86, 0xAC, CR, LF).
bool HasLineSeparator(std::string_view text);
// The message for a field whose text holds such a byte.
std::string SeparatorMessage(std::string_view field);
