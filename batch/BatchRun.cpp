#include "BatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BatchSheet.h"
#include "CardText.h"
#include "CharacterJson.h"
#include "Drawing.h"
#include "FolderRun.h"
#include "JsonLinesFile.h"
#include "ReplayCode.h"
#include "RunSupport.h"
#include "RunFiles.h"

namespace zenovaris {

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
    std::vector<Card> Cards;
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

// The files a run writes besides its folder, opened before the first sheet is played, and how
// far they got.
struct Outputs {
    std::unique_ptr<PdfSink> Pdf;
    std::unique_ptr<CardSink> Cards;
    std::unique_ptr<JsonLinesFile> Json;
    bool ToStandardOutput = false;  // the sheets go to standard output, as nothing else is asked for
    long long HandedOn = 0;         // sheets given to the PDF, JSON Lines or standard output, in order
    bool StandardOutputCut = false;  // a write to it failed, perhaps in the middle of a sheet or line
    bool PdfWritten = false;
    bool CardsWritten = false;
    bool JsonWritten = false;
};

// The state every job of one run shares.
struct Run {
    Run(const BatchOptions& options, const NameList& names, std::uint64_t seed, FolderRun* folder)
        : Options(options), Names(names), Seed(seed), Folder(folder)
    {
    }

    const BatchOptions& Options;
    const NameList& Names;
    std::uint64_t Seed;
    FolderRun* Folder;                 // for --out
    std::size_t Group = 1;             // sheet files open at once in each job
    std::unique_ptr<InOrder> Ordered;  // for the PDF, JSON Lines and standard output; none for files alone
    bool OrderedSheets = false;        // the PDF or standard output takes the sheets in order
    bool Cards = false;                // the cards' PDF takes the characters in order

