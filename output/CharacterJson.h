#pragma once

#include <string>
#include <string_view>

#include "CharacterRecord.h"

// The format tag and version every character object carries; a change that could mislead a
// reader of version 1 raises the version.
inline constexpr std::string_view kCharacterJsonFormat = "zenovaris-character";
inline constexpr int kCharacterJsonVersion = 1;

// Returns the digit that stands for a characteristic in the profile code: 0-9, then A-H, J-N
// and P-Z for 0 to 33; '?' for a value that has no digit (below 0, or above 33).
char ProfileDigit(int value);

// Returns the profile code of the record's six characteristics, in profile order ("789ABC").
std::string ProfileCode(const CharacterRecord& record);

// Returns the character as one JSON object on one line, without a line break: every value from
// the record, and `sheetText` as the sheet's text. Strings are written as UTF-8.
std::string CharacterJson(const CharacterRecord& record, std::string_view sheetText);
