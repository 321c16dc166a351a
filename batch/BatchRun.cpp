#include "BatchRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <unistd.h>
#include <vector>

#include "BatchSheet.h"
#include "CardText.h"
#include "CharacterJson.h"
#include "Drawing.h"
#include "FolderPlan.h"
#include "JsonLinesFile.h"
#include "ReplayCode.h"
#include "RunRecord.h"
#include "RunSupport.h"
#include "SheetFolder.h"
#include "RunFiles.h"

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

// A sheet file that took its name.
struct WrittenSheet {
    long long Number = 0;
    long long Size = 0;
    Digest Hash{};
};

// A sheet file written and started on its way to the disk, not yet named.
struct PendingSheet {
    std::unique_ptr<SafeFile> File;
    std::string Name;
    WrittenSheet Sheet;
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
    const SheetFolder* Folder = nullptr;  // for --out
    const FolderPlan* Plan = nullptr;     // what the run may replace there
    std::size_t Group = 1;                // sheet files open at once in each job
    std::unique_ptr<InOrder> Ordered;  // for the PDF, JSON Lines and standard output; none for files alone
    bool OrderedSheets = false;        // the PDF or standard output takes the sheets in order
    bool Cards = false;                // the cards' PDF takes the characters in order

    std::atomic<long long> Next{0};  // the next chunk to play
    std::atomic<long long> FilesWritten{0};
    std::atomic<long long> Deaths{0};
    std::atomic<long long> TooShort{0};  // lived, but served fewer terms than --min-terms
    std::atomic<bool> Failed{false};
    std::mutex FailureMutex;
    std::string Failure;
    std::mutex WrittenMutex;
    std::vector<WrittenSheet> Written;  // each sheet file that took its name, for the record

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
        long long deaths = 0, tooShort = 0;
        // Sheet files are committed a group at a time: each is written and started on its way to
        // the disk; then the file system is synced once for the group, each file's own sync finds
        // its bytes there, and only then does any of them take its name. A sync per file, waited
        // for before the next file is written, made a run on a journalling disk some 25 times
        // slower than none; each file synced and named in turn, still three times.
        std::vector<PendingSheet> pending;
        std::vector<WrittenSheet> written;
        const auto commitPending = [&] {
            if (pending.empty()) return !run.Stopping();
            SafeFile::SyncFileSystem(run.Folder->Descriptor());
            // The files synced before one that fails are whole: they take their names, it does not.
            std::size_t synced = 0;
            while (synced < pending.size() && pending[synced].File->Sync()) ++synced;
            std::size_t named = 0;
            while (named < synced && pending[named].File->Commit().empty()) {
                pending[named].File.reset();
                written.push_back(pending[named].Sheet);
                ++named;
            }
            {
                // Counted only once the record will name them.
                std::lock_guard lock(run.WrittenMutex);
                run.Written.insert(run.Written.end(), written.begin(), written.end());
                run.FilesWritten += static_cast<long long>(written.size());
            }
            written.clear();
            const bool whole = named == pending.size();
            if (!whole) run.Fail("could not write \"" + run.Options.OutDir + "/" + pending[named].Name + "\": " +
                                 pending[named].File->Reason());
            pending.clear();
            return whole && !run.Stopping();
        };
        for (long long number = first + 1; number <= last; ++number) {
            SheetStreams streams(run.Seed, number);
            deaths += PlaySheet(streams.Dice, streams.Choices, run.Options.Policy, NameFor(run.Names, number), record,
                                nullptr, &tooShort);
            std::string sheet = SheetOf(record);
            if (!run.Options.JsonFile.empty() || run.Cards) {
                const std::string code = ReplayCode(*streams.Dice.LastSeed(), record.Log);
                if (!run.Options.JsonFile.empty()) {
                    made.Json += CharacterJson(record, SavedBytes(sheet), code);
                    made.Json += '\n';
                }
                if (run.Cards) made.Cards.push_back(CardOf(record, code));
            }
            if (run.Folder) {
                std::string name = SheetFileName(number, count);
                std::string reason;
                // A name is taken only where it is free, or holds an earlier run's sheet, unchanged,
                // that this run may replace; the writer checks that again just before the rename.
                const auto replaced = run.Plan->Replaced.find(number);
                std::unique_ptr<SafeFile> file =
                    run.Folder->Open(name, reason, replaced == run.Plan->Replaced.end() ? std::nullopt
                                                                                         : std::optional(replaced->second));
                const std::string bytes = SavedBytes(sheet);
                if (file && (!file->Write(bytes) || !file->StartSync())) reason = file->Reason(), file.reset();
                if (!file) {
                    // The sheets before it are complete: they take their names before the run stops.
                    if (commitPending() || !run.Failed.load())
                        run.Fail("could not write \"" + run.Options.OutDir + "/" + name + "\": " + reason);
                    return;
                }
                pending.push_back({std::move(file), std::move(name),
                                   {number, static_cast<long long>(bytes.size()), Sha256(bytes)}});
                if (pending.size() >= run.Group && !commitPending()) return;
            }
            if (run.OrderedSheets) made.Sheets.push_back(std::move(sheet));
        }
        if (!commitPending()) return;
        run.Deaths += deaths;
        run.TooShort += tooShort;
        if (run.Ordered && !run.Ordered->Put(chunk, std::move(made))) return;
    }
}

