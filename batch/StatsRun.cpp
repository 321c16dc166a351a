#include "StatsRun.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "CareerStats.h"
#include "Drawing.h"
#include "RunSupport.h"
#include "RunFiles.h"

namespace zenovaris {

namespace {

// Careers are played in chunks: one claim and one count for many careers.
constexpr long long kChunk = 4096;

}  // namespace

int RunStats(const BatchOptions& options, std::FILE* out, std::FILE* err)
{
    if (const std::string problem = SharedFileProblem({{"--csv", options.CsvFile}, {"--chart", options.ChartFile}}, {}, 0);
        !problem.empty()) {
        Tell(err, problem);
        return kExitBadInput;
    }
    // Both files are opened before any career is played, so a file that cannot be written is told
    // at once; each takes its name only once complete.
    std::unique_ptr<SafeFile> csv, chart;
    std::string reason, error;
    if (!options.CsvFile.empty() && !(csv = SafeFile::Open(options.CsvFile, error, &reason)))
        return CannotWrite(err, "the CSV file \"" + options.CsvFile + "\"", options.CsvFile, reason);
    // The chart is drawn into a file of its own at the end; this one only says now whether it can be.
    if (!options.ChartFile.empty() && !(chart = SafeFile::Open(options.ChartFile, error, &reason)))
        return CannotWrite(err, "the chart \"" + options.ChartFile + "\"", options.ChartFile, reason);

    const std::uint64_t seed = SeedOf(options);
    TellSeed(err, options, seed);

    const long long chunks = (options.Count + kChunk - 1) / kChunk;
    CatchInterrupts();
    std::atomic<long long> next{0}, done{0};
    CareerTally total;
    std::mutex totalMutex;
    Jobs jobs(JobsFor(options, chunks), [&] {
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
    progress.Follow([&] { return done.load(); }, Interrupted);
    jobs.Join();
    progress.Clear();
    if (Interrupted()) {
        Tell(err, "interrupted; nothing was written");
        return kExitInterrupted;
    }

    const std::vector<ServiceReport> reports = Report(total, options.Policy.Service);
    if (csv && (!csv->Write(ReportCsv(reports)) || !csv->Commit().empty())) {
        Tell(err, "could not write the CSV file \"" + options.CsvFile + "\": " + csv->Reason());
        return kExitWriteFailed;
    }
    if (chart) {
        chart.reset();
        const std::string reason = DrawSurvivalChart(ChartOf(total, options.Policy.Service, options.Policy), options.ChartFile);
        if (!reason.empty()) {
            Tell(err, "could not write the chart \"" + options.ChartFile + "\": " + reason + (csv ? "; the CSV file was written" : ""));
            return kExitWriteFailed;
        }
    }
    const std::string text = ReportText(reports, options.Count, options.Policy);
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        Tell(err, "could not write to standard output");
        return kExitWriteFailed;
    }
    return kExitDone;
}

}  // namespace zenovaris
