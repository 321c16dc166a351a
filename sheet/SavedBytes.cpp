/*
 * Produces the exact bytes of a saved sheet, and the JSON form carries those same bytes so the two
 * agree.
 */
#include "SavedBytes.h"

#include "CharacterJson.h"

namespace zenovaris {

std::string SavedBytes(std::string_view sheetText)
{
    std::string bytes(sheetText);
    bytes += "\r\n";
    return bytes;
}

std::string SavedJson(const CharacterRecord& record, std::string_view sheetText, std::string_view replayCode)
{
    return CharacterJson(record, SavedBytes(sheetText), replayCode) + '\n';
}

}  // namespace zenovaris
