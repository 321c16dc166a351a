#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace zenovaris {

// The names of a names file, in order: one per line, UTF-8 with or without a byte-order mark,
// LF or CRLF breaks (a CR elsewhere is refused); empty lines are skipped (the window takes no empty name), every other line
// is a name exactly as written, blanks included.
struct NameList {
    std::vector<std::string> Names;
};

struct NamesError {
    std::string Message;
};

// The most a names file may hold, whatever it is (a device, a pipe): beyond them it is refused.
inline constexpr std::size_t kMaxNames = 10'000'000;
inline constexpr std::size_t kMaxNamesBytes = std::size_t{1} << 30;

std::variant<NameList, NamesError> ReadNames(const std::string& path);

// Returns the name of sheet `number` (1, 2, ...): from the list, used in order and again from the
// top, or "Character <number>" when the list is empty.
std::string NameFor(const NameList& names, long long number);

}  // namespace zenovaris
