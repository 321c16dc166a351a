/*
 * Turns a character's name into the file name the save dialog offers, and a chosen path with its
 * filter into the path and type to write. Both directions read kSheetFileTypes, so they share one
 * set of extensions. The functions keep no state between calls and work on text alone, without
 * looking at the disk.
 */
#include "SaveNames.h"

#include <algorithm>

namespace {

bool EndsWithAnyCase(std::string_view text, std::string_view end)
{
    // Without this check the subtraction below would step before the start of the text.
    if (text.size() < end.size()) return false;
    // Folds ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters
    // compare exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [&](char a, char b) { return lower(a) == lower(b); });
}

std::string_view FileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The length of the break or tab that starts the text, or 0. UTF-8: NEL is C2 85, the line and
// paragraph separators E2 80 A8 and E2 80 A9.
std::size_t BreakAt(std::string_view text)
{
    if (text.empty()) return 0;
    switch (text[0]) {
    case '\r':
        return text.size() > 1 && text[1] == '\n' ? 2 : 1;
    case '\n':
    case '\t':
    case '\v':
    case '\f':
        return 1;
    default:
        break;
    }
    // substr stops at the end of the text, so a cut-off sequence compares unequal.
    if (text.substr(0, 2) == "\xc2\x85") return 2;
    if (text.substr(0, 3) == "\xe2\x80\xa8" || text.substr(0, 3) == "\xe2\x80\xa9") return 3;
    return 0;
}

}  // namespace

const SheetFileType& FileTypeOf(SheetType type)
{
    for (const SheetFileType& row : kSheetFileTypes)
        if (row.Type == type) return row;
    return kSheetFileTypes.front();
}

SheetType TypeOfFilter(std::string_view filter)
{
    for (const SheetFileType& row : kSheetFileTypes)
        if (row.Filter == filter) return row.Type;
    return SheetType::Text;
}

SaveTarget ResolveSavePath(std::string_view chosen, SheetType filterType)
{
    // A file named only the extension (".pdf") is a hidden file with no extension.
    const std::string_view name = FileNameOf(chosen);
    // Under the JSON filter "Mara.PDF" keeps its path and is written as Pdf, while "Mara.v2"
    // becomes "Mara.v2.json".
    for (const SheetFileType& row : kSheetFileTypes)
        if (name.size() > row.Extension.size() && EndsWithAnyCase(name, row.Extension)) return {std::string(chosen), row.Type};
    const SheetFileType& type = FileTypeOf(filterType);
    std::string path(chosen);
    if (type.AddsExtension) path += type.Extension;
    return {std::move(path), type.Type};
}

std::string SuggestedFileName(std::string_view characterName, SheetType filterType)
{
    std::string name = OneLineName(characterName);
    std::replace(name.begin(), name.end(), '/', '-');
    // Done before the trim, so a NUL at either end is dropped with the blanks.
    std::replace(name.begin(), name.end(), '\0', ' ');
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    // Both name folders. Tested after the trim, so " .. " is caught too.
    if (name == "." || name == "..") return {};
    const SheetFileType& type = FileTypeOf(filterType);
    if (type.AddsExtension && !EndsWithAnyCase(name, type.Extension)) name += type.Extension;
    return name;
}

std::string OneLineName(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = BreakAt(text.substr(i)); length != 0) {
            out += ' ';
            i += length;
        } else {
            // In valid UTF-8 no break can match inside another character, since C2 and E2 only
            // start one.
            out += text[i++];
        }
    }
    return out;
}
