#pragma once

#include <string>
#include <string_view>

#include "CharacterRecord.h"

namespace zenovaris {

// Returns the character sheet for the record and the skills box's text (CRLF line breaks),
// ending with "ZAS Form 2" and no line break. Reads record.CharacterName and record.Title as set.
// The sheet is stream-safe (see StreamSafe.h): a run of more than 30 combining marks in the name
// or the skills box gets U+034F COMBINING GRAPHEME JOINER after every 30.
std::string BuildCharacterSheet(const CharacterRecord& record, std::string_view skillsText);

}  // namespace zenovaris
