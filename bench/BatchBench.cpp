// Batch benchmark: how fast zenovaris-batch makes sheets, against its targets, and whether its
// memory stays flat as the count grows.
//
//   bench-batch [--sheets N] [--files N] [--pages N] [--cards N] [--repeat R]
//
// 1. The rules and the sheet alone, in this process, no files: one core, then every core; the
//    rules, the sheet and the character's JSON line with its log and replay code on one core; and
//    replay codes played back through the rules on one core.
// 2. The program writing one text file per sheet on every core: into a fresh folder, then again
//    over the same files.
// 3. The program writing one PDF, on every core and on one; and the referee's cards.
// 4. The program's statistics of a million careers on every core.
// 5. One sheet whose name is a letter and 10 000, 40 000 or 1 000 000 combining marks, to a PDF.
// 6. Peak memory of the program for a count and for ten times that count: text, JSON Lines,
//    cards, statistics; for a PDF of 1 000, 10 000 and 100 000 pages, and what each page adds.
// Each figure is the median of R runs (3 unless told).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BatchSheet.h"
#include "CharacterJson.h"
#include "ReplayCode.h"

using namespace zenovaris;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSheetsPerSecondOneCore = 100000;
constexpr double kJsonLinesPerSecondOneCore = 80000;  // with the career log and the replay code
constexpr double kCodesPerSecondOneCore = 200000;
constexpr double kCardsPerSecond = 1000;
constexpr double kFilesPerSecondAllCores = 20000;
constexpr double kPagesPerSecond = 1500;
constexpr double kPdfPeakMiB = 40;           // at 100 000 pages
constexpr double kPdfBytesPerPage = 100;     // growth of the peak from 10 000 to 100 000 pages
constexpr double kMillionCareersSeconds = 10;
constexpr double kMillionMarksSeconds = 5;   // one sheet, a name of a letter and a million marks, to a PDF

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Plays sheets first..last-1 on this thread, and with `json` makes each one's JSON line as the
// program does; returns their total length, so nothing is optimised away.
std::size_t MakeSheets(long long first, long long last, bool json)
{
    CharacterRecord record;
    std::size_t bytes = 0;
    for (long long number = first; number < last; ++number) {
        SheetStreams streams(1, number);
        PlaySheet(streams.Dice, streams.Choices, {}, "Character " + std::to_string(number), record);
        const std::string sheet = SheetOf(record);
        bytes += json ? CharacterJson(record, SavedBytes(sheet), ReplayCode(*streams.Dice.LastSeed(), record.Log)).size() + 1
                      : sheet.size();
    }
    return bytes;
}

// Sheets per second for `count` sheets shared by `threads` threads.
double InProcess(long long count, int threads, bool json = false)
{
    std::atomic<std::size_t> bytes{0};
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] { bytes += MakeSheets(1 + count * i / threads, 1 + count * (i + 1) / threads, json); });
    for (std::thread& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (bytes.load() == 0) std::abort();
    return static_cast<double>(count) / seconds;
}

