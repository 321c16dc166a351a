#pragma once

#include <string>
#include <string_view>

#include "CharacterRecord.h"

namespace zenovaris {

// The bytes a saved sheet is made of, the same from the window, the page and the batch program.

// The text file: the sheet as it stands, followed by one CRLF, UTF-8 with no byte-order mark.
std::string SavedBytes(std::string_view sheetText);

// The JSON file: the character as one JSON object (CharacterJson.h) whose sheet is the text file's
// bytes, followed by one LF; a JSON Lines file is these one after another.
std::string SavedJson(const CharacterRecord& record, std::string_view sheetText, std::string_view replayCode = {});

}  // namespace zenovaris
