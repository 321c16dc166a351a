/*
 * Turns the batch program's arguments into a BatchOptions, or into one sentence saying why they
 * cannot be used, and makes the text of --help. One table drives both: ParseOptions looks up each
 * option's row and has its reader check and store the value, while HelpText lists the rows in
 * order. A reader reports failure by returning a message that is not empty, and the first failure
 * ends the parsing. Rules that span several options are checked once all arguments are read, from
 * the stored values and the list of names given.
 */
#include "Options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <span>

#include "Career.h"

namespace zenovaris {

namespace {

// Returns the whole number the text spells in plain decimal, if it is one and fits.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    if (text.empty() || text.front() == '+') return std::nullopt;
    // from_chars stops at the first character that cannot belong to the number, so "12x" parses as
    // 12 with end before the x and is refused by the next test. A value too large for Number sets
    // error. A minus sign is read for signed types only: "-5" is a number to ReadCount and none to
    // ReadSeed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "a, b and c", or with "or" "a, b or c".
std::string ListOf(std::span<const std::string_view> items, std::string_view last)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // With three items, i = 1 adds a comma and i = 2 adds the word. Two items get just the
        // word, and a single one stands alone.
        if (i > 0) text += i + 1 == items.size() ? " " + std::string(last) + " " : ", ";
        text += items[i];
    }
    return text;
}

// The words --help counts the services with.
constexpr std::string_view kCountWords[] = {"none", "one", "two", "three", "four", "five", "six",
                                            "seven", "eight", "nine", "ten", "eleven", "twelve"};
// OptionTable indexes kCountWords by the number of services, so that number must be a valid index:
// the thirteen words have the indexes 0 to 12, which allows twelve services at most.
static_assert(std::size(kServices) < std::size(kCountWords), "--help has no word for that many services");

// Returns the service's own spelling, matched without regard to case.
std::optional<std::string_view> FindService(std::string_view name)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::string_view service : kServices) {
        if (service.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(service[i]) == lower(name[i]);
        if (same) return service;
    }
    return std::nullopt;
}

// The answers --reenlist takes, in the order --help lists them.
constexpr std::string_view kReenlistWords[] = {"always", "never", "random"};
// Runs parallel to kReenlistWords: ReadReenlist uses the index of the matching word here, so a
// word added or moved there needs the same change here.
constexpr ReenlistPolicy kReenlistPolicies[] = {ReenlistPolicy::Always, ReenlistPolicy::Never, ReenlistPolicy::Random};

// Set up when the program starts. OptionTable builds help text from it on the first call, so
// ParseOptions and HelpText must not be called from another file's static initialiser, which could
// run before this one.
const std::string kLargestSeed = std::to_string(std::numeric_limits<std::uint64_t>::max());

// Reads an option's value into the options. Returns "" or what is wrong with the value.
using ValueReader = std::function<std::string(std::string_view option, std::string_view text, BatchOptions& options)>;

std::string ReadCount(std::string_view option, std::string_view text, BatchOptions& options)
{
    const auto count = ParseNumber<long long>(text);
    // Digits alone that do not fit are a count past the limit, not a count that is no number.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    // Catches text that is no number and numbers below 1: "abc", "", "0" and "-5" end here.
    // "99999999999999999999" overflows long long and leaves count empty, but it is all digits, so
    // it passes on to the next test, whose message names the upper limit.
    if ((!count && !digits) || (count && *count < 1))
        return std::string(option) + " takes a whole number of at least 1, not " + Quoted(text);
    if (!count || *count > kMaxCount)
        return std::string(option) + " takes a whole number from 1 to " + std::to_string(kMaxCount) + ", not " + Quoted(text);
    options.Count = *count;
    return {};
}

std::string ReadSeed(std::string_view option, std::string_view text, BatchOptions& options)
{
    const auto seed = ParseNumber<std::uint64_t>(text);
    if (!seed) return std::string(option) + " takes a whole number from 0 to " + kLargestSeed + ", not " + Quoted(text);
    options.Seed = *seed;
    return {};
}