    std::atomic<long long> Next{0};  // the next chunk to play
    std::atomic<long long> Deaths{0};
    std::atomic<long long> TooShort{0};  // lived, but served fewer terms than --min-terms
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

std::string JsonName(const BatchOptions& options)
{
    return options.JsonFile == "-" ? "to standard output" : "the JSON file \"" + options.JsonFile + "\"";
}

// Plays sheets `first` + 1 to `last` into `made`, and writes their files into the folder. Returns
// false when the job is to stop.
bool PlayChunk(Run& run, long long first, long long last, CharacterRecord& record, Chunk& made)
{
    made.Count = last - first;
    if (run.OrderedSheets) made.Sheets.reserve(static_cast<std::size_t>(last - first));
    long long deaths = 0, tooShort = 0;
    std::optional<FolderRun::Pending> pending;
    if (run.Folder) pending.emplace(*run.Folder, run.Group);
    // Names the sheet files written so far. Returns false when the job is to stop.
    const auto commit = [&] {
        if (pending)
            if (std::string failure = pending->Commit(); !failure.empty()) run.Fail(std::move(failure));
        return !run.Stopping();
    };
    for (long long number = first + 1; number <= last; ++number) {
        SheetStreams streams(run.Seed, number);
        deaths += PlaySheet(streams.Dice, streams.Choices, run.Options.Policy, NameFor(run.Names, number), record, nullptr,
                            &tooShort);
        std::string sheet = SheetOf(record);
        if (!run.Options.JsonFile.empty() || run.Cards) {
            const std::string code = ReplayCode(*streams.Dice.LastSeed(), record.Log);
            if (!run.Options.JsonFile.empty()) {
                made.Json += CharacterJson(record, SavedBytes(sheet), code);
                made.Json += '\n';
            }
            if (run.Cards) made.Cards.push_back(CardOf(record, code));
        }
        if (pending) {
            if (std::string failure = pending->Add(number, SavedBytes(sheet)); !failure.empty()) {
                // The sheets before it are complete: they take their names before the run stops.
                if (commit() || !run.Failed.load()) run.Fail(std::move(failure));
                return false;
            }
            if (pending->Full() && !commit()) return false;
        }
        if (run.OrderedSheets) made.Sheets.push_back(std::move(sheet));
    }
    if (!commit()) return false;
    run.Deaths += deaths;
    run.TooShort += tooShort;
    return true;
}

// One job: claims chunk after chunk, plays it and hands it on, until none is left or the run stops.
void Work(Run& run)
{
    CharacterRecord record;
    for (;;) {
        if (run.Stopping()) return;
        const long long chunk = run.Next.fetch_add(1);
        const long long first = chunk * kChunk;
        if (first >= run.Options.Count) return;
        Chunk made;
        if (!PlayChunk(run, first, std::min(first + kChunk, run.Options.Count), record, made)) return;
        if (run.Ordered && !run.Ordered->Put(chunk, std::move(made))) return;
    }
}

// Opens the files the run writes besides its folder, each under a temporary name until it is
// complete. Returns kExitDone, or the exit status once it has told why one cannot be written.
int OpenOutputs(const BatchOptions& options, std::FILE* out, std::FILE* err, Outputs& outputs)
{
    if (std::string reason; !options.PdfFile.empty() && !(outputs.Pdf = OpenPdfSink(options.PdfFile, reason)))
        return CannotWrite(err, "the PDF \"" + options.PdfFile + "\"", options.PdfFile, reason);
    if (std::string reason; !options.CardsFile.empty() && !(outputs.Cards = OpenCardSink(options.CardsFile, reason)))
        return CannotWrite(err, "the cards \"" + options.CardsFile + "\"", options.CardsFile, reason);
    if (std::string reason; !options.JsonFile.empty() && !(outputs.Json = JsonLinesFile::Open(options.JsonFile, out, reason)))
        return CannotWrite(err, "the JSON file \"" + options.JsonFile + "\"", options.JsonFile, reason);
    outputs.ToStandardOutput =
        options.OutDir.empty() && options.PdfFile.empty() && options.JsonFile.empty() && options.CardsFile.empty();
    return kExitDone;
}

// Hands a chunk's sheets on to the PDF or standard output, up to the first that fails.
void HandOnSheets(Run& run, Outputs& outputs, const std::vector<std::string>& sheets, Progress& progress, std::FILE* out)
{
    for (const std::string& sheet : sheets) {
        // A long sheet takes a while to draw: an interrupt is taken between sheets, so the run ends
        // with its own message rather than the watchdog's.
        if (Interrupted()) return;
        if (outputs.Pdf && !outputs.Pdf->Add(sheet)) {
            run.Fail("could not write the PDF \"" + run.Options.PdfFile + "\": " + outputs.Pdf->Error());
            return;
        }
        if (outputs.ToStandardOutput) {
            // Sheets follow each other as their files would hold them, an empty line between.
            std::string bytes = outputs.HandedOn > 0 ? "\r\n" : "";
            bytes += SavedBytes(sheet);
            if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
                run.Fail("could not write to standard output: " + FileErrorReason(errno, "."));
                outputs.StandardOutputCut = true;
                return;
            }
        }
        ++outputs.HandedOn;
        if (outputs.Pdf) progress.Tell(outputs.HandedOn);
    }
}

// Hands a chunk's characters on to the cards. Returns whether every one of them was.
bool HandOnCards(Run& run, Outputs& outputs, const std::vector<Card>& cards)
{
    for (const Card& card : cards) {
        if (Interrupted() || run.Stopping()) return false;
        if (!outputs.Cards->Add(card)) {
            run.Fail("could not write the cards \"" + run.Options.CardsFile + "\": " + outputs.Cards->Error());
            return false;
        }
    }
    return true;
}

// Hands the chunks on in order to JSON Lines, the PDF, standard output and the cards, telling
// progress, until every sheet is handed on or the run stops.
void HandOn(Run& run, Outputs& outputs, Progress& progress, std::FILE* out)
{
    const BatchOptions& options = run.Options;
    while (outputs.HandedOn < options.Count && !run.Stopping()) {
        std::optional<Chunk> chunk = run.Ordered->Take(std::chrono::milliseconds(100));
        progress.Tell(outputs.HandedOn);
        if (!chunk) continue;
        if (outputs.Json && !outputs.Json->Write(chunk->Json)) {
            run.Fail("could not write " + JsonName(options) + ": " + outputs.Json->Error());
            outputs.StandardOutputCut = options.JsonFile == "-";
            break;
        }
        const long long chunkStart = outputs.HandedOn;
        HandOnSheets(run, outputs, chunk->Sheets, progress, out);
        const bool cardsWhole = HandOnCards(run, outputs, chunk->Cards);
        // A chunk of JSON or cards alone carries no sheets, but counts them all.
        if (cardsWhole && outputs.HandedOn == chunkStart + static_cast<long long>(chunk->Sheets.size()))
            outputs.HandedOn = chunkStart + chunk->Count;
    }
    if (run.Stopping()) run.Ordered->Stop();
}

// Plays the run on its jobs and hands on what they make, telling progress, until it is done or
// stops.
void Play(Run& run, Outputs& outputs, int jobs, std::FILE* out, std::FILE* err)
{
    CatchInterrupts();
    Progress progress(err, run.Options.Count, "sheets");
    Jobs working(jobs, [&run] { Work(run); });
    if (run.Ordered)
        HandOn(run, outputs, progress, out);
    else
        progress.Follow([&run] { return run.Folder->Written(); }, [&run] { return run.Stopping(); });
    working.Join();
    progress.Clear();
}

// Finishes the outputs of a run that did not stop, each taking its name once complete; any left
// unfinished removes its temporary file.
void FinishOutputs(Run& run, Outputs& outputs, std::FILE* out)
{
    const BatchOptions& options = run.Options;
    if (!run.Stopping()) {
        if (outputs.Pdf) {
            const std::string reason = outputs.Pdf->Finish();
            if (reason.empty()) outputs.PdfWritten = true;
            else run.Fail("could not write the PDF \"" + options.PdfFile + "\": " + reason);
        }
        if (outputs.Cards && !run.Stopping()) {
            const std::string reason = outputs.Cards->Finish();
            if (reason.empty()) outputs.CardsWritten = true;
            else run.Fail("could not write the cards \"" + options.CardsFile + "\": " + reason);
        }
        if (outputs.ToStandardOutput && std::fflush(out) != 0) {
            run.Fail("could not write to standard output: " + FileErrorReason(errno, "."));
            outputs.StandardOutputCut = true;
        }
    }
    if (outputs.Json && !run.Stopping()) {
        if (const std::string reason = outputs.Json->Commit(); reason.empty()) {
            outputs.JsonWritten = true;
        } else {
            run.Fail("could not write " + JsonName(options) + ": " + reason);
            outputs.StandardOutputCut = options.JsonFile == "-";
        }
    }
    outputs.Pdf.reset();
    outputs.Cards.reset();
    outputs.Json.reset();
}

// Whether the run wrote everything it was to write. An interrupt that came while the last file
// took its name stopped nothing: the run is whole.
bool Whole(const Run& run, const Outputs& outputs)
{
    const BatchOptions& options = run.Options;
    return !run.Failed && (!run.Folder || run.Folder->Written() == options.Count) &&
           (outputs.PdfWritten || options.PdfFile.empty()) && (outputs.CardsWritten || options.CardsFile.empty()) &&
           (outputs.JsonWritten || options.JsonFile.empty()) &&
           (!outputs.ToStandardOutput || outputs.HandedOn == options.Count);
}

// What a run that failed or was interrupted tells: why, and what it left whole.
std::string FailureMessage(const Run& run, const Outputs& outputs, const FolderRun::Ending& folderEnding)
{
    const BatchOptions& options = run.Options;
    std::string message = run.Failed ? run.Failure : std::string("interrupted");
    if (run.Folder)
        message += "; " + Plural(run.Folder->Written(), "sheet was", "sheets were") + " written whole to \"" + options.OutDir +
                   "\" before that";
    if (!folderEnding.RecordProblem.empty())
        message += " (the folder's record of its runs could not be updated: " + folderEnding.RecordProblem + ")";
    if (!options.PdfFile.empty()) message += outputs.PdfWritten ? "; the PDF was written whole" : "; no PDF was written";
    if (!options.CardsFile.empty()) message += outputs.CardsWritten ? "; the cards were written whole" : "; no cards were written";
    if (!options.JsonFile.empty() && options.JsonFile != "-") message += "; no JSON file was written";
    if (outputs.StandardOutputCut)
        message += options.JsonFile == "-" ? ", and standard output may end in the middle of a line"
                                           : ", and standard output may end in the middle of a sheet";
    else
        message += ", and nothing partial is left";
    return message;
}

// What a whole run tells of its folder: the earlier sheets it removed and kept, the temporary
// files it removed, and a folder it could not sync.
std::string FolderSummary(const FolderRun& folder, const FolderRun::Ending& ending, const BatchOptions& options)
{
    std::string summary;
    const FolderPlan& plan = folder.Plan();
    const std::vector<std::string>& removed = ending.Removed;
    if (!removed.empty())
        summary += "; " + Plural(static_cast<long long>(removed.size()), "sheet", "sheets") + " of an earlier run " +
                   (removed.size() == 1 ? "was" : "were") + " removed";
    if (const long long kept = static_cast<long long>(plan.Leftovers.size() - removed.size()) + plan.KeptReadOnly;
        options.Replace && kept > 0)
        summary += "; " + (kept == 1 ? std::string("a sheet of an earlier run was") : Plural(kept, "", "sheets of an earlier run were")) +
                   " kept (read-only, or changed meanwhile)";
    if (options.Replace && plan.Kept > 0)
        summary += "; " + (plan.Kept == 1 ? std::string("a file named as a sheet that no run recorded here, or changed since, was")
                                          : Plural(plan.Kept, "", "files named as sheets that no run recorded here, or changed since, were")) +
                   " kept";
    if (const long long temporaries = folder.TemporariesRemoved(); temporaries > 0)
        summary += "; " + Plural(temporaries, "temporary file", "temporary files") + " that an interrupted save left " +
                   (temporaries == 1 ? "was" : "were") + " removed";
    if (!ending.FolderProblem.empty())
        summary += "; the folder could not be synced (" + ending.FolderProblem + "), so a power loss now could still lose sheets";
    return summary;
}

// What a whole run tells: where its sheets went, the characters left out, and what it did in its
// folder.
std::string Summary(const Run& run, const FolderRun::Ending& folderEnding)
{
    const BatchOptions& options = run.Options;
    std::vector<std::string> places;
    if (!options.OutDir.empty()) places.push_back("\"" + options.OutDir + "\"");
    if (!options.PdfFile.empty()) places.push_back("\"" + options.PdfFile + "\"");
    if (!options.CardsFile.empty()) places.push_back("\"" + options.CardsFile + "\"");
    if (!options.JsonFile.empty()) places.push_back(options.JsonFile == "-" ? "standard output" : "\"" + options.JsonFile + "\"");
    std::string summary = Plural(options.Count, "sheet", "sheets") + " written";
    for (std::size_t i = 0; i < places.size(); ++i)
        summary += (i == 0 ? " to " : i + 1 == places.size() ? " and " : ", ") + places[i];
    const long long deaths = run.Deaths.load();
    summary += "; " + Plural(deaths, "character", "characters") + " died in service and " + (deaths == 1 ? "was" : "were") + " not written";
    if (const long long tooShort = run.TooShort.load(); options.Policy.MinTerms > 1)
        summary += "; " + Plural(tooShort, "character", "characters") + " served fewer than " +
                   Plural(options.Policy.MinTerms, "term", "terms") + " and " + (tooShort == 1 ? "was" : "were") + " not written";
    if (run.Folder) summary += FolderSummary(*run.Folder, folderEnding, options);
    return summary;
}

}  // namespace

