#include "EarlierSheets.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "BatchSheet.h"
#include "RunSupport.h"
#include "RunFiles.h"

namespace zenovaris {

namespace {

// A file larger than any sheet cannot be one, and is not read.
constexpr long long kLargestSheet = 1 << 20;
// The most a record may be: some 95 bytes a sheet, for ten million sheets.
constexpr long long kLargestRecord = 1LL << 30;
// In a folder that may not be listed, each name of this run is asked for in turn, up to this many;
// beyond them the kernel's refusal of a taken name at each sheet's commit still stops the run.
constexpr long long kNamesAskedFor = 10'000'000;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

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

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Sheet `number`'s bytes in a run of this identity, played again; `names` must be the run's own.
std::string SheetBytesOf(const RunIdentity& run, const NameList& names, long long number)
{
    SheetStreams streams(run.Seed, number);
    CharacterRecord record;
    PlaySheet(streams.Dice, streams.Choices, run.Policy, NameFor(names, number), record);
    return SavedBytes(SheetOf(record));
}

// What the folder's names are, before any is read.
struct Listing {
    std::vector<FoundSheet> Sheets;
    std::vector<std::pair<FoundFile, struct stat>> Temporaries;  // every temporary file of this user's saves
};

// Adds the file `name`, listed as `shown`, when there is one.
void AddSheet(int fd, const std::string& name, const std::string& shown, long long count, std::vector<FoundSheet>& sheets)
{
    FoundSheet file;
    file.Name = name;
    file.Shown = shown;
    if (!StatusOf(fd, name, file.Info)) return;
    file.Number = SheetNumber(name, count);
    sheets.push_back(std::move(file));
}

// Finds every file named as a sheet, and every temporary file of this user's saves. Returns 0 or
// why the folder could not be listed (an errno).
int ListFolder(const SheetFolder& folder, long long count, Listing& listing)
{
    const int fd = folder.Descriptor();
    if (!folder.Listable()) {
        // Names cannot be listed here: each one this run writes is asked for, and the record's later.
        for (long long number = 1; number <= std::min(count, kNamesAskedFor); ++number) {
            const std::string name = SheetFileName(number, count);
            AddSheet(fd, name, name, count, listing.Sheets);
        }
        return 0;
    }
    const int opened = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = opened < 0 ? nullptr : ::fdopendir(opened);
    if (entries == nullptr) {
        const int error = errno;
        if (opened >= 0) ::close(opened);
        return error;
    }
    std::vector<std::string> listed;
    while (const dirent* entry = ::readdir(entries)) listed.emplace_back(entry->d_name);
    ::closedir(entries);
    const std::unordered_set<std::string> all(listed.begin(), listed.end());
    const uid_t me = ::geteuid();
    for (const std::string& name : listed) {
        if (SafeFile::IsTemporaryName(name)) {
            struct stat info {};
            if (StatusOf(fd, name, info) && S_ISREG(info.st_mode) && info.st_uid == me)
                listing.Temporaries.push_back({{name, IdentityOf(info), static_cast<long long>(info.st_size), {}, info.st_nlink}, info});
            continue;
        }
        // A name listed in capitals holds the sheet's name where the file system ignores case:
        // the kernel, asked for the sheet's own name, finds a file there.
        if (const std::string lower = Lower(name); IsSheetName(lower) && (lower == name || all.count(lower) == 0))
            AddSheet(fd, lower, name, count, listing.Sheets);
    }
    return 0;
}

// A kill between giving a file its name and taking its temporary name away leaves both: the
// temporary name goes, where every name of the file is in this folder, and is not counted.
class OwnNames {
public:
    OwnNames(const Listing& listing, const struct stat* record, std::vector<FoundFile>& setAside)
    {
        std::map<std::pair<dev_t, ino_t>, unsigned long> namesHere;
        for (const auto& [temporary, info] : listing.Temporaries) ++namesHere[{info.st_dev, info.st_ino}];
        for (const FoundSheet& file : listing.Sheets) ++namesHere[{file.Info.st_dev, file.Info.st_ino}];
        if (record) ++namesHere[{record->st_dev, record->st_ino}];
        for (const auto& [temporary, info] : listing.Temporaries)
            if (info.st_nlink <= namesHere[{info.st_dev, info.st_ino}]) {
                setAside.push_back(temporary);
                ++aliases_[{info.st_dev, info.st_ino}];
            }
    }