std::string ReadService(std::string_view, std::string_view text, BatchOptions& options)
{
    const auto service = FindService(text);
    if (!service) return "unknown service " + Quoted(text) + "; the services are " + ListOf(kServices, "and");
    // Stores the spelling of kServices, not the user's, because Player::PlayCareer looks the
    // service up among the offered items by exact comparison, where a different case would not
    // match.
    options.Policy.Service = std::string(*service);
    return {};
}

std::string ReadReenlist(std::string_view option, std::string_view text, BatchOptions& options)
{
    for (std::size_t i = 0; i < std::size(kReenlistWords); ++i)
        if (text == kReenlistWords[i]) {
            options.Policy.Reenlist = kReenlistPolicies[i];
            return {};
        }
    return std::string(option) + " takes " + ListOf(kReenlistWords, "or") + ", not " + Quoted(text);
}

std::string ReadReplay(std::string_view option, std::string_view text, BatchOptions& options)
{
    // CheckTogether takes an empty Replay to mean that --replay was not given, so an empty code
    // must stop here. Whether the code can be played is found out only in RunReplay.
    if (text.empty()) return std::string(option) + " needs a replay code, not an empty one";
    options.Replay = std::string(text);
    return {};
}

// A whole number from 1 to `most`, kept where `field` says.
ValueReader WholeNumber(int most, int& (*field)(BatchOptions&))
{
    // `field` is a function because MinTerms lies inside the nested Policy, which a pointer to a
    // member of BatchOptions cannot reach. The lambda copies both captures, so the reader stays
    // valid in the table after WholeNumber returns. Parsing as int makes a value too large for int
    // fail like any other bad one.
    return [most, field](std::string_view option, std::string_view text, BatchOptions& options) -> std::string {
        const auto number = ParseNumber<int>(text);
        if (!number || *number < 1 || *number > most)
            return std::string(option) + " takes a whole number from 1 to " + std::to_string(most) + ", not " + Quoted(text);
        field(options) = *number;
        return {};
    };
}

// The name of a file or a folder, which may not be empty.
ValueReader FileName(std::string BatchOptions::*field)
{
    return [field](std::string_view option, std::string_view text, BatchOptions& options) -> std::string {
        // An empty string is how BatchOptions says that a file was not asked for, so accepting
        // "--pdf=" would silently drop the output. A lone "-" passes, which --json needs.
        if (text.empty()) return std::string(option) + " needs a file or folder name, not an empty one";
        options.*field = std::string(text);
        return {};
    };
}

// An option that takes no value: given, it is on.
ValueReader Switch(bool BatchOptions::*field)
{
    return [field](std::string_view, std::string_view, BatchOptions& options) -> std::string {
        options.*field = true;
        return {};
    };
}

// One row of the option table: an option of the command line, as it is read and as --help tells it.
struct OptionRow {
    std::string_view Name;
    std::string_view Short = {};  // another spelling, or ""
    std::string_view Value = {};  // what --help calls its value; "" for a switch, which takes none
    // Must be set in each row but that of --help, for which ParseOptions returns before it gets to
    // the reader: calling an empty std::function throws.
    ValueReader Read = {};        // none for --help, which ends the reading
    // True by default, so a new row that shapes a run of many must set it to false for
    // CheckTogether to refuse it beside --replay.
    bool WithReplay = true;       // whether it goes with --replay, whose code names its one character
    std::string Help;             // its lines in --help, the first beside the name
};

