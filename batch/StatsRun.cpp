#include "StatsRun.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BatchRun.h"
#include "CareerStats.h"
#include "Drawing.h"
#include "RunSupport.h"
#include "WholeFile.h"

namespace {

// Careers are played in chunks: one claim and one count for many careers.
constexpr long long kChunk = 4096;

// Splits a path into its folder and file name.
std::pair<std::string, std::string> FolderAndName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Checks before any career is played that the file can be made where it is to go: in a
// folder that is there, as for the PDF.
std::string CheckWritable(const std::string& path)
{
    const auto [folder, name] = FolderAndName(path);
    std::error_code error;
    if (name.empty() || std::filesystem::is_directory(path, error)) return "that is a folder, not a file";
    if (!std::filesystem::exists(folder, error)) return "the folder \"" + folder + "\" does not exist";
    if (!std::filesystem::is_directory(folder, error)) return "\"" + folder + "\" is a file, not a folder";
    return {};
}

}  // namespace

int RunStats(const BatchOptions& options, std::FILE* out, std::FILE* err)
{
    const auto tell = [err](const std::string& message) { std::fprintf(err, "zenovaris-batch: %s\n", message.c_str()); };
    for (const auto& [path, what] : {std::pair{options.CsvFile, "the CSV file"}, {options.ChartFile, "the chart"}}) {
        if (path.empty()) continue;
        if (const std::string reason = CheckWritable(path); !reason.empty()) {
            tell(std::string("cannot write ") + what + " \"" + path + "\": " + reason);
            return kExitWriteFailed;
        }
    }

    const std::uint64_t seed = options.Seed.value_or(ClockSeed());
    if (!options.Seed) tell("seed " + std::to_string(seed) + " (give --seed " + std::to_string(seed) + " to repeat this run)");

    const long long chunks = (options.Count + kChunk - 1) / kChunk;
    int jobs = options.Jobs > 0 ? options.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    jobs = static_cast<int>(std::min<long long>(jobs, chunks));

    CatchInterrupts();
    std::atomic<long long> next{0}, done{0};
    CareerTally total;
    std::mutex totalMutex;
    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i)
        workers.emplace_back([&] {
            // Counters, not careers: each job keeps its own and adds them up at the end, and the
            // sum is the same whichever job played which chunk.
            CareerTally tally;
            for (long long chunk; !Interrupted() && (chunk = next.fetch_add(1)) < chunks;) {
                const long long first = chunk * kChunk + 1;
                const long long last = std::min(first + kChunk - 1, options.Count);
                PlayCareers(seed, first, last, options.Policy, tally);
                done += last - first + 1;
            }
            std::lock_guard lock(totalMutex);
            total.Merge(tally);
        });
    Progress progress(err, options.Count, "careers");
    while (done.load() < options.Count && !Interrupted()) {
        progress.Tell(done.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& worker : workers) worker.join();
    progress.Clear();
    if (Interrupted()) {
        tell("interrupted; nothing was written");
        return kExitInterrupted;
    }

    const std::vector<ServiceReport> reports = Report(total, options.Policy.Service);
    if (!options.CsvFile.empty()) {
        const auto [folder, name] = FolderAndName(options.CsvFile);
        if (const std::string reason = WriteWholeFile(folder, name, ReportCsv(reports)); !reason.empty()) {
            tell("could not write the CSV file \"" + options.CsvFile + "\": " + reason);
            return kExitWriteFailed;
        }
    }
    if (!options.ChartFile.empty())
        if (const std::string reason = DrawSurvivalChart(ChartOf(total, options.Policy.Service, options.Policy), options.ChartFile);
            !reason.empty()) {
            tell("could not write the chart \"" + options.ChartFile + "\": " + reason);
            return kExitWriteFailed;
        }
    const std::string text = ReportText(reports, options.Count, options.Policy);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        tell("could not write to standard output");
        return kExitWriteFailed;
    }
    return kExitDone;
}
