#include "SheetFolder.h"

#include "PathWalk.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr const char* kLockName = ".zenovaris-lock";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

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
    const auto fail = [&](std::string why) {
        reason = std::move(why);
        folder->RemoveMadeFolders();
        return nullptr;
    };
    PathWalk walk(path);
    if (!walk.Started()) return fail(FileErrorReason(walk.Error(), "."));
    std::size_t whole = path.size();
    while (whole > 1 && path[whole - 1] == '/') --whole;
    std::string shown = path.starts_with('/') ? "/" : ".";  // the path given, as far as it is walked
    std::string link;                                       // the last link followed, as the path names it
    for (PathWalk::Met met; (met = walk.Next()) != PathWalk::Met::End;) {
        const PathWalk::Part step = walk.Looked();
        const std::string here = step.Given() ? path.substr(0, step.End) : link;
        const std::string it = step.Given() && step.End >= whole ? std::string("it") : Quoted(here);
        switch (met) {
        case PathWalk::Met::End: break;
        case PathWalk::Met::Missing:
            if (!step.Given())
                return fail((link.size() >= whole && link == path.substr(0, whole) ? std::string("it") : Quoted(link)) +
                            " is a link to " + Quoted(walk.LinkText()) + ", which does not exist");
            if (::mkdirat(walk.Folder(), step.Name.c_str(), 0777) == 0) {
                folder->made_.emplace_back(::fcntl(walk.Folder(), F_DUPFD_CLOEXEC, 0), step.Name);
            } else if (errno != EEXIST) {  // made by another meanwhile: looked at again
                return fail(FileErrorReason(errno, shown));
            }
            walk.Again();
            break;
        case PathWalk::Met::Unseen:
            if (walk.Error() == EACCES) return fail("the folder " + Quoted(shown) + " may not be entered (its permissions forbid it)");
            if (walk.Error() == ENAMETOOLONG) return fail("the name " + Quoted(step.Name) + " is too long for the file system");
            return fail(FileErrorReason(walk.Error(), shown));
        case PathWalk::Met::Link: {
            // The kernel's rule for folders anyone may write to (as /tmp is): a link there is
            // followed only when it is the caller's or the folder owner's, whatever the system's
            // settings say, so another user's link cannot lead the sheets elsewhere.
            if (walk.IsStrangersLink())
                return fail(it + " is a link made by another user (user id " + std::to_string(walk.Info().st_uid) +
                            ") in a folder that anyone may write to, so it is not followed");
            if (walk.Links() >= 40) return fail("the folder's path leads through too many links");
            const std::string text = walk.ReadLink();
            link = here;
            if (text.empty()) return fail(FileErrorReason(walk.Error(), shown));
            if (const int error = walk.Follow(text)) return fail(FileErrorReason(error, "/"));
            break;
        }
        case PathWalk::Met::Found:
        case PathWalk::Met::Climb:
            if (met == PathWalk::Met::Found && !S_ISDIR(walk.Info().st_mode))
                return fail(it + " is " + NotAFolder(walk.Info(), special) + ", not a folder");
            if (const int error = walk.Enter()) {
                if (error == ENOENT || error == ENOTDIR || error == ELOOP) {  // changed meanwhile: looked at again
                    walk.Again();
                    break;
                }
                // ".." is not looked at before it is climbed: a folder that may not be entered is told here.
                if (met == PathWalk::Met::Climb && error == EACCES)
                    return fail("the folder " + Quoted(shown) + " may not be entered (its permissions forbid it)");
                return fail(FileErrorReason(error, shown));
            }
            if (step.Given()) shown = here;
            break;
        }
    }
    folder->fd_ = ::openat(walk.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder->fd_ >= 0) {
        folder->listable_ = true;
    } else if (errno == EACCES) {
        // A folder that may be written but not listed still takes files.
        folder->fd_ = walk.Release();
    } else {
        return fail(FileErrorReason(errno, path));
    }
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
