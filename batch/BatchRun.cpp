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
    const SheetFolder* Folder = nullptr;  // for --out
    std::size_t Group = 1;                // sheet files open at once in each job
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
        // Sheet files are committed a group at a time: each is written and started on its way to
        // the disk; then the file system is synced once for the group, each file's own sync finds
        // its bytes there, and only then does any of them take its name. A sync per file, waited
        // for before the next file is written, made a run on a journalling disk some 25 times
        // slower than none; each file synced and named in turn, still three times.
        std::vector<std::pair<std::unique_ptr<SafeFile>, std::string>> pending;
        const auto commitPending = [&] {
            if (pending.empty()) return !run.Stopping();
            SafeFile::SyncFileSystem(run.Folder->Descriptor());
            // The files synced before one that fails are whole: they take their names, it does not.
            std::size_t synced = 0;
            while (synced < pending.size() && pending[synced].first->Sync()) ++synced;
            std::size_t named = 0;
            while (named < synced && pending[named].first->Commit().empty()) {
                pending[named].first.reset();
                ++run.FilesWritten;
                ++named;
            }
            const bool whole = named == pending.size();
            if (!whole) run.Fail("could not write \"" + run.Options.OutDir + "/" + pending[named].second + "\": " +
                                 pending[named].first->Reason());
            pending.clear();
            return whole && !run.Stopping();
        };
        for (long long number = first + 1; number <= last; ++number) {
            SheetStreams streams(run.Seed, number);
            deaths += PlaySheet(streams.Dice, streams.Choices, run.Options.Policy, NameFor(run.Names, number), record);
            std::string sheet = SheetOf(record);
            if (!run.Options.JsonFile.empty()) {
                made.Json += CharacterJson(record, SavedBytes(sheet));
                made.Json += '\n';
            }
            if (run.Folder) {
                std::string name = SheetFileName(number, count);
                std::string reason;
                std::unique_ptr<SafeFile> file = run.Folder->Open(name, reason);
                if (file && (!file->Write(SavedBytes(sheet)) || !file->StartSync())) reason = file->Reason(), file.reset();
                if (!file) {
                    // The sheets before it are complete: they take their names before the run stops.
                    if (commitPending() || !run.Failed.load())
                        run.Fail("could not write \"" + run.Options.OutDir + "/" + name + "\": " + reason);
                    return;
                }
                pending.emplace_back(std::move(file), std::move(name));
                if (pending.size() >= run.Group && !commitPending()) return;
            }
            if (run.OrderedSheets) made.Sheets.push_back(std::move(sheet));
        }
        if (!commitPending()) return;
        run.Deaths += deaths;
        if (run.Ordered && !run.Ordered->Put(chunk, std::move(made))) return;
    }
}

// What an earlier run left in the sheet folder.
struct EarlierSheets {
    std::string Problem;  // why the run may not go on; "" when it may
    int ExitCode = 0;
    std::vector<std::string> Leftover;  // sheets of another run this one will not write over
};