// Every option, in the order --help lists them.
const std::vector<OptionRow>& OptionTable()
{
    // Built once, on the first call, and kept until the program ends, so the pointers FindOption
    // hands out stay valid. The limits, services and answers in the help come from the same
    // constants the readers check against, so the text follows when those change.
    static const std::vector<OptionRow> table{
        {.Name = "--count", .Value = "N", .Read = ReadCount, .WithReplay = false,
         .Help = "how many finished sheets to make (characters who die are counted\n"
                 "and told at the end, not written); with --stats, how many careers"},
        {.Name = "--seed", .Value = "S", .Read = ReadSeed, .WithReplay = false,
         .Help = "the seed (0 to " + kLargestSeed + "); the same seed and options give\n"
                 "the same sheets, whatever --jobs is. Without it the seed comes from\n"
                 "the clock and is printed, so the run can be repeated"},
        {.Name = "--service", .Value = "NAME", .Read = ReadService, .WithReplay = false,
         .Help = "apply to this service: " + ListOf(kServices, "or") + "\n(default: any of the " +
                 std::string(kCountWords[std::size(kServices)]) + ", at random)"},
        {.Name = "--reenlist", .Value = "WHEN", .Read = ReadReenlist, .WithReplay = false,
         .Help = "answer the re-enlistment question " + ListOf(kReenlistWords, "or") + " (default)"},
        {.Name = "--min-terms", .Value = "N",
         .Read = WholeNumber(kMaxMinTerms, [](BatchOptions& options) -> int& { return options.Policy.MinTerms; }),
         .WithReplay = false,
         .Help = "write only characters who served at least N terms (1 to " + std::to_string(kMaxMinTerms) + "); the\n"
                 "others are played and left out, as those who die are. This changes\n"
                 "the mix: the sheets are no longer a fair sample of careers, but lean\n"
                 "to the services and the luck that keep a character serving, and the\n"
                 "higher N, the more careers each sheet takes"},
        {.Name = "--names", .Value = "FILE", .Read = FileName(&BatchOptions::NamesFile),
         .Help = "names, one per line (UTF-8), used in order and again from the top;\n"
                 "default \"Character 1\", \"Character 2\", ..."},
        {.Name = "--out", .Value = "DIR", .Read = FileName(&BatchOptions::OutDir), .WithReplay = false,
         .Help = "write each sheet to DIR/character-<number>.txt, exactly as the\n"
                 "window's Save writes it (the folder is made if missing), and keep\n"
                 "a record of the run and its sheets in DIR/.zenovaris-run"},
        {.Name = "--replace", .Read = Switch(&BatchOptions::Replace), .WithReplay = false,
         .Help = "with --out: replace the sheets of earlier runs that DIR's record\n"
                 "names and nobody has changed since, and remove those this run\n"
                 "does not write over once it is complete"},
        {.Name = "--pdf", .Value = "FILE", .Read = FileName(&BatchOptions::PdfFile),
         .Help = "write all sheets to one PDF, one sheet per page, laid out as printed"},
        {.Name = "--cards", .Value = "FILE", .Read = FileName(&BatchOptions::CardsFile),
         .Help = "write every character on a referee's card, four to a page of one PDF:\n"
                 "name, profile, service, terms, rank, age, skills, benefits, cash and\n"
                 "the replay code"},
        {.Name = "--json", .Value = "FILE", .Read = FileName(&BatchOptions::JsonFile),
         .Help = "write every character as one JSON object per line (JSON Lines), its\n"
                 "sheet included, to FILE, or to standard output for -; the schema is\n"
                 "zenovaris-character.schema.json, installed with the program"},
        {.Name = "--jobs", .Value = "J", .Read = WholeNumber(kMaxJobs, [](BatchOptions& options) -> int& { return options.Jobs; }),
         .WithReplay = false, .Help = "play on J cores (default: all of them)"},
        {.Name = "--stats", .Read = Switch(&BatchOptions::Stats), .WithReplay = false,
         .Help = "play N careers and print their statistics, one table per service\n"
                 "(or for the --service given), instead of writing sheets"},
        {.Name = "--csv", .Value = "FILE", .Read = FileName(&BatchOptions::CsvFile), .WithReplay = false,
         .Help = "with --stats: write the same numbers as CSV as well"},
        {.Name = "--chart", .Value = "FILE", .Read = FileName(&BatchOptions::ChartFile), .WithReplay = false,
         .Help = "with --stats: draw the share still alive and serving after each term,\n"
                 "one line per service, as .svg or .png"},
        {.Name = "--replay", .Value = "CODE", .Read = ReadReplay,
         .Help = "make the one character a replay code names (from a JSON object's\n"
                 "\"replay\", a card, the page's address): its sheet on standard output,\n"
                 "or with --json, --pdf or --cards there. The code holds the seed and\n"
                 "every choice, not the name or anything typed into the window's\n"
                 "boxes: a batch sheet is named as its run named it (with that run's\n"
                 "--names), any other \"Character 1\" or the names file's first line"},
        {.Name = "--help", .Short = "-h", .Help = "show this text"},
    };
    return table;
}

