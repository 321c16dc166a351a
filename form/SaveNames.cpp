#include "SaveNames.h"

#include <algorithm>

namespace zenovaris {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWithAnyCase(std::string_view text, std::string_view end)
{
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return Lower(a) == Lower(b); });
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

bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The character that starts at `at` (a character's first byte) in UTF-8 text, and its length.
char32_t CharacterAt(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    length = first < 0x80 ? 1 : first < 0xe0 ? 2 : first < 0xf0 ? 3 : 4;
    if (at + length > text.size()) length = text.size() - at;
    char32_t c = length == 1 ? first : first & (0xff >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3f);
    return c;
}

// Characters that show nothing: Unicode's white space and the zero-width ones.
bool Blank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200d) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x2060 || c == 0x3000 || c == 0xfeff;
}

// Characters that belong to the one before them: combining accents, variation selectors, the
// zero-width joiner, skin tones and emoji tags.
bool JoinsThePrevious(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) || (c >= 0x1dc0 && c <= 0x1dff) ||
           (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xfe20 && c <= 0xfe2f) || c == 0x200d ||
           (c >= 0x1f3fb && c <= 0x1f3ff) || (c >= 0xe0020 && c <= 0xe007f) || (c >= 0xe0100 && c <= 0xe01ef);
}

// The longest start of the text, at most `limit` bytes, that ends between two characters that
// do not belong together.
std::size_t CutWithin(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text.size();
    for (std::size_t cut = limit; cut > 0; --cut) {
        if (ContinuationByte(text[cut])) continue;
        std::size_t length = 0;
        if (JoinsThePrevious(CharacterAt(text, cut, length))) continue;
        std::size_t before = cut - 1;
        while (before > 0 && ContinuationByte(text[before])) --before;
        if (CharacterAt(text, before, length) == 0x200d) continue;  // a joiner joins the next one too
        return cut;
    }
    return 0;
}

bool OnlyBlanks(std::string_view text)
{
    for (std::size_t i = 0, length = 0; i < text.size(); i += length)
        if (!Blank(CharacterAt(text, i, length))) return false;
    return true;
}

std::string TrimSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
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
        if (row.Filter == filter || DialogFilterOf(row.Type) == filter) return row.Type;
    return SheetType::Text;
}

SheetType TypeOfKey(std::string_view key)
{
    for (const SheetFileType& row : kSheetFileTypes)
        if (row.Key == key) return row.Type;
    return SheetType::Text;
}

std::string DialogFilterOf(SheetType type)
{
    const SheetFileType& row = FileTypeOf(type);
    const std::string_view letters = row.Extension.substr(1);  // after the dot
    std::string patterns;
    // Bit i of `mix` makes letter i upper case.
    for (unsigned mix = 0; mix < (1u << letters.size()); ++mix) {
        patterns += patterns.empty() ? "*." : " *.";
        for (std::size_t i = 0; i < letters.size(); ++i)
            patterns += (mix >> i & 1u) != 0 ? Upper(letters[i]) : Lower(letters[i]);
    }
    return std::string(row.Filter) + " (" + patterns + ")";
}

SaveTarget ResolveSavePath(std::string_view chosen, SheetType filterType)
{
    // A file named only the extension (".pdf") is a hidden file with no extension.
    const std::string_view name = FileNameOf(chosen);
    for (const SheetFileType& row : kSheetFileTypes)
        if (name.size() > row.Extension.size() && EndsWithAnyCase(name, row.Extension)) return {std::string(chosen), row.Type};
    const SheetFileType& type = FileTypeOf(filterType);
    std::string path(chosen);
    if (type.AddsExtension) {
        // The dots a name ends in stand for the extension ("kim." is "kim.pdf"); a name of only
        // dots keeps them.
        const std::size_t nameStart = path.size() - name.size();
        std::size_t end = path.size();
        while (end > nameStart && path[end - 1] == '.') --end;
        if (end > nameStart) path.resize(end);
        path += type.Extension;
    }
    return {std::move(path), type.Type};
}

std::string RefusedFileName(std::string_view chosen)
{
    const std::string_view name = FileNameOf(chosen);
    std::string_view stem = name;
    for (const SheetFileType& row : kSheetFileTypes)
        if (EndsWithAnyCase(stem, row.Extension)) stem.remove_suffix(row.Extension.size());
    if (stem.empty() || !OnlyBlanks(stem)) return {};
    return "The sheet was not saved: the file name \"" + std::string(name) +
           "\" is only blanks. Save again and type a name with a letter or a digit in it.";
}

std::string SuggestedFileName(std::string_view characterName, SheetType filterType, bool withExtension)
{
    std::string name = OneLineName(characterName);
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), '\0', ' ');
    name = TrimSpaces(name);
    if (name.empty() || name == "." || name == "..") return {};
    // The extension is kept whole within the limit: the name before it is cut.
    const SheetFileType& type = FileTypeOf(filterType);
    std::string extension;
    if (type.AddsExtension || withExtension) {
        extension = std::string(type.Extension);
        if (EndsWithAnyCase(name, type.Extension)) {
            extension = name.substr(name.size() - type.Extension.size());
            name.resize(name.size() - type.Extension.size());
        }
    }
    if (name.size() + extension.size() > kMaxFileNameBytes) {
        name = TrimSpaces(std::string_view(name).substr(0, CutWithin(name, kMaxFileNameBytes - extension.size())));
        if (name.empty()) return {};
    }
    return name + extension;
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

}  // namespace zenovaris
