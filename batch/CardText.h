#pragma once

#include <string_view>

#include "CharacterRecord.h"
#include "PaperCards.h"

namespace zenovaris {

// What a referee's card says of a finished, named character, with its replay code.
Card CardOf(const CharacterRecord& record, std::string_view replayCode);

}  // namespace zenovaris
