#include "SafeFile.h"

#include <acl/libacl.h>
#include <dlfcn.h>
#include <sys/acl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <type_traits>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zenovaris {

namespace {

// Bytes gathered before one write: a writer that hands over a few bytes at a time (a PDF's
// drawing) costs one system call per 64 KiB, not one per piece.
constexpr std::size_t kBuffered = 64 * 1024;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

int CloseKeepingError(int& fd)
{
    if (fd < 0) return 0;
    const int result = ::close(fd);
    fd = -1;
    return result == 0 ? 0 : errno;
}

// Why a name is not written: another file came to hold it since it was looked at.
std::string TakenMeanwhile(const std::string& name)
{
    return "another file took the name " + Quoted(name) + " while the file was written, and was left as it is";
}

bool UnnamedFilesWork()
{
    // A file with no name is given one through /proc; without /proc, named temporary files serve.
    static const bool work = ::access("/proc/self/fd", X_OK) == 0;
    return work;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A short name of its own: one made from a long file name would not fit.
std::string TemporaryName()
{
    unsigned long long value = 0;
    if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
        value = static_cast<unsigned long long>(::getpid()) * 2654435761ULL ^ static_cast<unsigned long long>(::clock());
    char name[32];
    std::snprintf(name, sizeof name, ".save-%016llx", value);
    return name;
}

int WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;  // taking nothing without an error would loop for ever
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int PwriteAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// Empties the file, writes `bytes` and syncs. Returns 0 or the error number.
int Rewrite(int fd, const std::string& bytes)
{
    if (::ftruncate(fd, 0) != 0) return errno;
    if (const int error = PwriteAll(fd, bytes)) return error;
    // Some file systems (FAT through FUSE) take a truncation without doing it: the old text's
    // tail would stay behind the new one.
    struct stat after {};
    if (::fstat(fd, &after) != 0) return errno;
    if (after.st_size != static_cast<off_t>(bytes.size())) {
        if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
        if (::fstat(fd, &after) != 0) return errno;
        if (after.st_size != static_cast<off_t>(bytes.size())) return EIO;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Whether a file system keeps no such thing as the one asked for (FAT keeps no owners or modes
// of its own): then the new file is already all the old one was in that respect.
bool KeptByNoOne(int error) { return error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

// Reads the whole file from its start. Returns 0 or the error number.
int ReadAll(int fd, std::string& bytes)
{
    bytes.clear();
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
}

int SyncFolderAt(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// The access-list library's calls, loaded on the first write over an old file: every start of
// the window would otherwise load and relocate a library that only a save over a file uses.
struct AccessLists {
    decltype(&::acl_get_file) GetFile = nullptr;
    decltype(&::acl_equiv_mode) EquivMode = nullptr;
    decltype(&::acl_set_fd) SetFd = nullptr;
    decltype(&::acl_free) Free = nullptr;
};

// Returns the calls, or nullptr where the library cannot be loaded. It stays loaded to the end.
const AccessLists* LoadAccessLists()
{
    static const AccessLists calls = [] {
        AccessLists found;
        void* library = ::dlopen("libacl.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return found;
        auto take = [library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
            return call != nullptr;
        };
        if (!take(found.GetFile, "acl_get_file") || !take(found.EquivMode, "acl_equiv_mode") ||
            !take(found.SetFd, "acl_set_fd") || !take(found.Free, "acl_free"))
            found = {};
        return found;
    }();
    return calls.Free != nullptr ? &calls : nullptr;
}

}  // namespace

// Every named temporary file of the process that is not yet committed or discarded, so that a
// process that must end at once can remove them: the folder's descriptor and the name.
namespace {
std::mutex temporariesMutex;
std::map<const void*, std::pair<int, std::string>> temporaries;
}  // namespace

struct SafeFile::Impl {
    std::string Path;    // as the caller named it
    std::string Folder;  // the real folder the file lies in
    std::string Name;
    int FolderFd = -1;
    bool SyncFolder = true;
    bool Exists = false;
    struct stat Old {};
    int Fd = -1;            // the new file, or the old one when written in place
    std::string Temporary;  // the new file's name while it has one
    bool InPlace = false;
    std::string Buffer;  // bytes not written yet; all of them when written in place
    bool Failed = false;
    bool Synced = false;  // the bytes are on the disk; only the name is left to give
    bool Committed = false;

    // The old file by a path through the folder's descriptor, which a long or changed path to the
    // folder cannot lead astray.
    std::string OldPath() const
    {
        return UnnamedFilesWork() ? ProcName(FolderFd) + "/" + Name : Folder + "/" + Name;
    }

    ~Impl()
    {
        if (Fd >= 0) ::close(Fd);
        if (!Temporary.empty() && !Committed) ::unlinkat(FolderFd, Temporary.c_str(), 0);
        Named({});
        if (FolderFd >= 0) ::close(FolderFd);
    }

    // Gives the new file the temporary name `name`, or none, and keeps the list of them true.
    void Named(std::string name)
    {
        std::lock_guard lock(temporariesMutex);
        Temporary = std::move(name);
        if (Temporary.empty()) temporaries.erase(this);
        else temporaries[this] = {FolderFd, Temporary};
    }

    // Makes the new file in the folder, with no name where the file system allows. Returns 0 or
    // the error number.
    int MakeTemporary(mode_t mode)
    {
        if (UnnamedFilesWork()) {
            Fd = ::openat(FolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            if (Fd >= 0) return 0;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = TemporaryName();
            // Listed before it exists: a process ended at once in between removes nothing else,
            // as the name is new.
            Named(name);
            Fd = ::openat(FolderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (Fd >= 0) return 0;
            if (errno != EEXIST) break;
        }
        const int error = errno;
        Named({});
        return error;
    }

    void DiscardTemporary()
    {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
        if (!Temporary.empty()) ::unlinkat(FolderFd, Temporary.c_str(), 0);
        Named({});
    }

    // Gives the new file the name it was opened for, only if that is still free: "" or why not.
    std::string TakeFreeName()
    {
        if (Temporary.empty()) {
            if (::linkat(AT_FDCWD, ProcName(Fd).c_str(), FolderFd, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
            return errno == EEXIST ? TakenMeanwhile(Name) : FileErrorReason(errno, Folder);
        }
        int result = ::renameat2(FolderFd, Temporary.c_str(), FolderFd, Name.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // A file system that cannot rename without replacing: a second name fails on a taken one
            // just as well.
            result = ::linkat(FolderFd, Temporary.c_str(), FolderFd, Name.c_str(), 0);
            if (result == 0) {
                ::unlinkat(FolderFd, Temporary.c_str(), 0);
            } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
                // Nor a second name (FAT): the name is looked up just before the rename, in
                // whatever case the file system matches names.
                struct stat taken {};
                if (::fstatat(FolderFd, Name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return TakenMeanwhile(Name);
                result = ::renameat(FolderFd, Temporary.c_str(), FolderFd, Name.c_str());
            }
        }
        if (result != 0) return errno == EEXIST ? TakenMeanwhile(Name) : FileErrorReason(errno, Folder);
        Named({});
        return {};
    }

    // Gives the new file all the old one had: owner and group, extended attributes, access list
    // and mode. Returns false where it cannot, and then the old file must be written in place.
    bool CopyMetadata()
    {
        const std::string old = OldPath();
        struct stat made {};
        if (::fstat(Fd, &made) != 0) return false;
        if ((made.st_uid != Old.st_uid || made.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
            return false;
        // A file system that keeps no modes gives every file the same one; it cannot be set, nor need be.
        if (::fchmod(Fd, made.st_mode & 07777) != 0 && KeptByNoOne(errno))
            return (made.st_mode & 07777) == (Old.st_mode & 07777);

        // The security label is the system's to give; the access list is copied below.
        const ssize_t size = ::llistxattr(old.c_str(), nullptr, 0);
        if (size < 0 && errno != ENOTSUP) return false;
        if (size > 0) {
            std::string names(static_cast<std::size_t>(size), '\0');
            const ssize_t got = ::llistxattr(old.c_str(), names.data(), names.size());
            if (got < 0) return false;
            names.resize(static_cast<std::size_t>(got));
            for (std::size_t at = 0; at < names.size();) {
                const std::string attribute(names.c_str() + at);
                at += attribute.size() + 1;
                if (attribute.empty() || attribute == "security.selinux" || attribute.starts_with("system.posix_acl_"))
                    continue;
                std::string value(65536, '\0');
                const ssize_t length = ::lgetxattr(old.c_str(), attribute.c_str(), value.data(), value.size());
                if (length < 0) return false;
                if (::fsetxattr(Fd, attribute.c_str(), value.data(), static_cast<std::size_t>(length), 0) != 0) return false;
            }
        }

        // The old file's access list replaces whatever the folder's default list gave the new
        // file: it must grant what the old one granted, no more.
        const AccessLists* lists = LoadAccessLists();
        if (lists == nullptr) return false;
        if (acl_t acl = lists->GetFile(old.c_str(), ACL_TYPE_ACCESS)) {
            const bool extended = lists->EquivMode(acl, nullptr) != 0;
            const int result = lists->SetFd(Fd, acl);
            const int error = errno;
            lists->Free(acl);
            if (result != 0 && (extended || (error != ENOTSUP && error != ENOSYS))) return false;
        } else if (errno != ENOTSUP && errno != ENOSYS) {
            return false;
        }
        // The mode last: a new owner may clear the set-user and set-group bits, and the access
        // list sets the group bits.
        return ::fchmod(Fd, Old.st_mode & 07777) == 0;
    }
};

SafeFile::SafeFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SafeFile::~SafeFile() = default;

namespace {

std::unique_ptr<SafeFile> Refuse(const std::string& path, const std::string& why, std::string& error, std::string* reason)
{
    error = SaveFailure(path, why);
    if (reason) *reason = why;
    return nullptr;
}

}  // namespace

std::string SaveFailure(const std::string& path, std::string reason)
{
    if (reason.empty()) reason = "the file could not be written";
    if (!reason.ends_with('.')) reason += '.';
    return "Could not save " + Quoted(path) + ": " + reason;
}

// Opening is the same for both ways in, once the file is found.
struct SafeFileOpener {
    static std::unique_ptr<SafeFile> Begin(std::unique_ptr<SafeFile::Impl> file, std::string& error, std::string* reason)
    {
        SafeFile::Impl& f = *file;
        const auto refuse = [&](const std::string& why) { return Refuse(f.Path, why, error, reason); };
        if (!f.Exists) {
            if (const int failure = f.MakeTemporary(0666)) return refuse(FileErrorReason(failure, f.Folder));
            return std::unique_ptr<SafeFile>(new SafeFile(std::move(file)));
        }
        if (const std::string kind = NotRegularFileReason(f.Old); !kind.empty()) return refuse(kind);
        // As the kernel protects files in a shared folder from an open that would create them:
        // another user's file there is written only where the folder's owner owns it, whatever
        // the system's settings say.
        if (struct stat folder {}; ::fstat(f.FolderFd, &folder) == 0 && IsSharedFolder(folder) &&
                                   f.Old.st_uid != ::geteuid() && f.Old.st_uid != folder.st_uid)
            return refuse("the file belongs to " + OwnerName(f.Old.st_uid) + " and lies in " + Quoted(f.Folder) +
                          ", a folder anyone may write to, where another user's file is not written");
        if (::faccessat(f.FolderFd, f.Name.c_str(), W_OK, 0) != 0) {
            if (errno == EACCES) return refuse("the file is read-only");
            return refuse(FileErrorReason(errno, f.Folder));
        }
        // A new file renamed over the old one is the safest save (the old text stays whole until
        // the new one is complete), but only where the new file can be all the old one was.
        if (f.Old.st_nlink == 1 && ::faccessat(f.FolderFd, ".", W_OK | X_OK, 0) == 0) {
            const int failure = f.MakeTemporary(0600);
            // A full disk stops the save; any other refusal of a new file leaves writing in place.
            if (failure == ENOSPC || failure == EDQUOT || failure == EIO) return refuse(FileErrorReason(failure, f.Folder));
            if (failure == 0 && f.CopyMetadata()) return std::unique_ptr<SafeFile>(new SafeFile(std::move(file)));
            f.DiscardTemporary();
        }
        if (const std::string why = OpenInPlace(f); !why.empty()) return refuse(why);
        return std::unique_ptr<SafeFile>(new SafeFile(std::move(file)));
    }

    // Opens the old file to be written over; "" or why not.
    static std::string OpenInPlace(SafeFile::Impl& f)
    {
        // Not blocking: if the name was swapped for a FIFO since it was looked at, opening must not wait.
        f.Fd = ::openat(f.FolderFd, f.Name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (f.Fd < 0) {
            if (errno == EACCES && ::faccessat(f.FolderFd, f.Name.c_str(), W_OK, 0) == 0)
                return "the file can be written but not read, so its old text could not be kept while saving";
            if (errno == EACCES) return "the file is read-only";
            return FileErrorReason(errno, f.Folder);
        }
        struct stat info {};
        if (::fstat(f.Fd, &info) != 0) return FileErrorReason(errno, f.Folder);
        if (!S_ISREG(info.st_mode)) return "it is not a regular file";
        if (info.st_dev != f.Old.st_dev || info.st_ino != f.Old.st_ino) return TakenMeanwhile(f.Name);
        f.InPlace = true;
        return {};
    }
};

std::unique_ptr<SafeFile> SafeFile::Open(const std::string& path, std::string& error, std::string* reason)
{
    if (path.empty()) return Refuse(path, "no file name was given", error, reason);
    if (path.size() >= PATH_MAX) return Refuse(path, PathTooLongReason(), error, reason);
    // Whatever the path leads to, followed by the system: a pipe behind /dev/stdout has no name to
    // be followed to.
    if (struct stat info {}; ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        std::string kind = NotRegularFileReason(info);
        if (S_ISFIFO(info.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr) kind = "it is a pipe, not a regular file";
            std::free(real);
        }
        return Refuse(path, kind, error, reason);
    }
    WalkedPath found;
    if (const std::string why = WalkToFile(path, found); !why.empty()) return Refuse(path, why, error, reason);
    auto file = std::make_unique<Impl>();
    file->Path = path;
    file->Folder = found.Folder;
    file->Name = found.Name;
    file->FolderFd = found.FolderFd;
    file->Exists = found.Exists;
    file->Old = found.Info;
    return SafeFileOpener::Begin(std::move(file), error, reason);
}

std::unique_ptr<SafeFile> SafeFile::OpenIn(int folder, const std::string& folderPath, const std::string& name,
                                           std::string& error, std::string* reason, std::optional<FileIdentity> mayReplace)
{
    const std::string path = folderPath + "/" + name;
    struct stat info {};
    const bool exists = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return Refuse(path, FileErrorReason(errno, folderPath), error, reason);
    if (exists && S_ISLNK(info.st_mode))
        return Refuse(path, "it is a link (to " + Quoted(LinkText(folder, name)) + "), and a file of this folder is never written through a link",
                      error, reason);
    // A FUSE file system may still give the count of names from before a name was removed: it is asked afresh.
    if (struct statx fresh {}; exists && S_ISREG(info.st_mode) && info.st_nlink > 1 &&
                               ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, STATX_NLINK, &fresh) == 0)
        info.st_nlink = fresh.stx_nlink;
    if (exists && S_ISREG(info.st_mode) && info.st_nlink > 1)
        return Refuse(path, "the file has other names (hard links), and a file of this folder is never written through one", error, reason);
    if (exists && (!mayReplace || mayReplace->Device != info.st_dev || mayReplace->Inode != info.st_ino))
        return Refuse(path, NotRegularFileReason(info).empty() ? "the name is taken by another file" : NotRegularFileReason(info), error, reason);
    auto file = std::make_unique<Impl>();
    file->Path = path;
    file->Folder = folderPath;
    file->Name = name;
    file->FolderFd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (file->FolderFd < 0) return Refuse(path, FileErrorReason(errno, folderPath), error, reason);
    file->SyncFolder = false;
    file->Exists = exists;
    file->Old = info;
    return SafeFileOpener::Begin(std::move(file), error, reason);
}

bool SafeFile::Fail(int error)
{
    impl_->Failed = true;
    reason_ = FileErrorReason(error, impl_->Folder);
    error_ = SaveFailure(impl_->Path, reason_);
    return false;
}

bool SafeFile::Write(const void* data, std::size_t size)
{
    Impl& f = *impl_;
    if (f.Failed || f.Committed) return !f.Failed;
    const char* bytes = static_cast<const char*>(data);
    if (f.InPlace) {
        f.Buffer.append(bytes, size);
        return true;
    }
    if (f.Buffer.size() + size < kBuffered) {
        f.Buffer.append(bytes, size);
        return true;
    }
    if (const int error = WriteAll(f.Fd, f.Buffer.data(), f.Buffer.size())) return Fail(error);
    f.Buffer.clear();
    if (const int error = WriteAll(f.Fd, bytes, size)) return Fail(error);
    return true;
}

bool SafeFile::StartSync()
{
    Impl& f = *impl_;
    if (f.Failed || f.Committed || f.InPlace) return !f.Failed;
    if (const int error = WriteAll(f.Fd, f.Buffer.data(), f.Buffer.size())) return Fail(error);
    f.Buffer.clear();
    // Only a start: a file system without it loses nothing, the sync at Commit() does the work.
    ::sync_file_range(f.Fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool SafeFile::Sync()
{
    Impl& f = *impl_;
    if (f.Failed || f.Committed || f.InPlace || f.Synced) return !f.Failed;
    if (const int error = WriteAll(f.Fd, f.Buffer.data(), f.Buffer.size())) return Fail(error);
    f.Buffer.clear();
    if (::fdatasync(f.Fd) != 0) return Fail(errno);
    f.Synced = true;
    return true;
}

void SafeFile::SyncFileSystem(int folder) { ::syncfs(folder); }

std::string SafeFile::Commit()
{
    Impl& f = *impl_;
    if (f.Failed) return error_;
    if (f.Committed) return {};
    if (!f.InPlace) {
        if (!f.Synced) {
            if (const int error = WriteAll(f.Fd, f.Buffer.data(), f.Buffer.size())) return Fail(error), error_;
            f.Buffer.clear();
            // The bytes reach the disk before the name does, so a power loss cannot leave the name
            // on an empty file.
            if (::fdatasync(f.Fd) != 0) return Fail(errno), error_;
            f.Synced = true;
        }
        if (!f.Exists) {
            // A new file takes a name that was free only if it still is: a file that took it
            // meanwhile, or one the folder holds under it in another case, is never written over.
            if (const std::string why = f.TakeFreeName(); !why.empty()) {
                f.Failed = true;
                reason_ = why;
                return error_ = SaveFailure(f.Path, why);
            }
            f.Committed = true;
        }
        if (!f.Committed && f.Temporary.empty()) {
            // An old file is replaced in one step, by a rename: the name holds the old file or
            // the new one, never neither. The unnamed file needs a name to be renamed from.
            for (int attempt = 0; attempt < 100 && f.Temporary.empty(); ++attempt) {
                const std::string name = TemporaryName();
                if (::linkat(AT_FDCWD, ProcName(f.Fd).c_str(), f.FolderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    f.Named(name);
                else if (errno != EEXIST)
                    return Fail(errno), error_;
            }
            if (f.Temporary.empty()) return Fail(EEXIST), error_;
        }
        if (!f.Committed) {
            // Only the file that was looked at is replaced: another that took its name meanwhile is not.
            if (struct stat now {}; ::fstatat(f.FolderFd, f.Name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
                                    now.st_dev != f.Old.st_dev || now.st_ino != f.Old.st_ino) {
                f.Failed = true;
                reason_ = TakenMeanwhile(f.Name);
                return error_ = SaveFailure(f.Path, reason_);
            }
            if (::renameat(f.FolderFd, f.Temporary.c_str(), f.FolderFd, f.Name.c_str()) != 0) {
                const int error = errno;
                // A mount point, a sticky folder: the old file is written in place after all.
                const bool inPlace = f.Exists && (error == EBUSY || error == EPERM || error == EACCES || error == EXDEV);
                std::string bytes;
                const int read = inPlace ? ReadAll(f.Fd, bytes) : 0;
                f.DiscardTemporary();
                if (!inPlace || read != 0) return Fail(inPlace ? read : error), error_;
                if (const std::string why = SafeFileOpener::OpenInPlace(f); !why.empty()) {
                    reason_ = why;
                    error_ = SaveFailure(f.Path, why);
                    f.Failed = true;
                    return error_;
                }
                f.Buffer = std::move(bytes);
                return Commit();
            }
            f.Named({});
            f.Committed = true;
        }
        CloseKeepingError(f.Fd);
        // The new name is in place; a folder that cannot be synced only makes it less durable.
        if (f.SyncFolder) SyncFolderAt(UnnamedFilesWork() ? ProcName(f.FolderFd) : f.Folder);
        return {};
    }

    // In place: the old text is kept in memory and written back if the new one cannot be written whole.
    std::string old;
    if (const int error = ReadAll(f.Fd, old)) {
        f.Failed = true;
        reason_ = "its old text could not be read (" + FileErrorReason(error, {}) + ")";
        return error_ = SaveFailure(f.Path, reason_);
    }
    int error = Rewrite(f.Fd, f.Buffer);
    if (error == 0) error = CloseKeepingError(f.Fd);
    if (error == 0) {
        f.Committed = true;
        return {};
    }
    // Put the old text back, through a new descriptor if the failure came at closing.
    int restore = 0;
    if (f.Fd >= 0) {
        restore = Rewrite(f.Fd, old);
    } else {
        int again = ::openat(f.FolderFd, f.Name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        restore = again < 0 ? errno : Rewrite(again, old);
        if (restore == 0) restore = CloseKeepingError(again);
        if (again >= 0) ::close(again);
    }
    if (restore == 0) restore = CloseKeepingError(f.Fd);
    f.Failed = true;
    reason_ = FileErrorReason(error, f.Folder);
    if (restore != 0)
        reason_ += ", and its old text could not be put back (" + FileErrorReason(restore, {}) + ")";
    else
        reason_ += "; the file keeps its old text";
    return error_ = SaveFailure(f.Path, reason_);
}

int SafeFile::SyncFolder(int folder) { return ::fsync(folder) == 0 ? 0 : errno; }

bool SafeFile::IsTemporaryName(std::string_view name)
{
    constexpr std::string_view kStart = ".save-";
    if (name.size() != kStart.size() + 16 || !name.starts_with(kStart)) return false;
    return name.substr(kStart.size()).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void SafeFile::DiscardPendingTemporaries()
{
    std::lock_guard lock(temporariesMutex);
    for (const auto& [file, name] : temporaries) ::unlinkat(name.first, name.second.c_str(), 0);
    temporaries.clear();
}

}  // namespace zenovaris
