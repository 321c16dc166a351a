#pragma once

// Plain rules for the names the window takes and offers: the character's name on one line, the
// file type a chosen file name is written as, and the file name the save dialog offers. No Qt:
// texts are UTF-8.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zenovaris {

// The file types a sheet is saved as.
enum class SheetType { Text, Pdf, Json };

struct SheetFileType {
    SheetType Type;
    std::string_view Filter;     // the save dialog's filter, as the user reads it
    std::string_view Extension;  // a chosen name ending in it (any case) is written as this type
    bool AddsExtension;          // a name with none of the known extensions gets this one
    std::string_view Key;        // the type's name in the user's settings
    std::string_view MediaType;
};

// In the save dialog's order: the first is the one it starts with. The text type adds nothing to
// a name, as the rules for a saved sheet say.
inline constexpr std::array kSheetFileTypes{
    SheetFileType{SheetType::Text, "Text files (*.TXT)", ".TXT", false, "text", "text/plain"},
    SheetFileType{SheetType::Pdf, "PDF files (*.pdf)", ".pdf", true, "pdf", "application/pdf"},
    SheetFileType{SheetType::Json, "JSON files (*.json)", ".json", true, "json", "application/json"},
};

// The longest file name, in bytes, that the usual file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

const SheetFileType& FileTypeOf(SheetType type);
// The type of a save dialog filter (Filter or DialogFilterOf); the text type for a filter that
// is none of them.
SheetType TypeOfFilter(std::string_view filter);
// The type named by a Key; the text type for a key that names none.
SheetType TypeOfKey(std::string_view key);

// The filter as a file dialog is handed it: the user's words, then the extension in every mix of
// upper and lower case, for a dialog whose patterns match case for case (GTK's) to list the
// files another dialog (Qt's own) lists for the one pattern: "Text files (*.TXT) (*.txt ...)".
// A dialog shows it without the second list when told to hide a filter's details.
std::string DialogFilterOf(SheetType type);

struct SaveTarget {
    std::string Path;
    SheetType Type;
};

// Where a file chosen under a filter is written, and as what: a name that ends in a known
// extension is written as that type, whatever the filter; any other name is written as the
// filter's type, with that type's extension added where it adds one, in place of the dots the
// name ends in ("kim." is "kim.pdf").
SaveTarget ResolveSavePath(std::string_view chosen, SheetType filterType);

// Why a chosen file is not saved, or "" when it may be: a name of only blanks (with a known
// extension or without) names a file nobody can tell from another.
std::string RefusedFileName(std::string_view chosen);

// The file name the save dialog offers for a character under a filter: the name without
// surrounding blanks, a slash (which would name a folder) read as a dash, and the extension the
// filter adds, all within kMaxFileNameBytes (a long name is cut between two characters, never
// inside one nor before a mark that belongs to the one before). "" when nothing of the name is
// left to offer. `withExtension` adds the type's extension even where the type adds none.
std::string SuggestedFileName(std::string_view characterName, SheetType filterType, bool withExtension = false);

// The text with every line break (CRLF counting as one) and every tab made a single space.
std::string OneLineName(std::string_view text);

}  // namespace zenovaris
