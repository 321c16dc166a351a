#include "Options.h"

#include <algorithm>
#include <charconv>

#include "Career.h"

namespace {

// Returns the whole number the text spells in plain decimal, if it is one and fits.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    if (text.empty() || text.front() == '+') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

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

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::variant<BatchOptions, OptionError> ParseOptions(const std::vector<std::string_view>& args)
{
    BatchOptions options;
    bool countGiven = false;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view option = args[i];
        std::optional<std::string_view> value;
        if (const std::size_t equals = option.find('='); option.starts_with("--") && equals != std::string_view::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        if (option == "--help" || option == "-h") {
            options.Help = true;
            return options;
        }
        const bool flag = option == "--stats" || option == "--replace";
        if (flag && value) return OptionError{std::string(option) + " takes no value"};
        static constexpr std::string_view kWithValue[] = {"--count", "--seed",  "--service", "--names",     "--out",
                                                          "--pdf",   "--json",  "--jobs",    "--reenlist",  "--csv",
                                                          "--chart", "--cards", "--replay",  "--min-terms"};
        bool known = flag;
        for (std::string_view name : kWithValue) known = known || option == name;
        if (!known) {
            if (!option.starts_with("-")) return OptionError{"unexpected argument " + Quoted(option) + "; options start with --"};
            return OptionError{"unknown option " + Quoted(option)};
        }
        for (const std::string& earlier : seen)
            if (earlier == option) return OptionError{std::string(option) + " is given twice"};
        seen.emplace_back(option);
        if (flag) {
            (option == "--stats" ? options.Stats : options.Replace) = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) return OptionError{std::string(option) + " needs a value"};
            value = args[++i];
        }
        const std::string_view text = *value;
        if (option == "--count") {
            const auto count = ParseNumber<long long>(text);
            // Digits alone that do not fit are a count past the limit, not a count that is no number.
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
            if ((!count && !digits) || (count && *count < 1))
                return OptionError{"--count takes a whole number of at least 1, not " + Quoted(text)};
            if (!count || *count > kMaxCount)
                return OptionError{"--count takes a whole number from 1 to " + std::to_string(kMaxCount) + ", not " + Quoted(text)};
            options.Count = *count;
            countGiven = true;
        } else if (option == "--seed") {
            const auto seed = ParseNumber<std::uint64_t>(text);
            if (!seed) return OptionError{"--seed takes a whole number from 0 to 18446744073709551615, not " + Quoted(text)};
            options.Seed = *seed;
        } else if (option == "--service") {
            const auto service = FindService(text);
            if (!service)
                return OptionError{"unknown service " + Quoted(text) +
                                   "; the services are Navy, Marines, Army, Scouts, Merchants and Other"};
            options.Policy.Service = std::string(*service);
        } else if (option == "--jobs") {
            const auto jobs = ParseNumber<int>(text);
            if (!jobs || *jobs < 1 || *jobs > kMaxJobs)
                return OptionError{"--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " + Quoted(text)};
            options.Jobs = *jobs;
        } else if (option == "--min-terms") {
            const auto terms = ParseNumber<int>(text);
            if (!terms || *terms < 1 || *terms > kMaxMinTerms)
                return OptionError{"--min-terms takes a whole number from 1 to " + std::to_string(kMaxMinTerms) + ", not " +
                                   Quoted(text)};
            options.Policy.MinTerms = *terms;
        } else if (option == "--replay") {
            if (text.empty()) return OptionError{"--replay needs a replay code, not an empty one"};
            options.Replay = std::string(text);
        } else if (option == "--reenlist") {
            if (text == "random") options.Policy.Reenlist = ReenlistPolicy::Random;
            else if (text == "always") options.Policy.Reenlist = ReenlistPolicy::Always;
            else if (text == "never") options.Policy.Reenlist = ReenlistPolicy::Never;
            else return OptionError{"--reenlist takes always, never or random, not " + Quoted(text)};
        } else {
            if (text.empty()) return OptionError{std::string(option) + " needs a file or folder name, not an empty one"};
            if (option == "--names") options.NamesFile = std::string(text);
            if (option == "--out") options.OutDir = std::string(text);
            if (option == "--pdf") options.PdfFile = std::string(text);
            if (option == "--cards") options.CardsFile = std::string(text);
            if (option == "--json") options.JsonFile = std::string(text);
            if (option == "--csv") options.CsvFile = std::string(text);
            if (option == "--chart") options.ChartFile = std::string(text);
        }
    }
    if (!options.Replay.empty()) {
        // The code names the character: nothing of a run of many may change it.
        for (const std::string_view name : {"--count", "--seed", "--service", "--reenlist", "--min-terms", "--out", "--replace",
                                            "--jobs", "--stats", "--csv", "--chart"})
            if (std::find(seen.begin(), seen.end(), name) != seen.end())
                return OptionError{std::string(name) + " does not go with --replay: the code names its one character"};
        return options;
    }
    if (!countGiven) return OptionError{"--count is missing: how many characters to make"};
    if (options.Stats) {
        for (const auto& [given, name] : {std::pair{!options.OutDir.empty(), "--out"}, {!options.PdfFile.empty(), "--pdf"},
                                          {!options.JsonFile.empty(), "--json"}, {!options.NamesFile.empty(), "--names"},
                                          {!options.CardsFile.empty(), "--cards"}})
            if (given) return OptionError{std::string(name) + " makes sheets, and --stats writes none"};
        if (std::find(seen.begin(), seen.end(), "--min-terms") != seen.end())
            return OptionError{"--min-terms keeps only some of the sheets, and --stats writes none"};
    } else {
        for (const auto& [given, name] : {std::pair{!options.CsvFile.empty(), "--csv"}, {!options.ChartFile.empty(), "--chart"}})
            if (given) return OptionError{std::string(name) + " needs --stats"};
    }
    if (options.Replace && options.OutDir.empty()) return OptionError{"--replace needs --out"};
    if (!options.ChartFile.empty() && !options.ChartFile.ends_with(".svg") && !options.ChartFile.ends_with(".png"))
        return OptionError{"--chart writes an .svg or a .png file, not " + Quoted(options.ChartFile)};
    return options;
}