// Looks at the sheets the folder already holds before any is written. A sheet this run would write
// with the same bytes is its own; any other is another run's, and is replaced only with --replace.
// A read-only sheet is never replaced, and no sheet may be another file the run names.
EarlierSheets LookAtEarlierSheets(const SheetFolder& folder, const BatchOptions& options, const NameList& names,
                                  std::uint64_t seed)
{
    EarlierSheets found;
    const int listing = ::openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) ::close(listing);
        return found;  // a folder that may not be listed holds nothing it could show
    }
    struct stat here {};
    ::fstat(folder.Descriptor(), &here);
    std::vector<SaveTarget> others;
    for (const std::string& path : {options.NamesFile, options.PdfFile})
        if (!path.empty()) others.push_back(ResolveSaveTarget(path));
    std::vector<std::string> otherRun, readOnly;
    std::vector<std::pair<std::string, long long>> candidates;  // this run's names, to be compared
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (!name.starts_with("character-") || !name.ends_with(".txt")) continue;
        const long long number = SheetNumber(name, options.Count);
        if (number == 0) {
            // Numbered for another count: this run writes no file of that name.
            const std::string_view digits = std::string_view(name).substr(10, name.size() - 14);
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
                otherRun.push_back(name);
                found.Leftover.push_back(name);
            }
            continue;
        }
        // Only a link needs following; any other entry is what it is, in this folder.
        SaveTarget target;
        struct stat info {};
        if (::fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) {
            target = ResolveSaveTarget(folder.RealPath() + "/" + name);
        } else {
            target.Folder = folder.RealPath();
            target.Name = name;
            target.FolderDevice = here.st_dev;
            target.FolderInode = here.st_ino;
            target.Exists = true;
            target.Device = info.st_dev;
            target.Inode = info.st_ino;
            target.Mode = info.st_mode;
        }
        for (const SaveTarget& other : others)
            if (target.SameFileAs(other)) {
                found.Problem = "the sheet file " + ("\"" + options.OutDir + "/" + name + "\"") +
                                " leads to a file the run reads or writes besides; each needs a file of its own";
                found.ExitCode = kExitBadInput;
                ::closedir(entries);
                return found;
            }
        if (!target.Exists) {  // a link to nothing: no sheet of this run
            otherRun.push_back(name);
            continue;
        }
        if (::faccessat(folder.Descriptor(), name.c_str(), W_OK, 0) != 0 || (target.Mode & 0222) == 0) {
            readOnly.push_back(name);
            continue;
        }
        candidates.emplace_back(name, number);
    }
    // Each is played again and compared, on every core: a folder of a large run holds many.
    std::vector<char> differs(candidates.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto compare = [&] {
        CharacterRecord record;
        for (std::size_t i; (i = next.fetch_add(1)) < candidates.size();) {
            const auto& [name, number] = candidates[i];
            SheetStreams streams(seed, number);
            PlaySheet(streams.Dice, streams.Choices, options.Policy, NameFor(names, number), record);
            const std::string expected = SavedBytes(SheetOf(record));
            std::string held;
            if (const int fd = ::openat(folder.Descriptor(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                char chunk[8192];
                for (ssize_t got; held.size() <= expected.size() && (got = ::read(fd, chunk, sizeof chunk)) > 0;)
                    held.append(chunk, static_cast<std::size_t>(got));
                ::close(fd);
            }
            differs[i] = held != expected;
        }
    };
    const std::size_t cores = options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> comparing;
    for (std::size_t i = 1; i < std::min(cores, candidates.size() / 256 + 1); ++i) comparing.emplace_back(compare);
    compare();
    for (std::thread& thread : comparing) thread.join();
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (differs[i]) otherRun.push_back(candidates[i].first);
    ::closedir(entries);
    const auto some = [](std::vector<std::string>& list) {
        std::sort(list.begin(), list.end());
        std::string text = "\"" + list.front() + "\"";
        if (list.size() > 1) text += (list.size() > 2 ? " ... \"" : " and \"") + list.back() + "\"";
        return text;
    };
    if (!readOnly.empty()) {
        found.Problem = "cannot write sheets into the folder \"" + options.OutDir + "\": it holds " +
                        Plural(static_cast<long long>(readOnly.size()), "read-only sheet", "read-only sheets") + " (" +
                        some(readOnly) + "), which " + (readOnly.size() == 1 ? "is" : "are") + " not replaced";
        found.ExitCode = kExitWriteFailed;
    } else if (!otherRun.empty() && !options.Replace) {
        found.Problem = "the folder \"" + options.OutDir + "\" already holds " +
                        Plural(static_cast<long long>(otherRun.size()), "sheet", "sheets") + " of another run (" +
                        some(otherRun) + "); give --replace to replace them, or another folder";
        found.ExitCode = kExitBadInput;
    }
    return found;
}

}  // namespace

int RunBatch(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err)
{
    const auto tell = [err](const std::string& message) { std::fprintf(err, "zenovaris-batch: %s\n", message.c_str()); };

    // Nothing is made before every file the run names is known to be a file of its own.
    if (const std::string problem =
            SharedFileProblem({{"--names", options.NamesFile}, {"--pdf", options.PdfFile},
                               {"--json", options.JsonFile == "-" ? std::string() : options.JsonFile}},
                              options.OutDir, options.Count);
        !problem.empty()) {
        tell(problem);
        return kExitBadInput;
    }
    std::unique_ptr<PdfSink> pdf;
    if (!options.PdfFile.empty()) {
        std::string reason;
        pdf = OpenPdfSink(options.PdfFile, reason);
        if (!pdf) {
            tell("cannot write the PDF \"" + options.PdfFile + "\": " + reason);
            return IsSpecialFile(options.PdfFile) ? kExitBadInput : kExitWriteFailed;
        }
    }
    std::unique_ptr<JsonLinesFile> json;
    if (!options.JsonFile.empty()) {
        std::string reason;
        json = JsonLinesFile::Open(options.JsonFile, out, reason);
        if (!json) {
            tell("cannot write the JSON file \"" + options.JsonFile + "\": " + reason);
            return IsSpecialFile(options.JsonFile) ? kExitBadInput : kExitWriteFailed;
        }
    }
    const std::string jsonName = options.JsonFile == "-" ? "to standard output" : "the JSON file \"" + options.JsonFile + "\"";
    const std::uint64_t seed = options.Seed.value_or(ClockSeed());
    std::unique_ptr<SheetFolder> folder;
    EarlierSheets earlier;
    if (!options.OutDir.empty()) {
        std::string reason;
        folder = SheetFolder::Prepare(options.OutDir, reason);
        if (!folder) {
            tell("cannot write sheets into the folder \"" + options.OutDir + "\": " + reason);
            return kExitWriteFailed;
        }
        earlier = LookAtEarlierSheets(*folder, options, names, seed);
        if (!earlier.Problem.empty()) {
            tell(earlier.Problem);
            return earlier.ExitCode;
        }
    }
    const bool toStandardOutput = options.OutDir.empty() && options.PdfFile.empty() && options.JsonFile.empty();

    // Told once the run can start, and before any sheet, so even a run cut short can be repeated.
    if (!options.Seed) tell("seed " + std::to_string(seed) + " (give --seed " + std::to_string(seed) + " to repeat this run)");

    int jobs = options.Jobs > 0 ? options.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const long long chunks = (options.Count + kChunk - 1) / kChunk;
    if (jobs > chunks) jobs = static_cast<int>(chunks);

    Run run(options, names, seed);
    run.Folder = folder.get();
    // Each job keeps a group of files open; the group shrinks where descriptors are few.
    if (rlimit files {}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        const long long spare = static_cast<long long>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 64;
        run.Group = static_cast<std::size_t>(std::clamp<long long>(spare / 2 / jobs, 1, kChunk));
    }
    run.OrderedSheets = pdf || toStandardOutput;
    if (run.OrderedSheets || json) run.Ordered = std::make_unique<InOrder>(static_cast<std::size_t>(jobs) * 4);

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

    bool pdfWritten = false;
    if (!run.Stopping()) {
        if (pdf) {
            const std::string reason = pdf->Finish();
            if (reason.empty()) pdfWritten = true;
            else run.Fail("could not write the PDF \"" + options.PdfFile + "\": " + reason);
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
    pdf.reset();  // an unfinished PDF or JSON file removes its temporary file here
    json.reset();

    const long long written = run.FilesWritten.load();
    std::string folderProblem;
    if (folder) {
        folderProblem = folder->Sync();
        if (written == 0) folder->RemoveMadeFolders();
    }
    // An interrupt that came while the last file took its name stopped nothing: the run is whole.
    const bool whole = !run.Failed && written == (folder ? options.Count : 0) && (pdfWritten || options.PdfFile.empty()) &&
                       (jsonWritten || options.JsonFile.empty()) && (!toStandardOutput || handedOn == options.Count);
    if (!whole) {
        std::string message = run.Failed ? run.Failure : std::string("interrupted");
        if (folder)
            message += "; " + Plural(written, "sheet was", "sheets were") + " written whole to \"" + options.OutDir + "\" before that";
        if (!options.PdfFile.empty()) message += pdfWritten ? "; the PDF was written whole" : "; no PDF was written";
        if (!options.JsonFile.empty() && options.JsonFile != "-") message += "; no JSON file was written";
        if (standardOutputCut)
            message += options.JsonFile == "-" ? ", and standard output may end in the middle of a line"
                                               : ", and standard output may end in the middle of a sheet";
        else
            message += ", and nothing partial is left";
        tell(message);
        return run.Failed ? kExitWriteFailed : kExitInterrupted;
    }
    std::size_t removed = 0;
    for (const std::string& name : earlier.Leftover)
        if (::unlinkat(folder->Descriptor(), name.c_str(), 0) == 0) ++removed;
    if (removed > 0 && folderProblem.empty()) folderProblem = folder->Sync();
    std::vector<std::string> places;
    if (!options.OutDir.empty()) places.push_back("\"" + options.OutDir + "\"");
    if (!options.PdfFile.empty()) places.push_back("\"" + options.PdfFile + "\"");
    if (!options.JsonFile.empty()) places.push_back(options.JsonFile == "-" ? "standard output" : "\"" + options.JsonFile + "\"");
    std::string summary = Plural(options.Count, "sheet", "sheets") + " written";
    for (std::size_t i = 0; i < places.size(); ++i)
        summary += (i == 0 ? " to " : i + 1 == places.size() ? " and " : ", ") + places[i];
    const long long deaths = run.Deaths.load();
    summary += "; " + Plural(deaths, "character", "characters") + " died in service and " + (deaths == 1 ? "was" : "were") + " not written";
    if (removed > 0)
        summary += "; " + Plural(static_cast<long long>(removed), "sheet", "sheets") + " of an earlier run " +
                   (removed == 1 ? "was" : "were") + " removed";
    if (!folderProblem.empty())
        summary += "; the folder could not be synced (" + folderProblem + "), so a power loss now could still lose sheets";
    tell(summary);
    return kExitDone;
}
