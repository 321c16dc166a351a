#pragma once

#include <string>
#include <string_view>

#include "CharacterRecord.h"

namespace zenovaris {

// The format tag and version every character object carries; a change that could mislead a
// reader of an earlier version raises the version. Version 2 added the career log and the
// replay code, and kept every member of version 1 as it was.
inline constexpr std::string_view kCharacterJsonFormat = "zenovaris-character";
inline constexpr int kCharacterJsonVersion = 2;

// Returns the digit that stands for a characteristic in the profile code: 0-9, then A-H, J-N
// and P-Z for 0 to 33; '?' for a value that has no digit (below 0, or above 33).
char ProfileDigit(int value);

// Returns the profile code of the record's six characteristics, in profile order ("789ABC").
std::string ProfileCode(const CharacterRecord& record);

// Returns the character as one JSON object on one line, without a line break: every value from
// the record with its career log, `sheetText` as the sheet's text and `replayCode` as its
// replay code (null for ""). Strings are written as UTF-8.
std::string CharacterJson(const CharacterRecord& record, std::string_view sheetText, std::string_view replayCode = {});

// Appends the career log to `out` as a JSON array of one object per entry, in order.
void AppendLogJson(std::string& out, const CharacterRecord& record);

}  // namespace zenovaris