std::string HelpText()
{
    return R"(Usage: zenovaris-batch --count N [options]

Makes N finished characters at once, each played from New Character to its sheet by the
same rules as the window, with every choice a user would make taken at random from a seed.

  --count N          how many finished sheets to make (characters who die are counted
                     and told at the end, not written); with --stats, how many careers
  --seed S           the seed (0 to 18446744073709551615); the same seed and options give
                     the same sheets, whatever --jobs is. Without it the seed comes from
                     the clock and is printed, so the run can be repeated
  --service NAME     apply to this service: Navy, Marines, Army, Scouts, Merchants or Other
                     (default: any of the six, at random)
  --reenlist WHEN    answer the re-enlistment question always, never or random (default)
  --min-terms N      write only characters who served at least N terms (1 to 9); the
                     others are played and left out, as those who die are. This changes
                     the mix: the sheets are no longer a fair sample of careers, but lean
                     to the services and the luck that keep a character serving, and the
                     higher N, the more careers each sheet takes
  --names FILE       names, one per line (UTF-8), used in order and again from the top;
                     default "Character 1", "Character 2", ...
  --out DIR          write each sheet to DIR/character-<number>.txt, exactly as the
                     window's Save writes it (the folder is made if missing), and keep
                     a record of the run and its sheets in DIR/.zenovaris-run
  --replace          with --out: replace the sheets of earlier runs that DIR's record
                     names and nobody has changed since, and remove those this run
                     does not write over once it is complete
  --pdf FILE         write all sheets to one PDF, one sheet per page, laid out as printed
  --cards FILE       write every character on a referee's card, four to a page of one PDF:
                     name, profile, service, terms, rank, age, skills, benefits, cash and
                     the replay code
  --json FILE        write every character as one JSON object per line (JSON Lines), its
                     sheet included, to FILE, or to standard output for -; the schema is
                     zenovaris-character.schema.json, installed with the program
  --jobs J           play on J cores (default: all of them)
  --stats            play N careers and print their statistics, one table per service
                     (or for the --service given), instead of writing sheets
  --csv FILE         with --stats: write the same numbers as CSV as well
  --chart FILE       with --stats: draw the share still alive and serving after each term,
                     one line per service, as .svg or .png
  --replay CODE      make the one character a replay code names (from a JSON object's
                     "replay", a card, the page's address): its sheet on standard output,
                     or with --json, --pdf or --cards there. The code holds the seed and
                     every choice, not the name or anything typed into the window's
                     boxes: a batch sheet is named as its run named it (with that run's
                     --names), any other "Character 1" or the names file's first line
  --help             show this text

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
}
