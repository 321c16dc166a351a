#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Player.h"

namespace zenovaris {

// What one run of the batch program is asked to do.
struct BatchOptions {
    bool Help = false;
    long long Count = 0;
    std::optional<std::uint64_t> Seed;  // none: taken from the clock and printed
    PlayerPolicy Policy;
    std::string NamesFile;  // "": numbered names
    std::string OutDir;     // "": no text files
    std::string PdfFile;    // "": no PDF
    std::string CardsFile;  // the referee's cards as a PDF; "" for none
    std::string JsonFile;   // JSON Lines; "" for none, "-" for standard output
    int Jobs = 0;           // 0: one per core
    bool Stats = false;
    std::string CsvFile;    // statistics as CSV; "" for none
    std::string ChartFile;  // survival chart, .svg or .png; "" for none
    bool Replace = false;   // sheets of an earlier run in --out may be replaced
    std::string Replay;     // a replay code: its one character, instead of --count of them
};

// A command line that cannot be used: what is wrong, in one sentence.
struct OptionError {
    std::string Message;
};

inline constexpr int kMaxJobs = 1024;
// The most --count takes: far more than any run can finish, and small enough that counting in
// chunks, numbering files and telling progress never overflow.
inline constexpr long long kMaxCount = 1'000'000'000'000'000;
// The most --min-terms takes: past it, a sheet would take the player millions of careers.
inline constexpr int kMaxMinTerms = 9;

// Reads the arguments after the program name.
std::variant<BatchOptions, OptionError> ParseOptions(const std::vector<std::string_view>& args);

// Returns the text of --help.
std::string HelpText();

}  // namespace zenovaris