int RunBatch(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err)
{
    // Nothing is made before every file the run names is known to be a file of its own.
    if (const std::string problem =
            SharedFileProblem({{"--names", options.NamesFile}, {"--pdf", options.PdfFile}, {"--cards", options.CardsFile},
                               {"--json", options.JsonFile == "-" ? std::string() : options.JsonFile}},
                              options.OutDir, options.Count);
        !problem.empty()) {
        Tell(err, problem);
        return kExitBadInput;
    }
    const std::uint64_t seed = SeedOf(options);
    // The folder is taken and looked at first, so that what it holds is known before any output is
    // opened (an output's temporary file there is this run's own, not one left by an earlier run).
    std::unique_ptr<FolderRun> folder;
    if (!options.OutDir.empty()) {
        std::string problem;
        int exitCode = kExitDone;
        folder = FolderRun::Take(options, names, seed, problem, exitCode);
        if (!folder) {
            Tell(err, problem);
            return exitCode;
        }
    }
    Outputs outputs;
    if (const int exitCode = OpenOutputs(options, out, err, outputs); exitCode != kExitDone) {
        if (folder) folder->GiveUp();
        return exitCode;
    }
    if (folder)
        if (const std::string problem = folder->Start(); !problem.empty()) {
            Tell(err, problem);
            return kExitWriteFailed;
        }
    // Told once the run can start, and before any sheet, so even a run cut short can be repeated.
    TellSeed(err, options, seed);

    Run run(options, names, seed, folder.get());
    int jobs = JobsFor(options, (options.Count + kChunk - 1) / kChunk);
    if (folder) run.Group = FolderRun::FitJobs(jobs, kChunk);
    run.OrderedSheets = outputs.Pdf || outputs.ToStandardOutput;
    run.Cards = outputs.Cards != nullptr;
    if (run.OrderedSheets || outputs.Json || outputs.Cards) run.Ordered = std::make_unique<InOrder>(static_cast<std::size_t>(jobs) * 4);
    Play(run, outputs, jobs, out, err);
    FinishOutputs(run, outputs, out);

    const bool whole = Whole(run, outputs);
    const FolderRun::Ending folderEnding = folder ? folder->Finish(whole) : FolderRun::Ending{};
    if (!whole) {
        Tell(err, FailureMessage(run, outputs, folderEnding));
        return run.Failed ? kExitWriteFailed : kExitInterrupted;
    }
    if (!folderEnding.RecordProblem.empty()) {
        Tell(err, "could not write the folder's record of its runs (\"" + options.OutDir + "/" + kRecordName + "\"): " +
                      folderEnding.RecordProblem + "; all " + Plural(options.Count, "sheet was", "sheets were") +
                      " written whole to \"" + options.OutDir + "\"");
        return kExitWriteFailed;
    }
    Tell(err, Summary(run, folderEnding));
    return kExitDone;
}

}  // namespace zenovaris
