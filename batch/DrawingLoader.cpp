#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ChartPicture.h"
#include "Drawing.h"
#include "Paper.h"
#include "WholeFile.h"

namespace {

std::string Reason(int error)
{
    if (error == ENOSPC) return "the disk is full";
    return std::error_code(error, std::generic_category()).message();
}

// The folder and the name in it, the folder named as the user wrote it ("." for none).
std::pair<std::string, std::string> FolderAndName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Returns "" when a file can be made at `path`, else the reason it cannot.
std::string CheckPlace(const std::string& path)
{
    const auto [folder, name] = FolderAndName(path);
    std::error_code error;
    if (name.empty() || std::filesystem::is_directory(path, error)) return "that is a folder, not a file";
    if (!std::filesystem::exists(folder, error)) return "the folder \"" + folder + "\" does not exist";
    if (!std::filesystem::is_directory(folder, error)) return "\"" + folder + "\" is a file, not a folder";
    return {};
}

// A file written under a hidden temporary name beside its own, which takes the name only once
// every byte is written and synced; dropped unfinished, it leaves nothing.
class StreamedFile {
public:
    // Returns "" once the file is open, else the reason it cannot be.
    std::string Open(const std::string& path)
    {
        if (std::string reason = CheckPlace(path); !reason.empty()) return reason;
        const auto [folder, name] = FolderAndName(path);
        path_ = path;
        temporary_ = folder + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) return Reason(errno);
        buffer_.reserve(kBuffer);
        return {};
    }

    ~StreamedFile()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temporary_.c_str());
        }
    }

    bool Write(const char* data, std::size_t size)
    {
        if (error_ != 0) return false;
        if (buffer_.size() + size > kBuffer && !Flush()) return false;
        if (size >= kBuffer) return WriteAll(data, size);
        buffer_.append(data, size);
        return true;
    }

    // Gives the file its name. Returns "" or the reason it failed (then nothing is left).
    std::string Commit()
    {
        if (error_ == 0 && Flush() && ::fsync(fd_) != 0) error_ = errno;
        const int fd = fd_;
        fd_ = -1;
        // close() can report what write() did not (a network disk's quota, say).
        if (::close(fd) != 0 && error_ == 0) error_ = errno;
        if (error_ == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
        if (error_ == 0) return {};
        ::unlink(temporary_.c_str());
        return Reason(error_);
    }

    // Why the file failed, "" while it has not.
    std::string Error() const { return error_ == 0 ? std::string() : Reason(error_); }

private:
    // cairo hands over a PDF in pieces of a few bytes to a few kilobytes.
    static constexpr std::size_t kBuffer = 1 << 18;

    bool Flush()
    {
        const bool written = WriteAll(buffer_.data(), buffer_.size());
        buffer_.clear();
        return written;
    }

    bool WriteAll(const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                // A write that takes nothing without an error would loop for ever: a full disk.
                error_ = written == 0 ? ENOSPC : errno;
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }

    std::string path_, temporary_;
    std::string buffer_;
    int fd_ = -1;
    int error_ = 0;
};

class FilePdfSink final : public PdfSink {
public:
    std::string Open(const PaperModule& paper, const std::string& path)
    {
        if (std::string reason = file_.Open(path); !reason.empty()) return reason;
        pdf_ = paper.OpenSheetPdf(Paper{}, [this](const char* data, std::size_t size) { return file_.Write(data, size); });
        return {};
    }

    bool Add(std::string_view sheetText) override { return pdf_->AddSheet(sheetText); }

    std::string Finish() override
    {
        if (!pdf_->Finish()) return Error();
        pdf_.reset();
        return file_.Commit();
    }

    std::string Error() const override
    {
        if (std::string reason = file_.Error(); !reason.empty()) return reason;
        return pdf_ ? pdf_->Error() : std::string();
    }

private:
    StreamedFile file_;
    std::unique_ptr<SheetPdf> pdf_;  // writes into file_, so goes first
};

const PaperModule* Module(std::string& error)
{
    std::string reason;
    const PaperModule* paper = LoadPaper(reason);
    if (paper == nullptr) error = "the drawing part of the program could not be loaded (" + reason + ")";
    return paper;
}

}  // namespace

std::unique_ptr<PdfSink> OpenPdfSink(const std::string& path, std::string& error)
{
    const PaperModule* paper = Module(error);
    if (paper == nullptr) return nullptr;
    auto sink = std::make_unique<FilePdfSink>();
    if (std::string reason = sink->Open(*paper, path); !reason.empty()) {
        error = std::move(reason);
        return nullptr;
    }
    return sink;
}

std::string DrawSurvivalChart(const SurvivalChart& chart, const std::string& path)
{
    if (std::string reason = CheckPlace(path); !reason.empty()) return reason;
    std::string error;
    const PaperModule* paper = Module(error);
    if (paper == nullptr) return error;
    std::string bytes;
    const PictureFormat format = path.ends_with(".svg") ? PictureFormat::Svg : PictureFormat::Png;
    if (std::string reason = paper->DrawChart(ChartPictureOf(chart), format,
                                              [&bytes](const char* data, std::size_t size) {
                                                  bytes.append(data, size);
                                                  return true;
                                              });
        !reason.empty())
        return reason;
    const auto [folder, name] = FolderAndName(path);
    return WriteWholeFile(folder, name, bytes);
}
