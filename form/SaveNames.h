#pragma once

// Plain rules for the names the window takes and offers: the character's name on one line, the
// file type a chosen file name is written as, and the file name the save dialog offers. No Qt:
// texts are UTF-8.

#include <array>
#include <string>
#include <string_view>

// The file types a sheet is saved as.
enum class SheetType { Text, Pdf, Json };

struct SheetFileType {
    SheetType Type;
    std::string_view Filter;     // the save dialog's filter
    std::string_view Extension;  // a chosen name ending in it (any case) is written as this type
    bool AddsExtension;          // a name with none of the known extensions gets this one
};

// In the save dialog's order: the first is the one it starts with. The text type adds nothing to
// a name, as the rules for a saved sheet say.
inline constexpr std::array kSheetFileTypes{
    SheetFileType{SheetType::Text, "Text files (*.TXT)", ".TXT", false},
    SheetFileType{SheetType::Pdf, "PDF files (*.pdf)", ".pdf", true},
    SheetFileType{SheetType::Json, "JSON files (*.json)", ".json", true},
};

const SheetFileType& FileTypeOf(SheetType type);
// The type of a save dialog filter; the text type for a filter that is none of them.
SheetType TypeOfFilter(std::string_view filter);

struct SaveTarget {
    std::string Path;
    SheetType Type;
};

// Where a file chosen under a filter is written, and as what: a name that ends in a known
// extension is written as that type, whatever the filter; any other name is written as the
// filter's type, with that type's extension added where it adds one.
SaveTarget ResolveSavePath(std::string_view chosen, SheetType filterType);

// The file name the save dialog offers for a character under a filter: the name without
// surrounding blanks, a slash (which would name a folder) read as a dash, and the extension the
// filter adds. "" when nothing of the name is left to offer.
std::string SuggestedFileName(std::string_view characterName, SheetType filterType);

// The text with every line break (CRLF counting as one) and every tab made a single space.
std::string OneLineName(std::string_view text);