// Codes played back through the rules per second, on this thread: the codes of sheets 1..count of
// seed 1, made beforehand a few thousand at a time, so this process stays small (a program it
// starts later inherits its peak memory until it has started).
double ReplayRate(long long count)
{
    constexpr long long kBatch = 4096;
    std::vector<std::string> codes;
    CharacterRecord record;
    long long terms = 0;
    double seconds = 0;
    for (long long first = 1; first <= count; first += kBatch) {
        codes.clear();
        for (long long number = first; number < first + kBatch && number <= count; ++number) {
            SheetStreams streams(1, number);
            PlaySheet(streams.Dice, streams.Choices, {}, "", record);
            codes.push_back(ReplayCode(*streams.Dice.LastSeed(), record.Log));
        }
        const Clock::time_point start = Clock::now();
        for (const std::string& code : codes) {
            if (!PlayReplayCode(code, record).empty()) std::abort();
            terms += record.Terms;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (terms == 0) std::abort();
    return static_cast<double>(count) / seconds;
}

struct ProgramRun {
    double Seconds = 0;
    double PeakMiB = 0;
    int Status = -1;
};

std::string ProgramFolder()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string path(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

// Runs zenovaris-batch with these arguments, its standard output thrown away, from this process.
ProgramRun SpawnProgram(const std::vector<std::string>& arguments)
{
    const std::string program = ProgramFolder() + "zenovaris-batch";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProgramRun run;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// A started program's peak memory counts its starter's peak until it has started: a program run
// from this process, grown by the measurements made in it, would show at least this process's
// size. The programs are started instead by a launcher forked before anything else, which stays
// as small as this process was then; it takes each argument list on a pipe and answers with the
// run's figures.
class Launcher {
public:
    void Start()
    {
        int requests[2], answers[2];
        if (::pipe(requests) != 0 || ::pipe(answers) != 0) std::exit(1);
        if (::fork() == 0) {
            ::close(requests[1]);
            ::close(answers[0]);
            Serve(requests[0], answers[1]);
            std::_Exit(0);
        }
        ::close(requests[0]);
        ::close(answers[1]);
        to_ = requests[1];
        from_ = answers[0];
    }

    ProgramRun Run(const std::vector<std::string>& arguments)
    {
        std::string request;
        for (const std::string& argument : arguments) request += argument + '\0';
        const std::uint32_t size = static_cast<std::uint32_t>(request.size());
        ProgramRun run;
        if (!WriteAll(to_, &size, sizeof size) || !WriteAll(to_, request.data(), size) || !ReadAll(from_, &run, sizeof run))
            std::exit(1);
        return run;
    }

private:
    static bool WriteAll(int fd, const void* data, std::size_t size)
    {
        for (auto* at = static_cast<const char*>(data); size > 0;) {
            const ssize_t n = ::write(fd, at, size);
            if (n <= 0) return false;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool ReadAll(int fd, void* data, std::size_t size)
    {
        for (auto* at = static_cast<char*>(data); size > 0;) {
            const ssize_t n = ::read(fd, at, size);
            if (n <= 0) return false;
            at += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static void Serve(int from, int to)
    {
        std::uint32_t size = 0;
        while (ReadAll(from, &size, sizeof size)) {
            std::string request(size, '\0');
            if (!ReadAll(from, request.data(), size)) return;
            std::vector<std::string> arguments;
            for (std::size_t at = 0; at < request.size();) {
                const std::size_t end = request.find('\0', at);
                arguments.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            const ProgramRun run = SpawnProgram(arguments);
            if (!WriteAll(to, &run, sizeof run)) return;
        }
    }

    int to_ = -1, from_ = -1;
};

Launcher launcher;

ProgramRun RunProgram(const std::vector<std::string>& arguments)
{
    ProgramRun run = launcher.Run(arguments);
    if (run.Status != 0) {
        std::fprintf(stderr, "zenovaris-batch failed (status %d)\n", run.Status);
        std::exit(1);
    }
    return run;
}

const char* Verdict(double figure, double target) { return figure >= target ? "meets" : "MISSES"; }

}  // namespace

int main(int argc, char* argv[])
{
    launcher.Start();
    long long sheets = 1000000, files = 200000, pages = 10000, cardCount = 20000;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const long long value = std::atoll(argv[i + 1]);
        if (option == "--sheets") sheets = value;
        else if (option == "--files") files = value;
        else if (option == "--pages") pages = value;
        else if (option == "--cards") cardCount = value;
        else if (option == "--repeat") repeat = static_cast<int>(value);
        else {
            std::fprintf(stderr, "usage: bench-batch [--sheets N] [--files N] [--pages N] [--cards N] [--repeat R]\n");
            return 2;
        }
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("bench-batch, a %s build, %d cores; median of %d runs\n\n", BENCH_BUILD_TYPE, cores, repeat);

    auto median = [&](auto measure) {
        std::vector<double> figures;
        for (int i = 0; i < repeat; ++i) figures.push_back(measure());
        return Median(figures);
    };

    const double oneCore = median([&] { return InProcess(sheets, 1); });
    const double allCores = median([&] { return InProcess(sheets * 4, cores); });
    std::printf("rules and sheet, no files, 1 core:     %9.0f sheets/s  (target %.0f: %s)\n", oneCore,
                kSheetsPerSecondOneCore, Verdict(oneCore, kSheetsPerSecondOneCore));
    std::printf("rules and sheet, no files, %2d cores:   %9.0f sheets/s\n", cores, allCores);
    const double jsonOneCore = median([&] { return InProcess(sheets, 1, true); });
    std::printf("rules, sheet and JSON line with log, 1 core: %9.0f characters/s  (target %.0f: %s)\n", jsonOneCore,
                kJsonLinesPerSecondOneCore, Verdict(jsonOneCore, kJsonLinesPerSecondOneCore));
    const double codesOneCore = median([&] { return ReplayRate(sheets); });
    std::printf("replay codes played back, 1 core:     %9.0f codes/s  (target %.0f: %s)\n", codesOneCore,
                kCodesPerSecondOneCore, Verdict(codesOneCore, kCodesPerSecondOneCore));

    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("bench-batch-" + std::to_string(::getpid()));
    const std::string folder = (scratch / "sheets").string();
    const std::string count = std::to_string(files);
    double fresh = 0, replaced = 0;
    {
        std::vector<double> freshFigures, replacedFigures;
        for (int i = 0; i < repeat; ++i) {
            std::filesystem::remove_all(scratch);
            freshFigures.push_back(static_cast<double>(files) / RunProgram({"--count", count, "--seed", "1", "--out", folder}).Seconds);
            replacedFigures.push_back(static_cast<double>(files) / RunProgram({"--count", count, "--seed", "1", "--out", folder}).Seconds);
        }
        fresh = Median(freshFigures);
        replaced = Median(replacedFigures);
    }
    std::printf("text files, %2d cores, fresh folder:    %9.0f sheets/s  (target %.0f: %s)\n", cores, fresh,
                kFilesPerSecondAllCores, Verdict(fresh, kFilesPerSecondAllCores));
    std::printf("text files, %2d cores, over old files:  %9.0f sheets/s\n", cores, replaced);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);

    const std::string pdf = (scratch / "all.pdf").string();
    const auto pdfRate = [&](std::vector<std::string> extra) {
        return median([&] {
            std::vector<std::string> arguments{"--count", std::to_string(pages), "--seed", "1", "--pdf", pdf};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return static_cast<double>(pages) / RunProgram(arguments).Seconds;
        });
    };
    const double pagesPerSecond = pdfRate({});
    const double pagesPerSecondOneCore = pdfRate({"--jobs", "1"});
    std::printf("one PDF, %2d cores:                    %9.0f pages/s   (target %.0f: %s)\n", cores, pagesPerSecond,
                kPagesPerSecond, Verdict(pagesPerSecond, kPagesPerSecond));
    std::printf("one PDF, 1 core:                      %9.0f pages/s   (target %.0f: %s)\n", pagesPerSecondOneCore,
                kPagesPerSecond, Verdict(pagesPerSecondOneCore, kPagesPerSecond));

    const std::string cards = (scratch / "cards.pdf").string();
    const auto cardRate = [&](std::vector<std::string> extra) {
        return median([&] {
            std::vector<std::string> arguments{"--count", std::to_string(cardCount), "--seed", "1", "--cards", cards};
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            return static_cast<double>(cardCount) / RunProgram(arguments).Seconds;
        });
    };
    const double cardsPerSecond = cardRate({});
    const double cardsPerSecondOneCore = cardRate({"--jobs", "1"});
    std::printf("cards, %2d cores:                      %9.0f cards/s   (target %.0f: %s)\n", cores, cardsPerSecond,
                kCardsPerSecond, Verdict(cardsPerSecond, kCardsPerSecond));
    std::printf("cards, 1 core:                        %9.0f cards/s   (target %.0f: %s)\n", cardsPerSecondOneCore,
                kCardsPerSecond, Verdict(cardsPerSecondOneCore, kCardsPerSecond));

    const double statsSeconds = median([&] { return RunProgram({"--stats", "--count", "1000000", "--seed", "1"}).Seconds; });
    std::printf("statistics of 1000000 careers, %2d cores: %6.2f s        (target under %.0f: %s)\n", cores, statsSeconds,
                kMillionCareersSeconds, statsSeconds < kMillionCareersSeconds ? "meets" : "MISSES");

    // A name no text engine lays out whole in reasonable time: each mark is placed after all
    // the marks before it.
    for (const long long marks : {10000LL, 40000LL, 1000000LL}) {
        const std::string names = (scratch / "marks.txt").string();
        if (std::FILE* file = std::fopen(names.c_str(), "wb")) {
            std::string name = "a";
            for (long long i = 0; i < marks; ++i) name += "\xCC\x81";  // U+0301 COMBINING ACUTE ACCENT
            name += '\n';
            std::fwrite(name.data(), 1, name.size(), file);
            std::fclose(file);
        }
        const double seconds = median([&] {
            return RunProgram({"--count", "1", "--seed", "1", "--names", names, "--pdf", pdf}).Seconds;
        });
        std::printf("a name of a letter and %7lld marks, to a PDF: %6.2f s", marks, seconds);
        if (marks == 1000000) std::printf("  (target at most %.0f: %s)", kMillionMarksSeconds, seconds <= kMillionMarksSeconds ? "meets" : "MISSES");
        std::printf("\n");
    }

    std::printf("\npeak memory of the program, MiB:\n");
    const auto peak = [&](const std::vector<std::string>& arguments) { return RunProgram(arguments).PeakMiB; };
    for (long long n : {sheets / 10, sheets})
        std::printf("  %8lld sheets to standard output: %6.1f\n", n, peak({"--count", std::to_string(n), "--seed", "1"}));
    for (long long n : {sheets / 10, sheets})
        std::printf("  %8lld characters as JSON Lines:  %6.1f\n", n, peak({"--count", std::to_string(n), "--seed", "1", "--json", "-"}));
    std::vector<double> pdfPeaks;
    for (long long n : {1000LL, 10000LL, 100000LL}) {
        pdfPeaks.push_back(peak({"--count", std::to_string(n), "--seed", "1", "--pdf", pdf}));
        std::printf("  %8lld pages to one PDF:          %6.1f\n", n, pdfPeaks.back());
    }
    const double bytesPerPage = (pdfPeaks[2] - pdfPeaks[1]) * 1024 * 1024 / 90000;
    std::printf("  PDF at 100000 pages: %.1f MiB (target at most %.0f: %s); %.0f bytes more a page from 10000 on "
                "(target under %.0f: %s)\n",
                pdfPeaks[2], kPdfPeakMiB, pdfPeaks[2] <= kPdfPeakMiB ? "meets" : "MISSES", bytesPerPage, kPdfBytesPerPage,
                bytesPerPage < kPdfBytesPerPage ? "meets" : "MISSES");
    for (long long n : {cardCount / 10, cardCount})
        std::printf("  %8lld cards:                     %6.1f\n", n, peak({"--count", std::to_string(n), "--seed", "1", "--cards", cards}));
    for (long long n : {1000000LL, 10000000LL})
        std::printf("  %8lld careers' statistics:      %6.1f\n", n, peak({"--stats", "--count", std::to_string(n), "--seed", "1"}));
    std::filesystem::remove_all(scratch);
    std::printf("\nrepeat: %s --sheets %lld --files %lld --pages %lld --cards %lld --repeat %d\n", argv[0], sheets, files, pages,
                cardCount, repeat);
    return 0;
}
