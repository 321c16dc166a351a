#include "FolderPlan.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

#include "BatchRun.h"
#include "BatchSheet.h"
#include "RunSupport.h"
#include "RunFiles.h"

namespace {

// A file larger than any sheet cannot be one, and is not read.
constexpr long long kLargestSheet = 1 << 20;
// The most a record may be: some 95 bytes a sheet, for ten million sheets.
constexpr long long kLargestRecord = 1LL << 30;
// In a folder that may not be listed, each name of this run is asked for in turn, up to this many;
// beyond them the kernel's refusal of a taken name at each sheet's commit still stops the run.
constexpr long long kNamesAskedFor = 10'000'000;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The first and last of a list of names, sorted: "a", "a" and "b", "a" ... "z".
std::string Some(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    std::string text = Quoted(list.front());
    if (list.size() > 1) text += (list.size() > 2 ? " ... " : " and ") + Quoted(list.back());
    return text;
}

FileIdentity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// A name's own status (a link not followed) as the file system has it now. A file system in user
// space may keep an old one for a while: a file just given a second name that was taken away again
// still shows two. Returns false when there is nothing of that name, or it cannot be asked.
bool StatusOf(int folder, const std::string& name, struct stat& info)
{
    struct statx now {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &now) != 0) return false;
    info = {};
    info.st_dev = ::makedev(now.stx_dev_major, now.stx_dev_minor);
    info.st_ino = now.stx_ino;
    info.st_mode = now.stx_mode;
    info.st_nlink = now.stx_nlink;
    info.st_uid = now.stx_uid;
    info.st_gid = now.stx_gid;
    info.st_size = static_cast<off_t>(now.stx_size);
    return true;
}

bool Same(const struct stat& info, const FileIdentity& identity)
{
    return info.st_dev == identity.Device && info.st_ino == identity.Inode;
}

// What something that is not a regular file is.
std::string KindOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISLNK(info.st_mode)) return "a link";
    return "not a regular file";
}

