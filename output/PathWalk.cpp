/*
 * Resolves a path by holding one O_PATH descriptor and looking at the next part relative to it, so
 * links are followed by this code and not by the kernel. PartsOf cuts the path into a queue; Next
 * takes a part off the front and says what is there, and the caller answers with Enter, or with
 * ReadLink and Follow, which puts the link's own parts at the front. WalkToFile drives that loop
 * until the last part is found or free, then hands over the descriptor. ResolveWriteTarget turns
 * the result into device and inode numbers that SameFileAs compares. Failures travel as error
 * numbers until FileErrorReason words them.
 */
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
    // LinkText gives "" when the link cannot be read, which fails the slash test below. readlinkat
    // cuts long text silently, so a result that nearly fills the buffer is not believed either.
    std::string target = LinkText(AT_FDCWD, "/proc/self/fd/" + std::to_string(folder));
    return target.starts_with('/') && target.size() < PATH_MAX - 1 ? target : fallback;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    // A leading "." is dropped so that messages show "a/b" and not "./a/b"; the root already ends
    // in a slash, so "/" and "etc" give "/etc".
    if (folder.empty() || folder == ".") return name;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The parts of a path, empty ones (from doubled or trailing slashes) left out; `given` marks where
// the path given ends with each.
std::deque<PathWalk::Part> PartsOf(const std::string& path, bool given)
{
    // "a//b/" gives "a" ending at 1 and "b" ending at 4. Leading and trailing slashes leave no
    // trace in the result, so callers that care about them must test the text itself.
    std::deque<PathWalk::Part> parts;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        if (next > at) parts.push_back({path.substr(at, next - at), given ? next : std::string::npos});
        at = next + 1;
    }
    return parts;
}

// Whether a path ending in this part names a folder, whatever is there.
bool IsFolderName(const std::deque<PathWalk::Part>& parts)
{
    // No parts at all means "" or a path of slashes alone.
    return parts.empty() || parts.back().Name == "." || parts.back().Name == "..";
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
    // Error numbers the C library has no text for are given as a number, so that a report still
    // identifies them.
    if (text.empty() || text.starts_with("Unknown error"))
        return "the file could not be written (system error " + std::to_string(error) + ")";
    // The reason is put after a colon or in mid-sentence, so "Invalid argument" becomes "invalid
    // argument".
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
    // PathWalk::ReadLink takes errno after this returns "", so no call that may change it belongs
    // between the read and the return.
    if (length <= 0) return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

std::string OwnerName(uid_t uid)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // pw_name points into the buffer, so the name is copied into the returned string before the
    // buffer goes.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_name)
        return found->pw_name;
    return "the user " + std::to_string(uid);
}

