/*
 * Turns the record of an output folder's runs and sheets into text and back, and works out the
 * hashes and identities it holds. RunRecord::Text puts out a header, a line for each run, then a
 * line for each sheet; Parse takes the same form and refuses the whole text at the first fault. A
 * sheet points to its run by index in memory and by a number from 1 in the text, so RecordAfterRun
 * has to renumber the sheets when it drops runs.
 */
#include "RunRecord.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <nettle/sha2.h>

#include "Career.h"

namespace zenovaris {

namespace {

constexpr std::string_view kHeader = "zenovaris-batch run record 1";

std::string Hex(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// Takes exactly 64 digits, lowercase only as Hex writes them, so a digest has a single accepted
// spelling.
std::optional<Digest> FromHex(std::string_view text)
{
    Digest digest{};
    if (text.size() != 2 * digest.size()) return std::nullopt;
    const auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = value(text[2 * i]), low = value(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

// The whole text has to be the number: "12x", " 12", "+12", an empty text and a value too large
// for the type all give nothing.
template <typename Number>
std::optional<Number> NumberOf(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at every single space, so a doubled or trailing space yields an empty word and an empty
// line yields one empty word; Parse then refuses the line by its word count or contents. The words
// are views into the line, which must outlive them.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t space = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, space - at));
        at = space + 1;
    }
    return words;
}

// Text indexes these two lists by enum value and Parse casts the index back, so their order must
// follow the enumerators.
constexpr std::string_view kStates[] = {"writing", "stopped", "finished"};
constexpr std::string_view kReenlist[] = {"random", "always", "never"};

}  // namespace

Digest Sha256(std::string_view bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    Digest digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

// A new setting that changes the sheets has to be compared here, and written by Text and read by
// Parse as well, or runs that differ in it would pass for equal.
bool RunIdentity::operator==(const RunIdentity& other) const
{
    return Seed == other.Seed && Count == other.Count && Policy.Service == other.Policy.Service &&
           Policy.Reenlist == other.Policy.Reenlist && Policy.MinTerms == other.Policy.MinTerms && Names == other.Names;
}

std::string NamesIdentity(const NameList& names)
{
    if (names.Names.empty()) return "numbered";
    sha256_ctx context;
    sha256_init(&context);
    for (const std::string& name : names.Names) {
        sha256_update(&context, name.size(), reinterpret_cast<const std::uint8_t*>(name.data()));
        // The newline ends each name within the hash, so the lists "ab", "c" and "a", "bc" do not
        // hash alike.
        sha256_update(&context, 1, reinterpret_cast<const std::uint8_t*>("\n"));
    }
    Digest digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return Hex(digest);
}

// Needs a record with at least one run, the last being the one that ends. Old entries go before
// the new ones are added, so a name in both `own` and `removed` stays listed with its new
// contents.
RunRecord RecordAfterRun(RunRecord record, std::vector<RecordedSheet> own, const std::vector<std::string>& removed,
                         bool finished)
{
    std::unordered_set<std::string> gone(removed.begin(), removed.end());
    const std::size_t self = record.Runs.size() - 1;
    for (RecordedSheet& sheet : own) {
        sheet.Run = self;
        gone.insert(sheet.Name);
    }
    std::erase_if(record.Sheets, [&](const RecordedSheet& sheet) { return gone.count(sheet.Name) != 0; });
    std::sort(own.begin(), own.end(), [](const RecordedSheet& a, const RecordedSheet& b) { return a.Name < b.Name; });
    record.Sheets.insert(record.Sheets.end(), own.begin(), own.end());
    record.Runs.back().State = finished ? RunState::Finished : RunState::Stopped;
    // Maps old run indexes to new ones. With three runs of which the second has no sheets left,
    // index becomes 0, 0, 1: sheets of the third run change from 2 to 1, and the unused middle
    // entry is never looked up.
    std::vector<std::size_t> index(record.Runs.size(), 0);
    std::vector<bool> used(record.Runs.size(), false);
    // The run that just ended is kept even when it left no sheet.
    used.back() = true;
    for (const RecordedSheet& sheet : record.Sheets) used[sheet.Run] = true;
    std::vector<RecordedRun> runs;
    for (std::size_t i = 0; i < record.Runs.size(); ++i)
        if (used[i]) {
            index[i] = runs.size();
            runs.push_back(record.Runs[i]);
        }
    for (RecordedSheet& sheet : record.Sheets) sheet.Run = index[sheet.Run];
    record.Runs = std::move(runs);
    return record;
}

bool IsSheetName(std::string_view name)
{
    // The two fixed parts take 14 characters, so a longer name has at least one digit between
    // them. Unlike SheetNumber, this sets no width or upper limit, as it knows no count.
    if (!name.starts_with("character-") || !name.ends_with(".txt") || name.size() <= 14) return false;
    return name.substr(10, name.size() - 14).find_first_not_of("0123456789") == std::string_view::npos;
}

// Run lines come first because Parse accepts a sheet only after the run it refers to. Values are
// written without quoting, so none may contain a space or newline. A run line reads like "run 1
// finished seed 7 count 100 service any reenlist random names numbered".
std::string RunRecord::Text() const
{
    std::string text(kHeader);
    text += '\n';
    for (std::size_t i = 0; i < Runs.size(); ++i) {
        const RunIdentity& run = Runs[i].Identity;
        text += "run " + std::to_string(i + 1) + ' ' + std::string(kStates[static_cast<int>(Runs[i].State)]) + " seed " +
                std::to_string(run.Seed) + " count " + std::to_string(run.Count) + " service " +
                (run.Policy.Service.empty() ? std::string("any") : run.Policy.Service) + " reenlist " +
                std::string(kReenlist[static_cast<int>(run.Policy.Reenlist)]) + " names " + run.Names;
        // Only where it was given, so a record of a run without it reads as it always did.
        if (run.Policy.MinTerms > 1) text += " min-terms " + std::to_string(run.Policy.MinTerms);
        text += '\n';
    }
    for (const RecordedSheet& sheet : Sheets)
        text += "sheet " + std::to_string(sheet.Run + 1) + ' ' + std::to_string(sheet.Size) + ' ' + Hex(sheet.Hash) + ' ' +
                sheet.Name + '\n';
    return text;
}

std::optional<RunRecord> RunRecord::Parse(std::string_view text)
{
    // The newline right after the header turns away a longer version such as "record 10". The one
    // required at the end refuses a last line cut short, and ensures that the search for a line's
    // end below always finds one.
    if (!text.starts_with(kHeader) || text.size() == kHeader.size() || text[kHeader.size()] != '\n' || !text.ends_with('\n'))
        return std::nullopt;
    RunRecord record;
    text.remove_prefix(kHeader.size() + 1);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::vector<std::string_view> words = Words(text.substr(0, end));
        text.remove_prefix(end + 1);
        if ((words.size() == 13 || (words.size() == 15 && words[13] == "min-terms")) && words[0] == "run" &&
            words[3] == "seed" && words[5] == "count" && words[7] == "service" && words[9] == "reenlist" &&
            words[11] == "names") {
            RecordedRun run;
            // Runs must be numbered 1, 2, 3 without gaps, which ties each number to its index. An
            // unreadable number is an empty optional, which differs from every number and is
            // refused too.
            if (NumberOf<std::size_t>(words[1]) != record.Runs.size() + 1) return std::nullopt;
            // Here and for reenlist, an index of 3 means that the word is not in the list.
            int state = 0;
            while (state < 3 && kStates[state] != words[2]) ++state;
            int reenlist = 0;
            while (reenlist < 3 && kReenlist[reenlist] != words[10]) ++reenlist;
            const auto seed = NumberOf<std::uint64_t>(words[4]);
            const auto count = NumberOf<long long>(words[6]);
            if (state == 3 || reenlist == 3 || !seed || !count || *count < 1) return std::nullopt;
            run.State = static_cast<RunState>(state);
            run.Identity.Seed = *seed;
            run.Identity.Count = *count;
            run.Identity.Policy.Reenlist = static_cast<ReenlistPolicy>(reenlist);
            // "any" leaves Service empty, the value for which Text writes that word.
            if (words[8] != "any") {
                bool known = false;
                for (const std::string_view service : kServices) known = known || service == words[8];
                if (!known) return std::nullopt;
                run.Identity.Policy.Service = std::string(words[8]);
            }
            if (words[12] != "numbered" && !FromHex(words[12])) return std::nullopt;
            run.Identity.Names = std::string(words[12]);
            if (words.size() == 15) {
                const auto terms = NumberOf<int>(words[14]);
                // Text leaves out a minimum below 2, so a smaller one here is not a line it wrote.
                if (!terms || *terms < 2) return std::nullopt;
                run.Identity.Policy.MinTerms = *terms;
            }
            record.Runs.push_back(std::move(run));
        } else if (words.size() == 5 && words[0] == "sheet") {
            const auto run = NumberOf<std::size_t>(words[1]);
            const auto size = NumberOf<long long>(words[2]);
            const auto hash = FromHex(words[3]);
            // Only a sheet's name: a record names nothing else that a run may replace or remove.
            if (!run || *run < 1 || *run > record.Runs.size() || !size || !hash || !IsSheetName(words[4])) return std::nullopt;
            // Back from the number in the text to an index: a sheet of run 1 gets 0. Repeated
            // names are accepted, as a record may hold them while a run replaces a sheet.
            record.Sheets.push_back({std::string(words[4]), *size, *hash, *run - 1});
        } else {
            return std::nullopt;
        }
    }
    return record;
}

}  // namespace zenovaris
