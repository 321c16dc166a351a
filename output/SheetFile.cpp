#include "SheetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QString Failure(const QString& path, QString reason)
{
    if (reason.isEmpty()) reason = QStringLiteral("the file could not be written");
    if (!reason.endsWith(u'.')) reason += u'.';
    return QStringLiteral("Could not save \"%1\": %2").arg(path, reason);
}

// What went wrong, in plain words. `folder` is named where the fault is the folder's.
QString Reason(int error, const QString& folder)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case EROFS: return QStringLiteral("the disk is read-only");
    case ENAMETOOLONG: return QStringLiteral("the name is too long for the file system");
    case EACCES: return QStringLiteral("the folder \"%1\" cannot be written to").arg(folder);
    case EPERM: return QStringLiteral("the file may not be changed (it is locked)");
    case ELOOP: return QStringLiteral("the name leads through too many links");
    case EFBIG: return QStringLiteral("the file would be too big for the file system");
    case EIO: return QStringLiteral("the disk could not be written to (an input/output error)");
    case ETXTBSY: return QStringLiteral("the file is a program that is running");
    case EISDIR: return QStringLiteral("that is a folder, not a file");
    case ENOTDIR: return QStringLiteral("a part of the path is a file, not a folder");
    default: break;
    }
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    if (text.isEmpty() || text.startsWith(QLatin1String("Unknown error")))
        return QStringLiteral("the file could not be written (system error %1)").arg(error);
    return text.left(1).toLower() + text.mid(1);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
    // Returns 0, or the error number when closing failed (a network disk may say so only here).
    int Close()
    {
        if (fd_ < 0) return 0;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes all of `bytes` at the start of the file. Returns 0 or the error number.
int WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::pwrite(fd, bytes.constData() + done, bytes.size() - done, done);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        done += written;
    }
    return 0;
}

// Empties the file, writes `bytes` and syncs. Returns 0 or the error number.
int Rewrite(int fd, const QByteArray& bytes)
{
    if (::ftruncate(fd, 0) != 0) return errno;
    if (const int error = WriteAll(fd, bytes)) return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Reads the whole file from its start. Returns 0 or the error number.
int ReadAll(int fd, QByteArray& bytes)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    bytes.clear();
    bytes.reserve(info.st_size);
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        bytes.append(chunk, got);
        at += got;
    }
}

// Saves over an existing file in place: the file keeps its inode, so its other names, its mode,
// its owner and its attributes stay as they are. The old text is kept in memory and written
// back if the new one cannot be written whole.
QString SaveInPlace(const QString& path, const QByteArray& name, const QByteArray& bytes)
{
    // Not blocking: if the name was swapped for a FIFO since it was looked at, opening must not wait.
    Descriptor fd(::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == EACCES && ::access(name.constData(), W_OK) == 0)
            return Failure(path, QStringLiteral("the file can be written but not read, so its old "
                                                "text could not be kept while saving"));
        if (errno == EACCES) return Failure(path, QStringLiteral("the file is read-only"));
        return Failure(path, Reason(errno, QFileInfo(path).absolutePath()));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return Failure(path, Reason(errno, {}));
    if (!S_ISREG(info.st_mode)) return Failure(path, QStringLiteral("it is not a regular file"));

    QByteArray old;
    if (const int error = ReadAll(fd.Get(), old))
        return Failure(path, QStringLiteral("its old text could not be read (%1)").arg(Reason(error, {})));
    int error = Rewrite(fd.Get(), bytes);
    if (error == 0) error = fd.Close();
    if (error == 0) return {};

    // Put the old text back, through a new descriptor if the failure came at closing.
    int restore = 0;
    if (fd.Get() >= 0) {
        restore = Rewrite(fd.Get(), old);
    } else {
        Descriptor again(::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        restore = again.Get() < 0 ? errno : Rewrite(again.Get(), old);
        if (restore == 0) restore = again.Close();
    }
    if (restore == 0) restore = fd.Close();
    const QString reason = Reason(error, QFileInfo(path).absolutePath());
    if (restore != 0)
        return Failure(path, reason + QStringLiteral(", and its old text could not be put back (%1)")
                                          .arg(Reason(restore, {})));
    return Failure(path, reason + QStringLiteral("; the file keeps its old text"));
}

enum class Outcome { Saved, Failed, NotHere };  // NotHere: a new file cannot take this one's place

// Writes the bytes to a new file in the same folder and renames it over `name`. For an existing
// file (`old` given), the new file takes its mode, owner and group first; where it cannot, or
// where the rename is refused, nothing is left behind and the answer is NotHere.
Outcome SaveByRename(const QString& path, const QByteArray& name, const QByteArray& bytes,
                     const struct stat* old, QString& message)
{
    const QString folderPath = QFileInfo(path).absolutePath();
    const QByteArray folder = QFile::encodeName(folderPath);
    // A short name of its own: a temporary name made from a long file name would not fit.
    QByteArray temporary;
    Descriptor fd;
    for (int attempt = 0; attempt < 100 && fd.Get() < 0; ++attempt) {
        temporary = folder + "/.sheet-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd.Reset(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0 && errno != EEXIST) break;
    }
    if (fd.Get() < 0) {
        const int error = errno;
        // A full disk stops the save; any other refusal of a new file leaves writing in place.
        if (old && error != ENOSPC && error != EDQUOT && error != EIO) return Outcome::NotHere;
        message = Failure(path, Reason(error, folderPath));
        return Outcome::Failed;
    }
    const auto discard = [&] { ::unlink(temporary.constData()); };

    if (old) {
        struct stat made {};
        // The owner first: changing it may clear the set-user and set-group bits of the mode.
        bool kept = ::fstat(fd.Get(), &made) == 0;
        if (kept && (made.st_uid != old->st_uid || made.st_gid != old->st_gid))
            kept = ::fchown(fd.Get(), old->st_uid, old->st_gid) == 0;
        kept = kept && ::fchmod(fd.Get(), old->st_mode & 07777) == 0;
        if (!kept) {
            discard();
            return Outcome::NotHere;
        }
    }
    int error = WriteAll(fd.Get(), bytes);
    if (error == 0 && ::fsync(fd.Get()) != 0) error = errno;
    if (error == 0) error = fd.Close();
    if (error != 0) {
        discard();
        message = Failure(path, Reason(error, folderPath));
        return Outcome::Failed;
    }
    if (::rename(temporary.constData(), name.constData()) != 0) {
        const int renameError = errno;
        discard();
        if (old) return Outcome::NotHere;  // a sticky folder, a mount point: write in place
        message = Failure(path, Reason(renameError, folderPath));
        return Outcome::Failed;
    }
    // The new name is in place; a folder that cannot be synced only makes it less durable.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return Outcome::Saved;
}

// Whether the file has extended attributes (an access list among them) that a new file would not
// have. The security label is left out: the system gives a new file the label its folder calls for.
bool HasOwnAttributes(const QByteArray& name)
{
    const ssize_t size = ::listxattr(name.constData(), nullptr, 0);
    if (size <= 0) return false;  // none, or a file system without them
    QByteArray names(size, '\0');
    const ssize_t got = ::listxattr(name.constData(), names.data(), names.size());
    if (got < 0) return true;  // they changed meanwhile: keep whatever they are now
    for (const QByteArray& attribute : names.left(got).split('\0'))
        if (!attribute.isEmpty() && attribute != "security.selinux") return true;
    return false;
}

// Follows symbolic links to the file they name, so that a save keeps the link a link.
QString ResolveLinks(const QString& path)
{
    QString target = path;
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink()) return target;
        target = info.symLinkTarget();
    }
    return target;  // a loop: the system's own answer (too many links) comes later
}

}  // namespace