// Reads a regular file that is still `info`, up to `limit` bytes. Returns false when it cannot.
bool ReadFileAt(int folder, const std::string& name, const struct stat& info, long long limit, std::string& bytes)
{
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat now {};
    bool ok = ::fstat(fd, &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino && S_ISREG(now.st_mode);
    bytes.clear();
    char chunk[16384];
    while (ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
        ok = static_cast<long long>(bytes.size()) <= limit;
    }
    ::close(fd);
    return ok;
}

// A file named as a sheet, found in the folder.
struct Present {
    std::string Name;   // as this program names it
    std::string Shown;  // as the folder lists it (in capitals, say, where the file system ignores case)
    struct stat Info {};
    long long Number = 0;  // this run's sheet of that name; 0 for none
    unsigned long Links = 0;  // its names, those of temporary files left beside it aside
    bool Read = false;        // its bytes were read, and then:
    long long Size = 0;
    Digest Hash{};
    bool SameAsRun = false;          // it holds what this run writes there
    std::optional<std::size_t> Run;  // the recorded run that wrote it as it is
    bool Followed = false;           // a link that leads to a file, `Target`
    struct stat Target {};
};

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

FolderPlan PlanFolder(const SheetFolder& folder, const BatchOptions& options, const NameList& names, std::uint64_t seed,
                      const std::vector<std::string>& others)
{
    FolderPlan plan;
    const int fd = folder.Descriptor();
    const std::string& out = options.OutDir;
    const auto refuse = [&plan](std::string message, int exitCode) {
        plan.Problem = std::move(message);
        plan.ExitCode = exitCode;
        return std::move(plan);
    };
    const uid_t me = ::geteuid();

    // What the other files of the run are, links followed: no sheet may be one of them.
    std::vector<FileIdentity> outputs;
    for (const std::string& path : others)
        if (struct stat info {}; !path.empty() && path != "-" && ::stat(path.c_str(), &info) == 0)
            outputs.push_back(IdentityOf(info));
    const auto isOutput = [&outputs](const struct stat& info) {
        return std::any_of(outputs.begin(), outputs.end(), [&](const FileIdentity& output) { return Same(info, output); });
    };

    // The record, trusted only when it is this user's own plain file.
    std::optional<RunRecord> record;
    bool damaged = false;
    struct stat recordInfo {};
    const bool recordFound = StatusOf(fd, kRecordName, recordInfo);
    if (!recordFound && errno != ENOENT)
        return refuse("cannot write sheets into the folder " + Quoted(out) + ": " + FileErrorReason(errno, out), kExitWriteFailed);

    // Every file named as a sheet, and every temporary file of this user's saves.
    std::vector<Present> present;
    std::vector<std::pair<FoundFile, struct stat>> temporaries;
    const auto add = [&](const std::string& name, const std::string& shown) {
        Present file;
        file.Name = name;
        file.Shown = shown;
        if (!StatusOf(fd, name, file.Info)) return;
        file.Number = SheetNumber(name, options.Count);
        present.push_back(std::move(file));
    };
    if (folder.Listable()) {
        const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
        if (entries == nullptr) {
            const int error = errno;
            if (listing >= 0) ::close(listing);
            return refuse("cannot write sheets into the folder " + Quoted(out) + ": " + FileErrorReason(error, out), kExitWriteFailed);
        }
        std::vector<std::string> listed;
        while (const dirent* entry = ::readdir(entries)) listed.emplace_back(entry->d_name);
        ::closedir(entries);
        const std::unordered_set<std::string> all(listed.begin(), listed.end());
        for (const std::string& name : listed) {
            if (SafeFile::IsTemporaryName(name)) {
                struct stat info {};
                if (StatusOf(fd, name, info) && S_ISREG(info.st_mode) && info.st_uid == me)
                    temporaries.push_back({{name, IdentityOf(info), static_cast<long long>(info.st_size), {}, info.st_nlink}, info});
                continue;
            }
            // A name listed in capitals holds the sheet's name where the file system ignores case:
            // the kernel, asked for the sheet's own name, finds a file there.
            if (const std::string lower = Lower(name); IsSheetName(lower) && (lower == name || all.count(lower) == 0)) add(lower, name);
        }
    } else {
        // Names cannot be listed here: each one this run writes is asked for, and the record's below.
        for (long long number = 1; number <= std::min(options.Count, kNamesAskedFor); ++number) {
            const std::string name = SheetFileName(number, options.Count);
            add(name, name);
        }
    }
    // A kill between giving a file its name and taking its temporary name away leaves both: the
    // temporary name goes, where every name of the file is in this folder, and is not counted.
    std::map<std::pair<dev_t, ino_t>, unsigned long> namesHere, aliases;
    for (const auto& [temporary, info] : temporaries) ++namesHere[{info.st_dev, info.st_ino}];
    for (const Present& file : present) ++namesHere[{file.Info.st_dev, file.Info.st_ino}];
    if (recordFound) ++namesHere[{recordInfo.st_dev, recordInfo.st_ino}];
    for (const auto& [temporary, info] : temporaries)
        if (info.st_nlink <= namesHere[{info.st_dev, info.st_ino}]) {
            plan.Temporaries.push_back(temporary);
            ++aliases[{info.st_dev, info.st_ino}];
        }
    const auto namesOf = [&aliases](const struct stat& info) {
        const auto alias = aliases.find({info.st_dev, info.st_ino});
        return info.st_nlink - (alias == aliases.end() ? 0 : std::min<unsigned long>(alias->second, info.st_nlink - 1));
    };
    for (Present& file : present) file.Links = namesOf(file.Info);

    if (struct stat& info = recordInfo; recordFound) {
        const std::string where = "the folder's record of its runs, " + Quoted(out + "/" + kRecordName) + ",";
        if (!S_ISREG(info.st_mode))
            return refuse(where + " is " + KindOf(info) + ", not a file of this program, so it is neither read nor replaced; "
                                  "remove it, or give another folder",
                          kExitBadInput);
        if (info.st_uid != me)
            return refuse(where + " belongs to another user (user id " + std::to_string(info.st_uid) +
                              "), so this run neither trusts nor replaces it; give a folder of your own",
                          kExitBadInput);
        if (namesOf(info) > 1)
            return refuse(where + " has other hard links, so it is not replaced; remove it, or give another folder", kExitBadInput);
        if (isOutput(info))
            return refuse(where + " is a file the run reads or writes besides; each needs a file of its own", kExitBadInput);
        plan.RecordFile = IdentityOf(info);
        std::string text;
        if (ReadFileAt(fd, kRecordName, info, kLargestRecord, text)) record = RunRecord::Parse(text);
        damaged = !record;
    }
    if (record && !folder.Listable()) {
        std::unordered_set<std::string> asked;
        for (const RecordedSheet& sheet : record->Sheets)
            if (SheetNumber(sheet.Name, options.Count) == 0 && asked.insert(sheet.Name).second) {
                add(sheet.Name, sheet.Name);
                if (!present.empty() && present.back().Name == sheet.Name) present.back().Links = present.back().Info.st_nlink;
            }
    }

    // Each is read and compared with what this run writes there and what the record says of it,
    // on every core: a folder of a large run holds many.
    const RunIdentity self{seed, options.Count, options.Policy, NamesIdentity(names)};
    std::unordered_multimap<std::string, const RecordedSheet*> recorded;
    std::vector<std::size_t> replayable;  // runs at work when they stopped, whose sheets can be played again here
    if (record) {
        for (const RecordedSheet& sheet : record->Sheets) recorded.emplace(sheet.Name, &sheet);
        for (std::size_t run = 0; run < record->Runs.size(); ++run)
            if (record->Runs[run].State == RunState::Writing && record->Runs[run].Identity.Names == self.Names)
                replayable.push_back(run);
    }
    std::atomic<std::size_t> next{0};
    const auto look = [&] {
        std::string bytes;
        for (std::size_t i; (i = next.fetch_add(1)) < present.size();) {
            Present& file = present[i];
            if (S_ISLNK(file.Info.st_mode)) {
                file.Followed = ::fstatat(fd, file.Name.c_str(), &file.Target, 0) == 0;
                continue;
            }
            if (!S_ISREG(file.Info.st_mode) || file.Links != 1 || file.Info.st_size > kLargestSheet ||
                !ReadFileAt(fd, file.Name, file.Info, kLargestSheet, bytes))
                continue;
            file.Read = true;
            file.Size = static_cast<long long>(bytes.size());
            file.Hash = Sha256(bytes);
            if (file.Number != 0) file.SameAsRun = SheetBytesOf(self, names, file.Number) == bytes;
            const auto [first, last] = recorded.equal_range(file.Name);
            for (auto it = first; it != last && !file.Run; ++it)
                if (it->second->Size == file.Size && it->second->Hash == file.Hash) file.Run = it->second->Run;
            for (std::size_t k = 0; k < replayable.size() && !file.Run; ++k) {
                const RunIdentity& run = record->Runs[replayable[k]].Identity;
                if (const long long number = SheetNumber(file.Name, run.Count); number != 0 && SheetBytesOf(run, names, number) == bytes)
                    file.Run = replayable[k];
            }
        }
    };
    const std::size_t cores = options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> looking;
    for (std::size_t i = 1; i < std::min(cores, present.size() / 256 + 1); ++i) looking.emplace_back(look);
    look();
    for (std::thread& thread : looking) thread.join();

    std::vector<std::string> links, hardLinked, notRecorded, readOnly, otherRun, kept;
    std::string notSheet;
    std::vector<std::size_t> otherRuns;  // the runs whose sheets the run would replace or remove
    for (const Present& file : present) {
        const bool inTheWay = file.Number != 0;
        const bool ours = file.Run.has_value();
        const bool link = S_ISLNK(file.Info.st_mode);
        if ((inTheWay || ours) && (!link || file.Followed) && isOutput(link ? file.Target : file.Info))
            return refuse("the sheet file " + Quoted(out + "/" + file.Shown) +
                              " leads to a file the run reads or writes besides; each needs a file of its own",
                          kExitBadInput);
        if (ours && !file.SameAsRun) otherRuns.push_back(*file.Run);
        if (!inTheWay) {
            if (ours) {
                otherRun.push_back(file.Shown);
                if (::faccessat(fd, file.Name.c_str(), W_OK, 0) == 0 && (file.Info.st_mode & 0222) != 0)
                    plan.Leftovers.push_back({file.Name, IdentityOf(file.Info), file.Size, file.Hash});
                else
                    ++plan.KeptReadOnly;
            } else if (S_ISREG(file.Info.st_mode) || link) {
                kept.push_back(file.Shown);  // a folder or a device named as a sheet is no sheet
            }
            continue;
        }
        if (link) {
            links.push_back(file.Shown);
        } else if (!S_ISREG(file.Info.st_mode)) {
            if (notSheet.empty()) notSheet = Quoted(out + "/" + file.Shown) + " is " + KindOf(file.Info) + ", not a sheet";
        } else if (file.Links > 1) {
            hardLinked.push_back(file.Shown);
        } else if (!file.SameAsRun && !ours) {
            notRecorded.push_back(file.Shown);
        } else if (::faccessat(fd, file.Name.c_str(), W_OK, 0) != 0 || (file.Info.st_mode & 0222) == 0) {
            readOnly.push_back(file.Shown);
        } else {
            plan.Replaced[file.Number] = IdentityOf(file.Info);
            if (!file.SameAsRun) otherRun.push_back(file.Shown);
        }
    }

    const auto count = [](const std::vector<std::string>& list, const char* one, const char* many) {
        return list.size() == 1 ? std::string("a ") + one : Plural(static_cast<long long>(list.size()), one, many);
    };
    const auto them = [](const std::vector<std::string>& list) { return list.size() == 1 ? "it" : "them"; };
    if (!links.empty())
        return refuse("the folder " + Quoted(out) + " holds " + count(links, "link", "links") + " under the " +
                          (links.size() == 1 ? "name of a sheet" : "names of sheets") + " this run writes (" + Some(links) +
                          "); a sheet is never written through a link: move " + them(links) + ", or give another folder",
                      kExitBadInput);
    if (!notSheet.empty())
        return refuse(notSheet + ", and this run writes a sheet under that name: move it, or give another folder", kExitBadInput);
    if (!hardLinked.empty())
        return refuse("the folder " + Quoted(out) + " holds " + count(hardLinked, "file", "files") + " under the " +
                          (hardLinked.size() == 1 ? "name of a sheet" : "names of sheets") + " this run writes (" +
                          Some(hardLinked) + ") with other hard links, so writing " + (hardLinked.size() == 1 ? "it" : "one") +
                          " would change a file elsewhere too: move " + them(hardLinked) + ", or give another folder",
                      kExitBadInput);
    if (!record && (!notRecorded.empty() || !kept.empty())) {
        std::vector<std::string> all = notRecorded;
        all.insert(all.end(), kept.begin(), kept.end());
        return refuse("the folder " + Quoted(out) + " holds " + count(all, "file", "files") + " named as " +
                          (all.size() == 1 ? "a sheet" : "sheets") + " (" + Some(all) + ") " +
                          (damaged ? "and a damaged record of the runs that wrote " + std::string(them(all)) + " (\"" + kRecordName + "\")"
                                   : "but no record of a run of this program that wrote " + std::string(them(all))) +
                          (all.size() == 1 ? ", so it cannot be told from a file of your own; move it elsewhere"
                                           : ", so they cannot be told from files of your own; move them elsewhere") +
                          ", or give another folder",
                      kExitBadInput);
    }
    if (!notRecorded.empty())
        return refuse("the folder " + Quoted(out) + " holds " + count(notRecorded, "file", "files") + " under the " +
                          (notRecorded.size() == 1 ? "name of a sheet" : "names of sheets") + " this run writes (" +
                          Some(notRecorded) + ") that no run of this program recorded there, or that " +
                          (notRecorded.size() == 1 ? "was" : "were") + " changed since, so " +
                          (notRecorded.size() == 1 ? "it is" : "they are") + " kept: move " + them(notRecorded) +
                          ", or give another folder",
                      kExitBadInput);
    if (!readOnly.empty())
        return refuse("cannot write sheets into the folder " + Quoted(out) + ": it holds " +
                          Plural(static_cast<long long>(readOnly.size()), "read-only sheet", "read-only sheets") + " (" + Some(readOnly) + "), which " +
                          (readOnly.size() == 1 ? "is" : "are") + " not replaced",
                      kExitWriteFailed);
    if (!otherRun.empty() && !options.Replace) {
        std::string message = "the folder " + Quoted(out) + " already holds " +
                              Plural(static_cast<long long>(otherRun.size()), "sheet", "sheets") +
                              " of another run (" + Some(otherRun) + ")";
        std::sort(otherRuns.begin(), otherRuns.end());
        otherRuns.erase(std::unique(otherRuns.begin(), otherRuns.end()), otherRuns.end());
        RunIdentity reseeded = otherRuns.size() == 1 ? record->Runs[otherRuns.front()].Identity : RunIdentity{};
        reseeded.Seed = seed;
        if (options.Seed)
            message += "; give --replace to replace them, or another folder";
        else if (otherRuns.size() == 1 && reseeded == self)
            message += ", and without --seed each run has a new seed; give --seed " +
                       std::to_string(record->Runs[otherRuns.front()].Identity.Seed) +
                       " to repeat that run, --replace to replace its sheets, or another folder for a second batch";
        else
            message += ", and without --seed each run has a new seed; give --replace to replace them, or another folder";
        return refuse(message, kExitBadInput);
    }
    plan.Kept = static_cast<long long>(kept.size());

    // The record to write before any sheet: the earlier sheets as found, and this run at work.
    std::vector<std::optional<std::size_t>> runs(record ? record->Runs.size() : 0);
    for (const Present& file : present) {
        if (!file.Run) continue;
        std::optional<std::size_t>& index = runs[*file.Run];
        if (!index) {
            index = plan.Record.Runs.size();
            RecordedRun run = record->Runs[*file.Run];
            if (run.State == RunState::Writing) run.State = RunState::Stopped;  // its sheets are listed now
            plan.Record.Runs.push_back(run);
        }
        plan.Record.Sheets.push_back({file.Name, file.Size, file.Hash, *index});
    }
    plan.Record.Runs.push_back({self, RunState::Writing});
    return plan;
}

bool RemoveIfUnchanged(int folder, const FoundFile& file, bool sameBytes)
{
    struct stat info {};
    if (!StatusOf(folder, file.Name, info) || !S_ISREG(info.st_mode) || info.st_nlink != file.Links ||
        !Same(info, file.Identity) || info.st_size != file.Size)
        return false;
    std::string bytes;
    if (sameBytes && (!ReadFileAt(folder, file.Name, info, kLargestSheet, bytes) || Sha256(bytes) != file.Hash)) return false;
    return ::unlinkat(folder, file.Name.c_str(), 0) == 0;
}
