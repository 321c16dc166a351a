#include "WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string Reason(int error)
{
    if (error == ENOSPC) return "the disk is full";
    return std::error_code(error, std::generic_category()).message();
}

// Hidden and marked with the process, so it never looks like a sheet and two runs into one
// folder do not meet.
std::string TemporaryPath(const std::string& folder, const std::string& name)
{
    return folder + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error would loop for ever; call it a full disk.
        if (written == 0) errno = ENOSPC;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Returns 0, or the error of writing and closing `fd`; closes it either way.
int WriteAndClose(int fd, std::string_view bytes)
{
    int error = WriteAll(fd, bytes) ? 0 : errno;
    // close() can report what write() did not (a network disk's quota, say).
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// The portable way: a hidden temporary file renamed over the name.
std::string WriteThroughTemporary(const std::string& path, const std::string& temporary, std::string_view bytes)
{
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(temporary.c_str());  // left by a run of an earlier process with the same number
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) return Reason(errno);
    int error = WriteAndClose(fd, bytes);
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return {};
    ::unlink(temporary.c_str());
    return Reason(error);
}

}  // namespace

std::string WriteWholeFile(const std::string& folder, const std::string& name, std::string_view bytes)
{
    const std::string path = folder + "/" + name;
    const std::string temporary = TemporaryPath(folder, name);
    // A file with no name costs the folder one entry, not a create and a rename: in one folder
    // that doubles how many files the cores can write together. Where the file system cannot
    // make one, the portable way serves.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return WriteThroughTemporary(path, temporary, bytes);
        return Reason(errno);
    }
    if (!WriteAll(fd, bytes)) {
        const int error = errno;
        ::close(fd);  // the unnamed file goes with it
        return Reason(error);
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int error = 0;
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        error = errno;
        // An existing file gives way to the complete new one. Renaming a linked temporary file
        // over it would replace it in one step, but many cores renaming in one folder queue for
        // it (four times slower than one core alone); the name is only ever empty or whole.
        if (error == EEXIST)
            error = ::unlink(path.c_str()) == 0 && ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
                        ? 0
                        : errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        ::unlink(path.c_str());
    }
    if (error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return WriteThroughTemporary(path, temporary, bytes);
    return error == 0 ? std::string() : Reason(error);
}

std::string PrepareFolder(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error))
        return "it is a file, not a folder";
    std::filesystem::create_directories(path, error);
    if (error) return error.message();
    if (!std::filesystem::is_directory(path, error)) return "it is not a folder";
    const std::string probe = path + "/.zenovaris-batch-probe." + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Reason(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}