QString SaveBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty()) return Failure(path, QStringLiteral("no file name was given"));
    const QFileInfo given(path);
    if (given.isDir()) return Failure(path, QStringLiteral("that is a folder, not a file"));
    const QFileInfo folder(given.absolutePath());
    if (!folder.exists())
        return Failure(path, QStringLiteral("the folder \"%1\" does not exist").arg(folder.filePath()));
    if (!folder.isDir())
        return Failure(path, QStringLiteral("\"%1\" is a file, not a folder").arg(folder.filePath()));

    const QString target = ResolveLinks(given.absoluteFilePath());
    const QByteArray name = QFile::encodeName(target);
    const QString targetFolder = QFileInfo(target).absolutePath();
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno != ENOENT) return Failure(path, Reason(errno, targetFolder));
        // A new file: complete under a name of its own before it takes the chosen name.
        QString message;
        SaveByRename(path, name, bytes, nullptr, message);
        return message;
    }
    if (S_ISDIR(info.st_mode)) return Failure(path, QStringLiteral("that is a folder, not a file"));
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return Failure(path, QStringLiteral("it is a device, not a regular file"));
    if (S_ISFIFO(info.st_mode))
        return Failure(path, QStringLiteral("it is a named pipe (FIFO), not a regular file"));
    if (!S_ISREG(info.st_mode)) return Failure(path, QStringLiteral("it is a socket, not a regular file"));
    if (::access(name.constData(), W_OK) != 0) {
        if (errno == EACCES) return Failure(path, QStringLiteral("the file is read-only"));
        return Failure(path, Reason(errno, targetFolder));
    }

    // A new file renamed over the old one is the safest save (the old text stays whole until the
    // new one is complete), but only where the new file can be all the old one was: the only name
    // of its inode, with no extended attributes or access lists that would be lost, in a folder
    // that takes the rename.
    const bool renameKeepsAll =
        info.st_nlink == 1 && !HasOwnAttributes(name) &&
        ::access(QFile::encodeName(targetFolder).constData(), W_OK | X_OK) == 0;
    if (renameKeepsAll) {
        QString message;
        if (SaveByRename(path, name, bytes, &info, message) != Outcome::NotHere) return message;
    }
    return SaveInPlace(path, name, bytes);
}

QString SaveSheet(const QString& path, const QString& sheetText)
{
    return SaveBytes(path, (sheetText + QStringLiteral("\r\n")).toUtf8());
}