const OptionRow* FindOption(std::string_view name)
{
    // Whole names are compared, so abbreviations are not found. Without the test for an empty
    // Short, an empty argument would equal the unset Short of the first row and be read as
    // --count.
    for (const OptionRow& row : OptionTable())
        if (row.Name == name || (!row.Short.empty() && row.Short == name)) return &row;
    return nullptr;
}

// An option's lines in --help: its name and value, and its help in a column beside them.
std::string HelpLines(const OptionRow& row)
{
    constexpr std::size_t kColumn = 21;
    std::string head = "  " + std::string(row.Name) + (row.Value.empty() ? "" : " " + std::string(row.Value));
    // Pads to the column, or to one space past a head too long for it: "  --count N" has 11
    // characters and gets ten spaces, while a head of 21 or more still keeps one space before its
    // help.
    head.resize(std::max(kColumn, head.size() + 1), ' ');
    std::string text;
    // Takes one line of the help per round. After the last newline find gives npos, which min
    // turns into the end of the text; `at` then becomes size + 1 and ends the loop. Because of the
    // <=, even an empty help would print its head.
    for (std::size_t at = 0; at <= row.Help.size();) {
        const std::size_t end = std::min(row.Help.find('\n', at), row.Help.size());
        text += (at == 0 ? head : std::string(kColumn, ' ')) + row.Help.substr(at, end - at) + '\n';
        at = end + 1;
    }
    return text;
}

// What no single option can tell: the options of a run that do not go together, and those it
// cannot do without.
std::optional<OptionError> CheckTogether(const BatchOptions& options, const std::vector<std::string_view>& given)
{
    // A value cannot always tell whether its option was given: --min-terms 1 leaves MinTerms at
    // its default, yet it must be refused with --stats.
    const auto isGiven = [&given](std::string_view name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    // A replay run needs no --count and returns before the rules for a run of many. Of several
    // options that clash with --replay, the one that comes first in the table is reported, not the
    // first on the command line.
    if (!options.Replay.empty()) {
        // The code names the character: nothing of a run of many may change it.
        for (const OptionRow& row : OptionTable())
            if (!row.WithReplay && isGiven(row.Name))
                return OptionError{std::string(row.Name) + " does not go with --replay: the code names its one character"};
        return std::nullopt;
    }
    if (!isGiven("--count")) return OptionError{"--count is missing: how many characters to make"};
    if (options.Stats) {
        for (const auto& [shown, name] : {std::pair{!options.OutDir.empty(), "--out"}, {!options.PdfFile.empty(), "--pdf"},
                                          {!options.JsonFile.empty(), "--json"}, {!options.NamesFile.empty(), "--names"},
                                          {!options.CardsFile.empty(), "--cards"}})
            if (shown) return OptionError{std::string(name) + " makes sheets, and --stats writes none"};
        if (isGiven("--min-terms")) return OptionError{"--min-terms keeps only some of the sheets, and --stats writes none"};
    } else {
        for (const auto& [shown, name] : {std::pair{!options.CsvFile.empty(), "--csv"}, {!options.ChartFile.empty(), "--chart"}})
            if (shown) return OptionError{std::string(name) + " needs --stats"};
    }
    // Holds for both kinds of run: with --stats, --out was refused above, so --replace is refused
    // there too.
    if (options.Replace && options.OutDir.empty()) return OptionError{"--replace needs --out"};
    if (!options.ChartFile.empty() && !options.ChartFile.ends_with(".svg") && !options.ChartFile.ends_with(".png"))
        return OptionError{"--chart writes an .svg or a .png file, not " + Quoted(options.ChartFile)};
    return std::nullopt;
}

}  // namespace