// The descriptors the process has open now.
long long OpenDescriptors()
{
    DIR* open = ::opendir("/proc/self/fd");
    if (open == nullptr) return 32;
    long long count = 0;
    while (::readdir(open) != nullptr) ++count;
    ::closedir(open);
    return count;
}

// Writes the folder's record through the one writer, in place of `current` (the record there now,
// which is then the new one). Returns "" or the reason it failed.
std::string WriteRecord(const SheetFolder& folder, const RunRecord& record, std::optional<FileIdentity>& current)
{
    std::string reason;
    const std::unique_ptr<SafeFile> file = folder.Open(kRecordName, reason, current);
    if (!file) return reason;
    if (!file->Write(record.Text()) || !file->Commit().empty()) return file->Reason();
    struct stat info {};
    current.reset();
    if (::fstatat(folder.Descriptor(), kRecordName, &info, AT_SYMLINK_NOFOLLOW) == 0) current = FileIdentity{info.st_dev, info.st_ino};
    return {};
}

// The record once the run ends: its own sheets named with what they hold, in place of whatever
// the names held before, the removed ones gone, and runs no sheet is left of forgotten.
RunRecord RecordAfter(RunRecord record, const std::vector<WrittenSheet>& written, const std::vector<std::string>& removed,
                      long long count, bool finished)
{
    std::unordered_set<std::string> gone(removed.begin(), removed.end());
    std::vector<RecordedSheet> own;
    own.reserve(written.size());
    const std::size_t self = record.Runs.size() - 1;
    for (const WrittenSheet& sheet : written) {
        own.push_back({SheetFileName(sheet.Number, count), sheet.Size, sheet.Hash, self});
        gone.insert(own.back().Name);
    }
    std::erase_if(record.Sheets, [&](const RecordedSheet& sheet) { return gone.count(sheet.Name) != 0; });
    std::sort(own.begin(), own.end(), [](const RecordedSheet& a, const RecordedSheet& b) { return a.Name < b.Name; });
    record.Sheets.insert(record.Sheets.end(), own.begin(), own.end());
    record.Runs.back().State = finished ? RunState::Finished : RunState::Stopped;
    std::vector<std::size_t> index(record.Runs.size(), 0);
    std::vector<bool> used(record.Runs.size(), false);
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

}  // namespace

