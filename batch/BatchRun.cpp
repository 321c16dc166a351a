#include "BatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BatchSheet.h"
#include "CharacterJson.h"
#include "Drawing.h"
#include "JsonLinesFile.h"
#include "RunSupport.h"
#include "WholeFile.h"

namespace {

// Sheets are played in chunks of consecutive numbers: one claim, one hand-over and one count for
// many sheets keeps the cores from queueing for each other.
constexpr long long kChunk = 64;

// What a chunk hands on: the sheets for the PDF or standard output, and the characters' JSON
// Lines.
struct Chunk {
    long long Count = 0;
    std::vector<std::string> Sheets;
    std::string Json;
};

// Chunks that must be handed on in order (to the PDF, JSON Lines or standard output) wait here
// for the ones before them. A chunk waits only while it is too far ahead, so memory stays bounded
// whatever the count; the chunk that is next is never kept waiting, so the run cannot stall.
class InOrder {
public:
    explicit InOrder(std::size_t capacity) : slots_(capacity) {}

    // Puts chunk `index` (0, 1, ...); returns false when the run stopped meanwhile.
    bool Put(long long index, Chunk chunk)
    {
        std::unique_lock lock(mutex_);
        space_.wait(lock, [&] { return stopped_ || index < next_ + static_cast<long long>(slots_.size()); });
        if (stopped_) return false;
        slots_[Slot(index)] = std::move(chunk);
        if (index == next_) ready_.notify_one();
        return true;
    }

    // Takes the next chunk, or nothing when it is not ready within the wait.
    std::optional<Chunk> Take(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [&] { return slots_[Slot(next_)].has_value(); })) return std::nullopt;
        std::optional<Chunk> chunk = std::move(slots_[Slot(next_)]);
        slots_[Slot(next_)].reset();
        ++next_;
        space_.notify_all();
        return chunk;
    }

    void Stop()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        space_.notify_all();
    }

private:
    std::size_t Slot(long long index) const { return static_cast<std::size_t>(index) % slots_.size(); }

    std::mutex mutex_;
    std::condition_variable space_, ready_;
    std::vector<std::optional<Chunk>> slots_;
    long long next_ = 0;
    bool stopped_ = false;
};

// The state every job of one run shares.
struct Run {
    Run(const BatchOptions& options, const NameList& names, std::uint64_t seed)
        : Options(options), Names(names), Seed(seed)
    {
    }

    const BatchOptions& Options;
    const NameList& Names;
    std::uint64_t Seed;
    std::unique_ptr<InOrder> Ordered;  // for the PDF, JSON Lines and standard output; none for files alone
    bool OrderedSheets = false;        // the PDF or standard output takes the sheets in order

    std::atomic<long long> Next{0};  // the next chunk to play
    std::atomic<long long> FilesWritten{0};
    std::atomic<long long> Deaths{0};
    std::atomic<bool> Failed{false};
    std::mutex FailureMutex;
    std::string Failure;

    bool Stopping() const { return Failed.load() || Interrupted(); }

    void Fail(std::string message)
    {
        {
            std::lock_guard lock(FailureMutex);
            if (Failure.empty()) Failure = std::move(message);
        }
        Failed.store(true);
        if (Ordered) Ordered->Stop();
    }
};

void Work(Run& run)
{
    CharacterRecord record;
    const long long count = run.Options.Count;
    for (;;) {
        if (run.Stopping()) return;
        const long long chunk = run.Next.fetch_add(1);
        const long long first = chunk * kChunk;
        if (first >= count) return;
        const long long last = std::min(first + kChunk, count);
        Chunk made;
        made.Count = last - first;
        if (run.OrderedSheets) made.Sheets.reserve(static_cast<std::size_t>(last - first));
        long long deaths = 0;
        for (long long number = first + 1; number <= last; ++number) {
            SheetStreams streams(run.Seed, number);
            deaths += PlaySheet(streams.Dice, streams.Choices, run.Options.Policy, NameFor(run.Names, number), record);
            std::string sheet = SheetOf(record);
            if (!run.Options.JsonFile.empty()) {
                made.Json += CharacterJson(record, SavedBytes(sheet));
                made.Json += '\n';
            }
            if (!run.Options.OutDir.empty()) {
                const std::string name = SheetFileName(number, count);
                if (const std::string reason = WriteWholeFile(run.Options.OutDir, name, SavedBytes(sheet)); !reason.empty()) {
                    run.Fail("could not write \"" + run.Options.OutDir + "/" + name + "\": " + reason);
                    return;
                }
                ++run.FilesWritten;
                if (run.Stopping()) return;
            }
            if (run.OrderedSheets) made.Sheets.push_back(std::move(sheet));
        }
        run.Deaths += deaths;
        if (run.Ordered && !run.Ordered->Put(chunk, std::move(made))) return;
    }
}

}  // namespace