std::variant<BatchOptions, OptionError> ParseOptions(const std::vector<std::string_view>& args)
{
    BatchOptions options;
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view option = args[i];
        std::optional<std::string_view> value;
        // Splits at the first equals sign, so "--pdf=a=b.pdf" gives the value "a=b.pdf". An empty
        // value differs from no value: "--pdf=" hands the reader an empty text instead of taking
        // the next argument.
        if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string_view::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        const OptionRow* row = FindOption(option);
        // Comes before the other checks, so --help wins over anything wrong after it and over the
        // rules between options, and even "--help=x" shows the text. A mistake to its left is
        // still reported first.
        if (row && row->Name == "--help") {
            options.Help = true;
            return options;
        }
        const bool isSwitch = row && row->Value.empty();
        if (isSwitch && value) return OptionError{std::string(option) + " takes no value"};
        if (!row) {
            if (!option.starts_with("-")) return OptionError{"unexpected argument " + Quoted(option) + "; options start with --"};
            return OptionError{"unknown option " + Quoted(option)};
        }
        if (std::find(given.begin(), given.end(), row->Name) != given.end())
            return OptionError{std::string(option) + " is given twice"};
        given.push_back(row->Name);
        if (!isSwitch && !value) {
            if (i + 1 >= args.size()) return OptionError{std::string(option) + " needs a value"};
            // Takes the next argument whatever it looks like, so "--json -" works, and "--pdf
            // --cards" names a file "--cards". Advancing i keeps the value from being read as an
            // option in the next round.
            value = args[++i];
        }
        if (std::string wrong = row->Read(row->Name, value.value_or(""), options); !wrong.empty())
            return OptionError{std::move(wrong)};
    }
    if (std::optional<OptionError> error = CheckTogether(options, given)) return std::move(*error);
    return options;
}

std::string HelpText()
{
    std::string text = R"(Usage: zenovaris-batch --count N [options]

Makes N finished characters at once, each played from New Character to its sheet by the
same rules as the window, with every choice a user would make taken at random from a seed.

)";
    for (const OptionRow& row : OptionTable()) text += HelpLines(row);
    // This raw string opens with a line break, which sets a blank line between the options and the
    // notes. Unlike the help in the table, the option names here are typed out and must be kept in
    // step by hand.
    text += R"(
Without --out, --pdf, --cards and --json the sheets go to standard output, one after the other.
Progress is shown on standard error when it is a terminal.

Every file appears under its name only once it is complete, and replaces an old one in one
step. Two options may not name one file, and no output may be the names file.

One run at a time writes into a folder. Running the same command again (the same --seed
and options) into its folder needs no --replace. Without --seed each run has a new seed,
so a second run into a folder of sheets is refused: give another folder for a second
batch. A file there that the record does not name, or that was changed since, is never
replaced or removed, nor is a read-only sheet; a link, a file with other hard links or
such a file under a name the run writes stops it before anything is written.

Exit status: 0 when everything was written, 1 when the output could not be written (nothing
partial is left under a final name), 2 when the command line or the names file cannot be used,
130 when interrupted.

Examples:
  zenovaris-batch --count 10 --out characters
  zenovaris-batch --count 10 --out characters-2      (a second batch beside the first)
  zenovaris-batch --count 100 --service Scouts --pdf scouts.pdf
  zenovaris-batch --count 1000 --seed 7 --json - | jq -r 'select(.terms >= 4) | .name'
  zenovaris-batch --count 600000 --stats --reenlist always --chart survival.svg
  zenovaris-batch --count 40 --min-terms 4 --cards npcs.pdf
  zenovaris-batch --replay BPg8ecQAA5VaXo-
)";
    return text;
}

}  // namespace zenovaris