int RunBatch(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err)
{
    const auto tell = [err](const std::string& message) { std::fprintf(err, "zenovaris-batch: %s\n", message.c_str()); };

    // Nothing is made before every file the run names is known to be a file of its own.
    if (const std::string problem =
            SharedFileProblem({{"--names", options.NamesFile}, {"--pdf", options.PdfFile}, {"--cards", options.CardsFile},
                               {"--json", options.JsonFile == "-" ? std::string() : options.JsonFile}},
                              options.OutDir, options.Count);
        !problem.empty()) {
        tell(problem);
        return kExitBadInput;
    }
    const std::uint64_t seed = options.Seed.value_or(ClockSeed());
    // The folder is taken and looked at first, so that what it holds is known before any output is
    // opened (an output's temporary file there is this run's own, not one left by an earlier run).
    std::unique_ptr<SheetFolder> folder;
    FolderPlan plan;
    if (!options.OutDir.empty()) {
        std::string reason;
        bool special = false;
        folder = SheetFolder::Prepare(options.OutDir, reason, special);
        if (!folder) {
            tell("cannot write sheets into the folder \"" + options.OutDir + "\": " + reason);
            return special ? kExitBadInput : kExitWriteFailed;
        }
        if (const std::string held = folder->Lock(); !held.empty()) {
            tell(held);
            return kExitBadInput;
        }
        plan = PlanFolder(*folder, options, names, seed, {options.NamesFile, options.PdfFile, options.JsonFile, options.CardsFile});
        if (!plan.Problem.empty()) {
            tell(plan.Problem);
            folder->RemoveMadeFolders();
            return plan.ExitCode;
        }
    }
    std::unique_ptr<PdfSink> pdf;
    if (!options.PdfFile.empty()) {
        std::string reason;
        pdf = OpenPdfSink(options.PdfFile, reason);
        if (!pdf) {
            tell("cannot write the PDF \"" + options.PdfFile + "\": " + reason);
            if (folder) folder->RemoveMadeFolders();
            return IsSpecialFile(options.PdfFile) ? kExitBadInput : kExitWriteFailed;
        }
    }
    std::unique_ptr<CardSink> cards;
    if (!options.CardsFile.empty()) {
        std::string reason;
        cards = OpenCardSink(options.CardsFile, reason);
        if (!cards) {
            tell("cannot write the cards \"" + options.CardsFile + "\": " + reason);
            if (folder) folder->RemoveMadeFolders();
            return IsSpecialFile(options.CardsFile) ? kExitBadInput : kExitWriteFailed;
        }
    }
    std::unique_ptr<JsonLinesFile> json;
    if (!options.JsonFile.empty()) {
        std::string reason;
        json = JsonLinesFile::Open(options.JsonFile, out, reason);
        if (!json) {
            tell("cannot write the JSON file \"" + options.JsonFile + "\": " + reason);
            if (folder) folder->RemoveMadeFolders();
            return IsSpecialFile(options.JsonFile) ? kExitBadInput : kExitWriteFailed;
        }
    }
    const std::string jsonName = options.JsonFile == "-" ? "to standard output" : "the JSON file \"" + options.JsonFile + "\"";
    std::optional<FileIdentity> recordFile = plan.RecordFile;
    long long temporariesRemoved = 0;
    if (folder) {
        // What an interrupted save of this user left is removed, now that the folder is this run's.
        for (const FoundFile& temporary : plan.Temporaries) temporariesRemoved += RemoveIfUnchanged(folder->Descriptor(), temporary, false);
        // The record names this run before its first sheet takes a name, so that whatever a kill
        // leaves, the next run can tell this run's sheets from files of the user's own.
        std::string reason = WriteRecord(*folder, plan.Record, recordFile);
        if (reason.empty()) reason = folder->Sync();
        if (!reason.empty()) {
            tell("cannot write sheets into the folder \"" + options.OutDir + "\": its record of the runs (\"" + kRecordName +
                 "\") could not be written: " + reason);
            return kExitWriteFailed;
        }
    }
    const bool toStandardOutput =
        options.OutDir.empty() && options.PdfFile.empty() && options.JsonFile.empty() && options.CardsFile.empty();

    // Told once the run can start, and before any sheet, so even a run cut short can be repeated.
    if (!options.Seed) tell("seed " + std::to_string(seed) + " (give --seed " + std::to_string(seed) + " to repeat this run)");

    int jobs = options.Jobs > 0 ? options.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const long long chunks = (options.Count + kChunk - 1) / kChunk;
    if (jobs > chunks) jobs = static_cast<int>(chunks);

    Run run(options, names, seed);
    run.Folder = folder.get();
    run.Plan = &plan;
    // Each job keeps a group of sheet files open, each taking a few of the writer's descriptors:
    // the jobs and their groups are fitted to the descriptors the process may have, with room to
    // spare for the other files of the run.
    if (rlimit files {}; folder && ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        constexpr long long kDescriptorsPerFile = 3;
        const long long spare = static_cast<long long>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - OpenDescriptors() - 64;
        const long long open = std::max(1LL, spare / kDescriptorsPerFile);
        jobs = static_cast<int>(std::min<long long>(jobs, open));
        run.Group = static_cast<std::size_t>(std::clamp<long long>(open / jobs, 1, kChunk));
    }
    run.OrderedSheets = pdf || toStandardOutput;
    run.Cards = cards != nullptr;
    if (run.OrderedSheets || json || cards) run.Ordered = std::make_unique<InOrder>(static_cast<std::size_t>(jobs) * 4);

    CatchInterrupts();
    Progress progress(err, options.Count, "sheets");
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(jobs));
    for (int i = 0; i < jobs; ++i) workers.emplace_back(Work, std::ref(run));

    long long handedOn = 0;  // sheets given to the PDF, JSON Lines or standard output, in order
    bool standardOutputCut = false;  // a write to it failed, perhaps in the middle of a sheet or line
    if (run.Ordered) {
        while (handedOn < options.Count && !run.Stopping()) {
            std::optional<Chunk> chunk = run.Ordered->Take(std::chrono::milliseconds(100));
            progress.Tell(handedOn);
            if (!chunk) continue;
            if (json && !json->Write(chunk->Json)) {
                run.Fail("could not write " + jsonName + ": " + json->Error());
                standardOutputCut = options.JsonFile == "-";
                break;
            }
            const long long chunkStart = handedOn;
            for (const std::string& sheet : chunk->Sheets) {
                // A long sheet takes a while to draw: an interrupt is taken between sheets, so
                // the run ends with its own message rather than the watchdog's.
                if (Interrupted()) break;
                if (pdf && !pdf->Add(sheet)) {
                    run.Fail("could not write the PDF \"" + options.PdfFile + "\": " + pdf->Error());
                    break;
                }
                if (toStandardOutput) {
                    // Sheets follow each other as their files would hold them, an empty line between.
                    const std::string bytes = (handedOn > 0 ? "\r\n" : "") + SavedBytes(sheet);
                    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
                        run.Fail("could not write to standard output: " + FileErrorReason(errno, "."));
                        standardOutputCut = true;
                        break;
                    }
                }
                ++handedOn;
                if (pdf) progress.Tell(handedOn);
            }
            bool cardsWhole = true;
            for (const Card& card : chunk->Cards) {
                if (Interrupted() || run.Stopping()) {
                    cardsWhole = false;
                    break;
                }
                if (!cards->Add(card)) {
                    run.Fail("could not write the cards \"" + options.CardsFile + "\": " + cards->Error());
                    cardsWhole = false;
                    break;
                }
            }
            // A chunk of JSON or cards alone carries no sheets, but counts them all.
            if (cardsWhole && handedOn == chunkStart + static_cast<long long>(chunk->Sheets.size()))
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

    bool pdfWritten = false, cardsWritten = false;
    if (!run.Stopping()) {
        if (pdf) {
            const std::string reason = pdf->Finish();
            if (reason.empty()) pdfWritten = true;
            else run.Fail("could not write the PDF \"" + options.PdfFile + "\": " + reason);
        }
        if (cards && !run.Stopping()) {
            const std::string reason = cards->Finish();
            if (reason.empty()) cardsWritten = true;
            else run.Fail("could not write the cards \"" + options.CardsFile + "\": " + reason);
        }
        if (toStandardOutput && std::fflush(out) != 0) {
            run.Fail("could not write to standard output: " + FileErrorReason(errno, "."));
            standardOutputCut = true;
        }
    }
    bool jsonWritten = false;
    if (json && !run.Stopping()) {
        if (const std::string reason = json->Commit(); reason.empty()) {
            jsonWritten = true;
        } else {
            run.Fail("could not write " + jsonName + ": " + reason);
            standardOutputCut = options.JsonFile == "-";
        }
    }
    pdf.reset();  // an unfinished PDF, cards or JSON file removes its temporary file here
    cards.reset();
    json.reset();

    const long long written = run.FilesWritten.load();
    // An interrupt that came while the last file took its name stopped nothing: the run is whole.
    const bool whole = !run.Failed && written == (folder ? options.Count : 0) && (pdfWritten || options.PdfFile.empty()) &&
                       (cardsWritten || options.CardsFile.empty()) &&
                       (jsonWritten || options.JsonFile.empty()) && (!toStandardOutput || handedOn == options.Count);
    // The sheets of earlier runs that this one did not write over go once it is complete, each
    // only if it is still the file the record names, with the same bytes.
    std::vector<std::string> removed;
    if (whole && options.Replace)
        for (const FoundFile& leftover : plan.Leftovers)
            if (RemoveIfUnchanged(folder->Descriptor(), leftover, true)) removed.push_back(leftover.Name);
    std::string folderProblem, recordProblem;
    if (folder) {
        if (written == 0 && folder->MadeItself()) {
            // Nothing to keep a record of, in a folder this run made.
            ::unlinkat(folder->Descriptor(), kRecordName, 0);
            folder->RemoveMadeFolders();
        } else {
            recordProblem = WriteRecord(*folder, RecordAfter(std::move(plan.Record), run.Written, removed, options.Count, whole),
                                        recordFile);
            folderProblem = folder->Sync();
        }
    }
    if (!whole) {
        std::string message = run.Failed ? run.Failure : std::string("interrupted");
        if (folder)
            message += "; " + Plural(written, "sheet was", "sheets were") + " written whole to \"" + options.OutDir + "\" before that";
        if (!recordProblem.empty())
            message += " (the folder's record of its runs could not be updated: " + recordProblem + ")";
        if (!options.PdfFile.empty()) message += pdfWritten ? "; the PDF was written whole" : "; no PDF was written";
        if (!options.CardsFile.empty()) message += cardsWritten ? "; the cards were written whole" : "; no cards were written";
        if (!options.JsonFile.empty() && options.JsonFile != "-") message += "; no JSON file was written";
        if (standardOutputCut)
            message += options.JsonFile == "-" ? ", and standard output may end in the middle of a line"
                                               : ", and standard output may end in the middle of a sheet";
        else
            message += ", and nothing partial is left";
        tell(message);
        return run.Failed ? kExitWriteFailed : kExitInterrupted;
    }
    if (!recordProblem.empty()) {
        tell("could not write the folder's record of its runs (\"" + options.OutDir + "/" + kRecordName + "\"): " + recordProblem +
             "; all " + Plural(options.Count, "sheet was", "sheets were") + " written whole to \"" + options.OutDir + "\"");
        return kExitWriteFailed;
    }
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
    if (temporariesRemoved > 0)
        summary += "; " + Plural(temporariesRemoved, "temporary file", "temporary files") + " that an interrupted save left " +
                   (temporariesRemoved == 1 ? "was" : "were") + " removed";
    if (!folderProblem.empty())
        summary += "; the folder could not be synced (" + folderProblem + "), so a power loss now could still lose sheets";
    tell(summary);
    return kExitDone;
}