int RunBatch(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err)
{
    const auto tell = [err](const std::string& message) { std::fprintf(err, "zenovaris-batch: %s\n", message.c_str()); };

    if (!options.OutDir.empty())
        if (const std::string reason = PrepareFolder(options.OutDir); !reason.empty()) {
            tell("cannot write sheets into the folder \"" + options.OutDir + "\": " + reason);
            return kExitWriteFailed;
        }
    std::unique_ptr<PdfSink> pdf;
    if (!options.PdfFile.empty()) {
        std::string reason;
        pdf = OpenPdfSink(options.PdfFile, reason);
        if (!pdf) {
            tell("cannot write the PDF \"" + options.PdfFile + "\": " + reason);
            return kExitWriteFailed;
        }
    }
    std::unique_ptr<JsonLinesFile> json;
    if (!options.JsonFile.empty()) {
        std::string reason;
        json = JsonLinesFile::Open(options.JsonFile, out, reason);
        if (!json) {
            tell("cannot write the JSON file \"" + options.JsonFile + "\": " + reason);
            return kExitWriteFailed;
        }
    }
    const bool toStandardOutput = options.OutDir.empty() && options.PdfFile.empty() && options.JsonFile.empty();
    const std::string jsonName = options.JsonFile == "-" ? "to standard output" : "the JSON file \"" + options.JsonFile + "\"";

    // Told once the run can start, and before any sheet, so even a run cut short can be repeated.
    const std::uint64_t seed = options.Seed.value_or(ClockSeed());
    if (!options.Seed) tell("seed " + std::to_string(seed) + " (give --seed " + std::to_string(seed) + " to repeat this run)");

    int jobs = options.Jobs > 0 ? options.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const long long chunks = (options.Count + kChunk - 1) / kChunk;
    if (jobs > chunks) jobs = static_cast<int>(chunks);

    Run run(options, names, seed);
    run.OrderedSheets = pdf || toStandardOutput;
    if (run.OrderedSheets || json) run.Ordered = std::make_unique<InOrder>(static_cast<std::size_t>(jobs) * 4);

    CatchInterrupts();
    Progress progress(err, options.Count, "sheets");
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(jobs));
    for (int i = 0; i < jobs; ++i) workers.emplace_back(Work, std::ref(run));

    long long handedOn = 0;  // sheets given to the PDF, JSON Lines or standard output, in order
    if (run.Ordered) {
        while (handedOn < options.Count && !run.Stopping()) {
            std::optional<Chunk> chunk = run.Ordered->Take(std::chrono::milliseconds(100));
            progress.Tell(handedOn);
            if (!chunk) continue;
            if (json && !json->Write(chunk->Json)) {
                run.Fail("could not write " + jsonName + ": " + json->Error());
                break;
            }
            const long long chunkStart = handedOn;
            for (const std::string& sheet : chunk->Sheets) {
                if (pdf && !pdf->Add(sheet)) {
                    run.Fail("could not write the PDF \"" + options.PdfFile + "\": " + pdf->Error());
                    break;
                }
                if (toStandardOutput) {
                    // Sheets follow each other as their files would hold them, an empty line between.
                    const std::string bytes = (handedOn > 0 ? "\r\n" : "") + SavedBytes(sheet);
                    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
                        run.Fail("could not write to standard output");
                        break;
                    }
                }
                ++handedOn;
                if (pdf) progress.Tell(handedOn);
            }
            handedOn = chunkStart + chunk->Count;
        }
        if (run.Stopping()) run.Ordered->Stop();
    } else {
        while (run.FilesWritten.load() < options.Count && !run.Stopping()) {
            progress.Tell(run.FilesWritten.load());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    for (std::thread& worker : workers) worker.join();
    progress.Clear();

    if (!run.Stopping()) {
        if (pdf)
            if (const std::string reason = pdf->Finish(); !reason.empty())
                run.Fail("could not write the PDF \"" + options.PdfFile + "\": " + reason);
        if (json && !run.Stopping())
            if (const std::string reason = json->Commit(); !reason.empty()) run.Fail("could not write " + jsonName + ": " + reason);
        if (toStandardOutput && std::fflush(out) != 0) run.Fail("could not write to standard output");
    }
    pdf.reset();  // an unfinished PDF or JSON file removes its temporary file here
    json.reset();

    const long long written = run.FilesWritten.load();
    if (run.Failed || Interrupted()) {
        std::string message = run.Failed ? run.Failure : std::string("interrupted");
        if (!options.OutDir.empty())
            message += "; " + Plural(written, "sheet was", "sheets were") + " written whole to \"" + options.OutDir + "\" before that";
        if (!options.PdfFile.empty()) message += "; no PDF was written";
        if (!options.JsonFile.empty() && options.JsonFile != "-") message += "; no JSON file was written";
        tell(message + ", and nothing partial is left");
        return run.Failed ? kExitWriteFailed : kExitInterrupted;
    }
    std::vector<std::string> places;
    if (!options.OutDir.empty()) places.push_back("\"" + options.OutDir + "\"");
    if (!options.PdfFile.empty()) places.push_back("\"" + options.PdfFile + "\"");
    if (!options.JsonFile.empty()) places.push_back(options.JsonFile == "-" ? "standard output" : "\"" + options.JsonFile + "\"");
    std::string summary = Plural(options.Count, "sheet", "sheets") + " written";
    for (std::size_t i = 0; i < places.size(); ++i)
        summary += (i == 0 ? " to " : i + 1 == places.size() ? " and " : ", ") + places[i];
    const long long deaths = run.Deaths.load();
    summary += "; " + Plural(deaths, "character", "characters") + " died in service and " + (deaths == 1 ? "was" : "were") + " not written";
    tell(summary);
    return kExitDone;
}
