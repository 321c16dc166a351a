/*
 * Turns an output folder's path into an open descriptor through which sheets are created, and
 * finds output files that would collide. Prepare() must come first: it fills the descriptor and
 * resolved path that Open() and Sync() rely on, and the list of created folders that
 * RemoveMadeFolders() undoes. The collision check compares resolved targets instead of path
 * spellings, and uses SheetNumber() to recognise names that a run would give its own sheets.
 */
#include "WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ReadLink(const std::string& path)
{
    // readlink() adds no terminating zero, so the string is cut to the returned length; a failure
    // gives an empty string.
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

}  // namespace

std::string WriteWholeFile(const std::string& folder, const std::string& name, std::string_view bytes)
{
    std::string error, reason;
    const std::unique_ptr<SafeFile> file = SafeFile::Open(folder + "/" + name, error, &reason);
    if (!file) return reason;
    // Commit() runs only after a successful Write(), and Reason() is read while the file object
    // still exists.
    if (!file->Write(bytes) || !file->Commit().empty()) return file->Reason();
    return {};
}

// Each failure return sets `reason` and first removes the folders made so far, so a refused path
// leaves no empty folders of its own behind.
std::unique_ptr<SheetFolder> SheetFolder::Prepare(const std::string& path, std::string& reason)
{
    std::unique_ptr<SheetFolder> folder(new SheetFolder);
    // Part by part, so that a message names the part at fault and the folders made are known.
    std::string prefix = path.starts_with('/') ? "/" : "";
    // The last part known to be a folder, for messages where the parent is at fault; a relative
    // path starts from the working folder.
    std::string previous = prefix.empty() ? "." : prefix;
    // For "/a//b" the parts are "a", "" and "b"; the empty one is skipped, so the folders checked
    // are "/a" and "/a/b". An empty path gives no parts and fails at realpath() below.
    for (std::size_t at = prefix.size(); at <= path.size();) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(at, next - at);
        at = next + 1;
        if (part.empty()) continue;
        const std::string here = prefix.empty() || prefix == "/" ? prefix + part : prefix + "/" + part;
        prefix = here;
        struct stat info {};
        if (::stat(here.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                reason = here == path ? "it is a file, not a folder" : Quoted(here) + " is a file, not a folder";
                folder->RemoveMadeFolders();
                return nullptr;
            }
            previous = here;
            continue;
        }
        // Saved at once, because the lstat() below may overwrite errno.
        const int error = errno;
        struct stat link {};
        // stat() follows links, so ENOENT can also mean a link whose target is missing. This must
        // be ruled out before mkdir(), which would fail there with EEXIST and be mistaken for a
        // folder made meanwhile.
        if (error == ENOENT && ::lstat(here.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            reason = (here == path ? std::string("it") : Quoted(here)) + " is a link to " + Quoted(ReadLink(here)) +
                     ", which does not exist";
        } else if (error == ENOTDIR) {
            reason = Quoted(previous) + " is a file, not a folder";
        } else if (error == EACCES) {
            reason = "the folder " + Quoted(previous) + " may not be entered (its permissions forbid it)";
        } else if (error != ENOENT) {
            reason = FileErrorReason(error, previous);
        } else if (::mkdir(here.c_str(), 0777) == 0) {
            folder->made_.push_back(here);
            previous = here;
            continue;
        } else if (errno == EEXIST) {  // made by another meanwhile
            // Not added to `made_`, since a folder that another process made is not this run's to
            // remove.
            previous = here;
            continue;
        } else {
            reason = FileErrorReason(errno, previous);
        }
        folder->RemoveMadeFolders();
        return nullptr;
    }
    char* real = ::realpath(path.c_str(), nullptr);
    if (real != nullptr) {
        folder->real_ = real;
        std::free(real);
        folder->fd_ = ::open(folder->real_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that may be written but not listed still takes files.
        if (folder->fd_ < 0 && errno == EACCES) folder->fd_ = ::open(folder->real_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // Also reached when realpath() failed: the descriptor is then still -1 and errno still holds
    // the cause.
    if (folder->fd_ < 0) {
        reason = FileErrorReason(errno, path);
        folder->RemoveMadeFolders();
        return nullptr;
    }
    // Whether a file can be made here, asked with a file that has no name and so cannot meet
    // anything planted in the folder; where the file system has no such files, the permissions say.
    const int probe = ::openat(folder->fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    int error = probe >= 0 ? 0 : errno;
    if (probe >= 0) ::close(probe);
    // Adding a name to a folder needs both write and search permission, and AT_EACCESS tests the
    // effective user, the one file creation is judged by.
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)
        error = ::faccessat(folder->fd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (error != 0) {
        reason = FileErrorReason(error, path);
        folder->RemoveMadeFolders();
        return nullptr;
    }
    return folder;
}

SheetFolder::~SheetFolder()
{
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<SafeFile> SheetFolder::Open(const std::string& name, std::string& reason) const
{
    std::string error;
    // The run has looked at the folder before it writes: what holds a sheet's name now is a sheet
    // it may replace.
    std::optional<FileIdentity> held;
    // With AT_SYMLINK_NOFOLLOW a link under this name is identified as itself, not as its target.
    // If nothing is there, `held` stays empty.
    if (struct stat info {}; ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        held = FileIdentity{info.st_dev, info.st_ino};
    return SafeFile::OpenIn(fd_, real_, name, error, &reason, held);
}

std::string SheetFolder::Sync() const
{
    const int error = SafeFile::SyncFolder(fd_);
    // EBADF counts as success because syncing an O_PATH descriptor, which Prepare() falls back to
    // for an unlistable folder, gives that error.
    return error == 0 || error == EBADF ? std::string() : FileErrorReason(error, real_);
}

void SheetFolder::RemoveMadeFolders() const
{
    // Deepest first, because rmdir() removes only empty folders: "a/b" must go before "a". One
    // that has gained other contents stays.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
}

bool IsSpecialFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 &&
           (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

long long SheetNumber(std::string_view name, long long count)
{
    // The width must match exactly: with a count of 250, "character-007.txt" gives 7 but
    // "character-7.txt" gives 0.
    const std::size_t width = std::to_string(count).size();
    if (!name.starts_with("character-") || !name.ends_with(".txt")) return 0;
    // 10 is the length of "character-" and 14 adds ".txt". The two cannot overlap, so a name that
    // passed the check above has at least 14 characters and the subtraction cannot wrap.
    const std::string_view digits = name.substr(10, name.size() - 14);
    if (digits.size() != width) return 0;
    long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= count ? number : 0;
}

std::string SharedFileProblem(const std::vector<RunFile>& files, const std::string& outDir, long long count)
{
    std::vector<SaveTarget> targets;
    for (const RunFile& file : files) {
        targets.push_back(file.Path.empty() ? SaveTarget() : ResolveSaveTarget(file.Path));
        // A non-empty Reason keeps an option that was not given out of the sheet check below; its
        // entry stays so that `targets` and `files` share indexes.
        if (file.Path.empty()) targets.back().Reason = "not given";
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (targets[i].SameFileAs(targets[j]))
                return files[i].Option + " " + Quoted(files[i].Path) + " and " + files[j].Option + " " + Quoted(files[j].Path) +
                       " are the same file; each needs a file of its own";
    struct stat out {};
    // A folder that does not exist yet holds no file to collide with, so only the pairwise check
    // applies.
    if (outDir.empty() || ::stat(outDir.c_str(), &out) != 0 || !S_ISDIR(out.st_mode)) return {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SaveTarget& target = targets[i];
        // Device and inode identify the folder, so another spelling of its path or a link to it
        // still matches.
        if (target.Reason.empty() && target.FolderDevice == out.st_dev && target.FolderInode == out.st_ino &&
            SheetNumber(target.Name, count) != 0)
            return files[i].Option + " " + Quoted(files[i].Path) + " is the sheet file " + Quoted(target.Name) +
                   " that --out writes into " + Quoted(outDir) + "; each needs a file of its own";
    }
    return {};
}
