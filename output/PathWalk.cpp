#include "PathWalk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The real path of an open folder, for messages and for WriteTarget; `fallback` where the system
// cannot tell (no /proc, or a path longer than it names).
std::string RealPathOf(int folder, const std::string& fallback)
{
    std::string target = LinkText(AT_FDCWD, "/proc/self/fd/" + std::to_string(folder));
    return target.starts_with('/') && target.size() < PATH_MAX - 1 ? target : fallback;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder == ".") return name;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The parts of a path, empty ones (from doubled or trailing slashes) left out.
std::deque<std::string> PartsOf(const std::string& path)
{
    std::deque<std::string> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        if (next > at) parts.push_back(path.substr(at, next - at));
        at = next + 1;
    }
    return parts;
}

}  // namespace

std::string FileErrorReason(int error, const std::string& folder)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "the disk is full";
    case EROFS: return "the disk is read-only";
    case ENAMETOOLONG: return "the name is too long for the file system";
    case EACCES: return "the folder " + Quoted(folder) + " cannot be written to";
    case EPERM: return "the file may not be changed (it is locked)";
    case ELOOP: return "the name leads through too many links";
    case EFBIG: return "the file would be too big for the file system";
    case EIO: return "the disk could not be written to (an input/output error)";
    case ETXTBSY: return "the file is a program that is running";
    case EISDIR: return "that is a folder, not a file";
    case ENOTDIR: return "a part of the path is a file, not a folder";
    default: break;
    }
    std::string text = std::strerror(error);
    if (text.empty() || text.starts_with("Unknown error"))
        return "the file could not be written (system error " + std::to_string(error) + ")";
    if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string NotRegularFileReason(const struct stat& info)
{
    if (S_ISDIR(info.st_mode)) return "that is a folder, not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a regular file";
    if (S_ISFIFO(info.st_mode)) return "it is a named pipe (FIFO), not a regular file";
    if (S_ISSOCK(info.st_mode)) return "it is a socket, not a regular file";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    return {};
}

std::string PathTooLongReason() { return "the path is longer than the " + std::to_string(PATH_MAX) + " bytes the system allows"; }

std::string LinkText(int folder, const std::string& name)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length <= 0) return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

std::string OwnerName(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_name)
        return found->pw_name;
    return "the user " + std::to_string(uid);
}

bool IsSharedFolder(const struct stat& folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

std::string WalkToFile(const std::string& path, WalkedPath& found)
{
    std::deque<std::string> parts = PartsOf(path);
    if (parts.empty() || path.ends_with('/') || parts.back() == "." || parts.back() == "..")
        return "that is a folder, not a file";
    const bool absolute = path.starts_with('/');
    int folder = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return FileErrorReason(errno, ".");
    std::string here = absolute ? "/" : ".";  // the folder reached, as the user would name it
    std::string link;                         // the last link's text, to say where a link leads
    const auto problem = [&](const std::string& why) {
        ::close(folder);
        return link.empty() ? why : "it is a link to " + Quoted(link) + ", and " + why;
    };
    std::string name;
    for (int links = 0; !parts.empty();) {
        const std::string part = parts.front();
        parts.pop_front();
        const bool last = parts.empty();
        if (part == ".") continue;
        if (part == "..") {
            const int up = ::openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return problem(FileErrorReason(errno, here));
            ::close(folder);
            folder = up;
            here = RealPathOf(folder, Joined(here, ".."));
            continue;
        }
        struct stat info {};
        if (::fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && last) {
                name = part;
                break;
            }
            if (error == ENOENT) return problem("the folder " + Quoted(Joined(here, part)) + " does not exist");
            if (error == EACCES) return problem("the folder " + Quoted(here) + " may not be entered (its permissions forbid it)");
            if (error == ENAMETOOLONG && !last) return problem("a folder's name in the path is too long for the file system");
            return problem(FileErrorReason(error, here));
        }
        if (S_ISLNK(info.st_mode)) {
            if (++links > 40) return problem(last ? "the name leads through too many links" : "the folder's path leads through too many links");
            struct stat holder {};
            if (::fstat(folder, &holder) != 0) return problem(FileErrorReason(errno, here));
            const std::string where = Joined(here, part);
            if (IsSharedFolder(holder) && info.st_uid != ::geteuid() && info.st_uid != holder.st_uid) {
                ::close(folder);
                return Quoted(where) + " is a link owned by " + OwnerName(info.st_uid) + " in " + Quoted(here) +
                       ", a folder anyone may write to; such a link is followed only when it is yours or the folder owner's";
            }
            const std::string target = LinkText(folder, part);
            if (target.empty()) return problem(FileErrorReason(errno, here));
            if (!last && link.empty()) {
                // A folder of the path that is a link to nothing: say so of the folder itself.
                struct stat led {};
                if (::fstatat(folder, part.c_str(), &led, 0) != 0 && errno == ENOENT) {
                    ::close(folder);
                    return "the folder " + Quoted(where) + " is a link to " + Quoted(target) + ", which does not exist";
                }
            }
            link = target;
            std::deque<std::string> more = PartsOf(target);
            if (last && (target.ends_with('/') || more.empty() || more.back() == "." || more.back() == ".."))
                return problem("that is a folder, not a file");
            parts.insert(parts.begin(), more.begin(), more.end());
            if (target.starts_with('/')) {
                const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (top < 0) return problem(FileErrorReason(errno, "/"));
                ::close(folder);
                folder = top;
                here = "/";
            } else {
                here = RealPathOf(folder, here);
            }
            continue;
        }
        if (last) {
            found.Exists = true;
            found.Info = info;
            found.Name = part;
            found.FolderFd = folder;
            found.Folder = RealPathOf(folder, here);
            return {};
        }
        if (!S_ISDIR(info.st_mode)) return problem(Quoted(Joined(here, part)) + " is a file, not a folder");
        const int next = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return problem(FileErrorReason(errno, here));
        ::close(folder);
        folder = next;
        here = Joined(here, part);
    }
    // The last part is free: a new file is made under it.
    found.Exists = false;
    found.Name = name;
    found.FolderFd = folder;
    found.Folder = RealPathOf(folder, here);
    return {};
}

WriteTarget ResolveWriteTarget(const std::string& path)
{
    WriteTarget target;
    WalkedPath found;
    target.Reason = path.size() >= PATH_MAX ? PathTooLongReason() : WalkToFile(path, found);
    if (!target.Reason.empty()) return target;
    target.Folder = found.Folder;
    target.Name = found.Name;
    struct stat folder {};
    if (::fstat(found.FolderFd, &folder) == 0) {
        target.FolderDevice = folder.st_dev;
        target.FolderInode = folder.st_ino;
    }
    ::close(found.FolderFd);
    target.Exists = found.Exists;
    target.Device = found.Info.st_dev;
    target.Inode = found.Info.st_ino;
    target.Mode = found.Info.st_mode;
    return target;
}

bool WriteTarget::SameFileAs(const WriteTarget& other) const
{
    if (!Reason.empty() || !other.Reason.empty()) return false;
    if (Exists && other.Exists && Device == other.Device && Inode == other.Inode) return true;
    return FolderDevice == other.FolderDevice && FolderInode == other.FolderInode && Name == other.Name;
}

bool IsSpecialFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 &&
           (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}