    // The file's names, less the temporary names set aside.
    unsigned long Of(const struct stat& info) const
    {
        const auto alias = aliases_.find({info.st_dev, info.st_ino});
        return info.st_nlink - (alias == aliases_.end() ? 0 : std::min<unsigned long>(alias->second, info.st_nlink - 1));
    }

private:
    std::map<std::pair<dev_t, ino_t>, unsigned long> aliases_;
};

// The record, trusted only when it is this user's own plain file with no other names and no other
// file of the run; read when it is. Returns why the run may not go on, if it may not.
std::optional<FolderRefusal> ReadRecord(const SheetFolder& folder, const struct stat& info, unsigned long names,
                                        const OtherFiles& others, EarlierSheets& found)
{
    const std::string where = "the folder's record of its runs, " + Quoted(folder.Path() + "/" + kRecordName) + ",";
    if (!S_ISREG(info.st_mode))
        return FolderRefusal{where + " is " + KindOf(info) + ", not a file of this program, so it is neither read nor replaced; "
                                     "remove it, or give another folder",
                             kExitBadInput};
    if (info.st_uid != ::geteuid())
        return FolderRefusal{where + " belongs to another user (user id " + std::to_string(info.st_uid) +
                                 "), so this run neither trusts nor replaces it; give a folder of your own",
                             kExitBadInput};
    if (names > 1)
        return FolderRefusal{where + " has other hard links, so it is not replaced; remove it, or give another folder", kExitBadInput};
    if (others.Holds(info))
        return FolderRefusal{where + " is a file the run reads or writes besides; each needs a file of its own", kExitBadInput};
    found.RecordFile = IdentityOf(info);
    std::string text;
    if (ReadFileAt(folder.Descriptor(), kRecordName, info, kLargestRecord, text)) found.Record = RunRecord::Parse(text);
    found.Damaged = !found.Record;
    return std::nullopt;
}

// In a folder that may not be listed, the names the record gives that this run does not write are
// asked for too.
void AddRecordedNames(const SheetFolder& folder, long long count, EarlierSheets& found)
{
    std::unordered_set<std::string> asked;
    for (const RecordedSheet& sheet : found.Record->Sheets)
        if (SheetNumber(sheet.Name, count) == 0 && asked.insert(sheet.Name).second) {
            AddSheet(folder.Descriptor(), sheet.Name, sheet.Name, count, found.Sheets);
            if (!found.Sheets.empty() && found.Sheets.back().Name == sheet.Name)
                found.Sheets.back().Links = found.Sheets.back().Info.st_nlink;
        }
}

// Reads each sheet and compares it with what this run writes there and what the record says of
// it, on every core: a folder of a large run holds many.
void ReadSheets(int fd, const RunIdentity& self, const NameList& names, std::size_t cores, EarlierSheets& found)
{
    std::unordered_multimap<std::string, const RecordedSheet*> recorded;
    std::vector<std::size_t> replayable;  // runs at work when they stopped, whose sheets can be played again here
    if (found.Record) {
        for (const RecordedSheet& sheet : found.Record->Sheets) recorded.emplace(sheet.Name, &sheet);
        for (std::size_t run = 0; run < found.Record->Runs.size(); ++run)
            if (found.Record->Runs[run].State == RunState::Writing && found.Record->Runs[run].Identity.Names == self.Names)
                replayable.push_back(run);
    }
    std::atomic<std::size_t> next{0};
    const auto look = [&] {
        std::string bytes;
        for (std::size_t i; (i = next.fetch_add(1)) < found.Sheets.size();) {
            FoundSheet& file = found.Sheets[i];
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
                const RunIdentity& run = found.Record->Runs[replayable[k]].Identity;
                if (const long long number = SheetNumber(file.Name, run.Count); number != 0 && SheetBytesOf(run, names, number) == bytes)
                    file.Run = replayable[k];
            }
        }
    };
    std::vector<std::thread> looking;
    for (std::size_t i = 1; i < std::min(cores, found.Sheets.size() / 256 + 1); ++i) looking.emplace_back(look);
    look();
    for (std::thread& thread : looking) thread.join();
}

}  // namespace

OtherFiles::OtherFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (struct stat info {}; !path.empty() && path != "-" && ::stat(path.c_str(), &info) == 0) files_.push_back(IdentityOf(info));
}

bool OtherFiles::Holds(const struct stat& info) const
{
    return std::any_of(files_.begin(), files_.end(), [&](const FileIdentity& file) { return Same(info, file); });
}

std::variant<EarlierSheets, FolderRefusal> LookAtEarlierSheets(const SheetFolder& folder, const RunIdentity& self,
                                                                const NameList& names, std::size_t cores,
                                                                const OtherFiles& others)
{
    const int fd = folder.Descriptor();
    const std::string& out = folder.Path();
    const auto cannot = [&out](int error) {
        return FolderRefusal{"cannot write sheets into the folder " + Quoted(out) + ": " + FileErrorReason(error, out), kExitWriteFailed};
    };
    struct stat recordInfo {};
    const bool recordFound = StatusOf(fd, kRecordName, recordInfo);
    if (!recordFound && errno != ENOENT) return cannot(errno);

    Listing listing;
    if (const int error = ListFolder(folder, self.Count, listing); error != 0) return cannot(error);
    EarlierSheets found;
    const OwnNames own(listing, recordFound ? &recordInfo : nullptr, found.Temporaries);
    found.Sheets = std::move(listing.Sheets);
    for (FoundSheet& file : found.Sheets) file.Links = own.Of(file.Info);

    if (recordFound)
        if (std::optional<FolderRefusal> refusal = ReadRecord(folder, recordInfo, own.Of(recordInfo), others, found))
            return std::move(*refusal);
    if (found.Record && !folder.Listable()) AddRecordedNames(folder, self.Count, found);
    ReadSheets(fd, self, names, cores, found);
    return found;
}

FileIdentity IdentityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

std::string KindOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISLNK(info.st_mode)) return "a link";
    return "not a regular file";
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

}  // namespace zenovaris
