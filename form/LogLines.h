#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"

namespace zenovaris {

// The career log's rolls in words, one line each, as a screen's dice panel shows them:
// "Term 2 · Survival: rolled 7 (2 to 12) + 1 = 8, needed 6: survived." The dice forms are the
// rules' own flat draws, so each line gives the form's range, not dice.

// Returns the line of one roll of a character of `service`; "" for a choice.
std::string LogLine(const LogEntry& entry, std::string_view service);

// Returns the lines of the log's rolls from entry `from` on, in order.
std::vector<std::string> LogLines(const CharacterRecord& record, std::size_t from = 0);

}  // namespace zenovaris
