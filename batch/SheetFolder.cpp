#include "SheetFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr const char* kLockName = ".zenovaris-lock";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ReadLinkAt(int folder, const std::string& name)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

// What a thing that is no folder is, for the refusal; `special` when no output may go there at all.
std::string NotAFolder(const struct stat& info, bool& special)
{
    special = true;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    special = false;
    return "a file";
}

// One name of a path still to be walked, and where the path given ends with it (npos for a name
// of a link's text).
struct Step {
    std::string Name;
    std::size_t End;
};

void PushParts(std::deque<Step>& steps, std::string_view path, bool ownPath)
{
    std::deque<Step> parts;
    for (std::size_t at = 0; at < path.size();) {
        std::size_t next = path.find('/', at);
        if (next == std::string_view::npos) next = path.size();
        if (next > at) parts.push_back({std::string(path.substr(at, next - at)), ownPath ? next : std::string::npos});
        at = next + 1;
    }
    steps.insert(steps.begin(), parts.begin(), parts.end());
}

// The process that holds a lock taken with flock() on this file, from the kernel's list of locks; 0
// when it cannot be told.
long LockHolder(const struct stat& file)
{
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16] = {};
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a waiter's line has "->" after the number.
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor, &inode) == 5 &&
            std::string_view(kind) == "FLOCK" && major == ::major(file.st_dev) && minor == ::minor(file.st_dev) &&
            inode == file.st_ino)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

}  // namespace

std::unique_ptr<SheetFolder> SheetFolder::Prepare(const std::string& path, std::string& reason, bool& special)
{
    special = false;
    std::unique_ptr<SheetFolder> folder(new SheetFolder);
    folder->path_ = path;
    int at = ::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto fail = [&](std::string why) {
        if (at >= 0) ::close(at);
        reason = std::move(why);
        folder->RemoveMadeFolders();
        return nullptr;
    };
    if (at < 0) return fail(FileErrorReason(errno, "."));
    std::size_t whole = path.size();
    while (whole > 1 && path[whole - 1] == '/') --whole;
    std::deque<Step> steps;
    PushParts(steps, path, true);
    std::string shown = path.starts_with('/') ? "/" : ".";  // the path given, as far as it is walked
    std::string link, linkText;                             // the last link followed, and where it leads
    int links = 0;
    for (int looks = 0; !steps.empty(); ++looks) {
        if (looks > 100000) return fail(FileErrorReason(ELOOP, shown));
        const Step step = steps.front();
        steps.pop_front();
        if (step.Name == ".") continue;
        const bool own = step.End != std::string::npos;
        const std::string here = own ? path.substr(0, step.End) : link;
        const std::string it = own && step.End >= whole ? std::string("it") : Quoted(here);
        struct stat info {};
        if (::fstatat(at, step.Name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && !own)
                return fail((link.size() >= whole && link == path.substr(0, whole) ? std::string("it") : Quoted(link)) +
                            " is a link to " + Quoted(linkText) + ", which does not exist");
            if (error == ENOENT) {
                if (::mkdirat(at, step.Name.c_str(), 0777) == 0) {
                    folder->made_.emplace_back(::fcntl(at, F_DUPFD_CLOEXEC, 0), step.Name);
                } else if (errno != EEXIST) {  // made by another meanwhile: looked at again
                    return fail(FileErrorReason(errno, shown));
                }
                steps.push_front(step);
                continue;
            }
            if (error == EACCES) return fail("the folder " + Quoted(shown) + " may not be entered (its permissions forbid it)");
            if (error == ENAMETOOLONG) return fail("the name " + Quoted(step.Name) + " is too long for the file system");
            return fail(FileErrorReason(error, shown));
        }
        if (S_ISLNK(info.st_mode)) {
            // The kernel's rule for folders anyone may write to (as /tmp is): a link there is
            // followed only when it is the caller's or the folder owner's, whatever the system's
            // settings say, so another user's link cannot lead the sheets elsewhere.
            struct stat holder {};
            if (::fstat(at, &holder) == 0 && (holder.st_mode & S_ISVTX) && (holder.st_mode & S_IWOTH) &&
                info.st_uid != ::geteuid() && info.st_uid != holder.st_uid)
                return fail(it + " is a link made by another user (user id " + std::to_string(info.st_uid) +
                            ") in a folder that anyone may write to, so it is not followed");
            if (++links > 40) return fail("the folder's path leads through too many links");
            linkText = ReadLinkAt(at, step.Name);
            link = here;
            if (linkText.empty()) return fail(FileErrorReason(errno, shown));
            PushParts(steps, linkText, false);
            if (linkText.starts_with('/')) {
                ::close(at);
                at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (at < 0) return fail(FileErrorReason(errno, "/"));
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode)) return fail(it + " is " + NotAFolder(info, special) + ", not a folder");
        const int next = ::openat(at, step.Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {  // changed meanwhile: looked at again
                steps.push_front(step);
                continue;
            }
            return fail(FileErrorReason(errno, shown));
        }
        ::close(at);
        at = next;
        if (own) shown = here;
    }
    folder->fd_ = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder->fd_ >= 0) {
        folder->listable_ = true;
        ::close(at);
    } else if (errno == EACCES) {
        // A folder that may be written but not listed still takes files.
        folder->fd_ = at;
    } else {
        return fail(FileErrorReason(errno, path));
    }
    at = -1;
    // Whether a file can be made here, asked with a file that has no name and so cannot meet
    // anything planted in the folder; where the file system has no such files, the permissions say.
    const int probe = ::openat(folder->fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    int error = probe >= 0 ? 0 : errno;
    if (probe >= 0) ::close(probe);
    if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)
        error = ::faccessat(folder->fd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (error != 0) return fail(FileErrorReason(error, path));
    return folder;
}

SheetFolder::~SheetFolder()
{
    if (lock_ >= 0) ::close(lock_);
    if (fd_ >= 0) ::close(fd_);
    for (const auto& [parent, name] : made_)
        if (parent >= 0) ::close(parent);
}

std::string SheetFolder::Lock()
{
    int locked = fd_;
    if (!listable_) {
        // A folder opened only as a place (it may not be listed) cannot be locked itself.
        lock_ = ::openat(fd_, kLockName, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info {};
        if (lock_ < 0 || ::fstat(lock_, &info) != 0 || !S_ISREG(info.st_mode))
            return "cannot write sheets into the folder " + Quoted(path_) + ": its lock file " + Quoted(kLockName) +
                   " could not be opened (" + (lock_ < 0 ? FileErrorReason(errno, path_) : "it is not a regular file") + ")";
        locked = lock_;
    }
    if (::flock(locked, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK)
        return "cannot write sheets into the folder " + Quoted(path_) + ": it could not be locked for the run (" +
               FileErrorReason(errno, path_) + ")";
    struct stat info {};
    const long holder = ::fstat(locked, &info) == 0 ? LockHolder(info) : 0;
    return "another run" + (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
           " is writing into the folder " + Quoted(path_) + "; wait until it is done, or give another folder";
}

std::unique_ptr<SafeFile> SheetFolder::Open(const std::string& name, std::string& reason,
                                            std::optional<FileIdentity> mayReplace) const
{
    std::string error;
    return SafeFile::OpenIn(fd_, path_, name, error, &reason, mayReplace);
}

std::string SheetFolder::Sync() const
{
    const int error = SafeFile::SyncFolder(fd_);
    return error == 0 || error == EBADF ? std::string() : FileErrorReason(error, path_);
}

void SheetFolder::RemoveMadeFolders() const
{
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (it->first >= 0) ::unlinkat(it->first, it->second.c_str(), AT_REMOVEDIR);
}
