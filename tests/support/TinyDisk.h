#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zenovaris {

// Mounts a tmpfs of `size` ("8k", "256k") on a folder for one test, and unmounts it however the
// test ends. Needs root; Error() says why it could not mount.
class TinyDisk {
public:
    explicit TinyDisk(const QString& folder, const char* size = "8k") : folder_(folder.toLocal8Bit())
    {
        const QByteArray options = "size=" + QByteArray(size);
        if (::mount("tmpfs", folder_.constData(), "tmpfs", 0, options.constData()) == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TinyDisk()
    {
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool Mounted() const { return mounted_; }
    QString Error() const { return error_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};

// Writes a filler file until the filesystem refuses another byte, then gives back `leave` bytes.
inline bool FillUp(const QString& path, int leave)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const QByteArray chunk(512, 'f');
    qint64 size = 0;
    for (ssize_t n; (n = ::write(fd, chunk.constData(), chunk.size())) > 0;) size += n;
    const bool full = errno == ENOSPC && size >= leave;
    const bool ok = full && ::ftruncate(fd, size - leave) == 0;
    ::close(fd);
    return ok;
}

}  // namespace zenovaris