// Both bits are needed: mode 1777 counts, while 0777 and 1755 do not.
bool IsSharedFolder(const struct stat& folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

PathWalk::PathWalk(const std::string& path)
    : parts_(PartsOf(path, true)), reached_(path.starts_with('/') ? "/" : ".")
{
    // O_PATH needs no read permission on the folder, so one that may be passed through but not
    // listed can still be walked.
    folder_ = ::open(reached_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) error_ = errno;
}

PathWalk::~PathWalk()
{
    if (folder_ >= 0) ::close(folder_);
}

PathWalk::Met PathWalk::Next()
{
    for (;;) {
        if (parts_.empty()) return Met::End;
        // A walk that a changing folder keeps sending back is given up, not walked for ever.
        if (looks_++ > 100000) {
            error_ = ELOOP;
            return Met::Unseen;
        }
        // The part leaves the queue before it is looked at: Last() then speaks of what follows it,
        // and Again() can put it back.
        part_ = parts_.front();
        parts_.pop_front();
        if (part_.Name == ".") continue;
        // Returned before the fstatat, so Info() still describes an earlier part after a Climb.
        if (part_.Name == "..") return Met::Climb;
        if (::fstatat(folder_, part_.Name.c_str(), &info_, AT_SYMLINK_NOFOLLOW) != 0) {
            error_ = errno;
            return error_ == ENOENT ? Met::Missing : Met::Unseen;
        }
        return S_ISLNK(info_.st_mode) ? Met::Link : Met::Found;
    }
}

int PathWalk::Enter()
{
    const bool climb = part_.Name == "..";
    // O_NOFOLLOW makes this fail if the folder was swapped for a link after Next() looked at it.
    // The old descriptor is closed only once the new one is open, so a failed Enter leaves the
    // walk where it was.
    const int next = ::openat(folder_, part_.Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return errno;
    ::close(folder_);
    folder_ = next;
    // Cutting the last name off the text would be wrong after a link, so a climb asks the system
    // for the real path.
    reached_ = climb ? RealPathOf(folder_, Joined(reached_, "..")) : Joined(reached_, part_.Name);
    return 0;
}

std::string PathWalk::ReadLink()
{
    // The leading :: is needed, as the member LinkText() hides the free function of that name.
    std::string text = ::LinkText(folder_, part_.Name);
    if (text.empty()) error_ = errno;
    return text;
}

int PathWalk::Follow(const std::string& text)
{
    ++links_;
    linkText_ = text;
    const std::deque<Part> more = PartsOf(text, false);
    // The link itself was already taken off, so for "a/b" with "a" a link to "x/y" the queue
    // becomes x, y, b.
    parts_.insert(parts_.begin(), more.begin(), more.end());
    if (!text.starts_with('/')) {
        // A relative link goes on from the folder that holds it, so the descriptor stays and only
        // the name for messages changes.
        reached_ = RealPathOf(folder_, reached_);
        return 0;
    }
    const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return errno;
    ::close(folder_);
    folder_ = top;
    reached_ = "/";
    return 0;
}

bool PathWalk::IsStrangersLink() const
{
    struct stat holder {};
    // Valid only between a Link from Next() and the call to Follow(), while folder_ is still the
    // folder holding the link and info_ the link's own.
    return ::fstat(folder_, &holder) == 0 && IsSharedFolder(holder) && info_.st_uid != ::geteuid() &&
           info_.st_uid != holder.st_uid;
}

int PathWalk::Release()
{
    const int folder = folder_;
    // The destructor closes only a descriptor of 0 or more, so the caller now holds the sole claim
    // to it; the walk cannot go on.
    folder_ = -1;
    return folder;
}

std::string WalkToFile(const std::string& path, WalkedPath& found)
{
    // The slash is tested apart because PartsOf drops it: "new/" would otherwise be taken for a
    // free file name "new".
    if (path.ends_with('/') || IsFolderName(PartsOf(path, true))) return "that is a folder, not a file";
    PathWalk walk(path);
    if (!walk.Started()) return FileErrorReason(walk.Error(), ".");
    // A fault met after a link is told with the link's text, to say where the link leads.
    const auto problem = [&](const std::string& why) {
        return walk.LinkText().empty() ? why : "it is a link to " + Quoted(walk.LinkText()) + ", and " + why;
    };
    const auto arrived = [&](bool exists, const std::string& name) {
        found.Exists = exists;
        if (exists) found.Info = walk.Info();
        found.Name = name;
        // Must come before Release(), after which the walk has no folder to ask about.
        found.Folder = RealPathOf(walk.Folder(), walk.Reached());
        found.FolderFd = walk.Release();
        return std::string();
    };
    for (;;) {
        const PathWalk::Met met = walk.Next();
        // The name is copied, but `here` below is a reference that changes with a successful Enter
        // or Follow; it is used only for messages about the folder the part was looked up in.
        const std::string part = walk.Looked().Name;
        const std::string& here = walk.Reached();
        const bool last = walk.Last();
        switch (met) {
        case PathWalk::Met::End: return arrived(false, {});  // not met: the last part is never entered
        case PathWalk::Met::Climb:
            if (const int error = walk.Enter()) return problem(FileErrorReason(error, here));
            break;
        // A last link to nothing ends here too: with "l" a link to "new.txt", Follow queued
        // "new.txt", and that is the name reported free.
        case PathWalk::Met::Missing:
            // The last part is free: a new file is made under it.
            if (last) return arrived(false, part);
            return problem("the folder " + Quoted(Joined(here, part)) + " does not exist");
        case PathWalk::Met::Unseen:
            // Looking up a name needs search permission on the folder, so EACCES here is not the
            // "cannot be written to" that FileErrorReason would say.
            if (walk.Error() == EACCES) return problem("the folder " + Quoted(here) + " may not be entered (its permissions forbid it)");
            if (walk.Error() == ENAMETOOLONG && !last) return problem("a folder's name in the path is too long for the file system");
            return problem(FileErrorReason(walk.Error(), here));
        case PathWalk::Met::Link: {
            // Forty links may be followed and the next is refused, the limit Linux itself uses;
            // this is what ends a link that leads to itself.
            if (walk.Links() >= 40) return problem(last ? "the name leads through too many links" : "the folder's path leads through too many links");
            const std::string where = Joined(here, part);
            if (walk.IsStrangersLink())
                return Quoted(where) + " is a link owned by " + OwnerName(walk.Info().st_uid) + " in " + Quoted(here) +
                       ", a folder anyone may write to; such a link is followed only when it is yours or the folder owner's";
            const std::string target = walk.ReadLink();
            if (target.empty()) return problem(FileErrorReason(walk.Error(), here));
            if (!last && walk.LinkText().empty()) {
                // A folder of the path that is a link to nothing: say so of the folder itself.
                struct stat led {};
                // Flags of 0 follow the whole chain of links. The test serves only the wording:
                // without it the walk would meet the missing part later and name that instead of
                // the link.
                if (::fstatat(walk.Folder(), part.c_str(), &led, 0) != 0 && errno == ENOENT)
                    return "the folder " + Quoted(where) + " is a link to " + Quoted(target) + ", which does not exist";
            }
            // Checked before Follow, which would lose a trailing slash in the target just as
            // PartsOf does for the path given.
            if (last && (target.ends_with('/') || IsFolderName(PartsOf(target, false))))
                return "it is a link to " + Quoted(target) + ", and that is a folder, not a file";
            if (const int error = walk.Follow(target)) return problem(FileErrorReason(error, "/"));
            break;
        }
        case PathWalk::Met::Found:
            // The last part counts as reached whatever its kind, a folder included; SafeFile
            // judges the kind afterwards from Info.
            if (last) return arrived(true, part);
            if (!S_ISDIR(walk.Info().st_mode)) return problem(Quoted(Joined(here, part)) + " is a file, not a folder");
            if (const int error = walk.Enter()) return problem(FileErrorReason(error, here));
            break;
        }
    }
}

WriteTarget ResolveWriteTarget(const std::string& path)
{
    WriteTarget target;
    WalkedPath found;
    target.Reason = path.size() >= PATH_MAX ? PathTooLongReason() : WalkToFile(path, found);
    // Nothing needs closing here, as FolderFd is set only when the walk arrives.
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
    // These stay zero for a free name, so they mean something only together with Exists.
    target.Device = found.Info.st_dev;
    target.Inode = found.Info.st_ino;
    target.Mode = found.Info.st_mode;
    return target;
}

bool WriteTarget::SameFileAs(const WriteTarget& other) const
{
    // Two targets that failed hold the same zeros and empty names and would otherwise compare
    // equal.
    if (!Reason.empty() || !other.Reason.empty()) return false;
    // Catches two hard links to one file, whose folders and names may differ.
    if (Exists && other.Exists && Device == other.Device && Inode == other.Inode) return true;
    // Settles names that are still free: "out.pdf" and "./out.pdf" share a folder inode and a name
    // before either exists.
    return FolderDevice == other.FolderDevice && FolderInode == other.FolderInode && Name == other.Name;
}

bool IsSpecialFile(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a device counts as one; a missing path or a folder gives
    // false.
    return ::stat(path.c_str(), &info) == 0 &&
           (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}
