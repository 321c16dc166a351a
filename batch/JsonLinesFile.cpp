#include "JsonLinesFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string Reason(int error)
{
    if (error == ENOSPC) return "the disk is full";
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

std::unique_ptr<JsonLinesFile> JsonLinesFile::Open(const std::string& path, std::FILE* standardOutput, std::string& error)
{
    std::unique_ptr<JsonLinesFile> file(new JsonLinesFile);
    if (path == "-") {
        file->standardOutput_ = standardOutput;
        return file;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Said as the PDF and the statistics files say it.
    struct stat info {};
    if (name.empty() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        error = "that is a folder, not a file";
        return nullptr;
    }
    if (::stat(folder.c_str(), &info) != 0) {
        error = errno == ENOENT ? "the folder \"" + folder + "\" does not exist" : Reason(errno);
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = "\"" + folder + "\" is a file, not a folder";
        return nullptr;
    }
    // Hidden and marked with the process, so it never looks like the finished file and two
    // runs into one folder do not meet.
    file->path_ = path;
    file->temporary_ = folder + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
    file->fd_ = ::open(file->temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file->fd_ < 0) {
        error = Reason(errno);
        return nullptr;
    }
    return file;
}

JsonLinesFile::~JsonLinesFile()
{
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

bool JsonLinesFile::Write(std::string_view lines)
{
    if (!error_.empty()) return false;
    if (standardOutput_) {
        if (std::fwrite(lines.data(), 1, lines.size(), standardOutput_) == lines.size()) return true;
        error_ = Reason(errno);
        return false;
    }
    while (!lines.empty()) {
        const ssize_t written = ::write(fd_, lines.data(), lines.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that takes nothing without an error would loop for ever; call it a full disk.
            error_ = Reason(written == 0 ? ENOSPC : errno);
            return false;
        }
        lines.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string JsonLinesFile::Commit()
{
    if (!error_.empty()) return error_;
    if (standardOutput_) return std::fflush(standardOutput_) == 0 ? std::string() : (error_ = Reason(errno));
    // The lines must be on the disk before the name points at them, or a crash soon after could
    // leave the name on an empty file. close() can report what write() did not (a network disk's
    // quota, say).
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
    if (error == 0) return {};
    ::unlink(temporary_.c_str());
    return error_ = Reason(error);
}
