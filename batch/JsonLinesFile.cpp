/*
 * Sends lines to the sink chosen in Open and keeps the first failure in error_, which blocks every
 * later write and the commit.
 */
#include "JsonLinesFile.h"

#include <cerrno>

namespace zenovaris {

std::unique_ptr<JsonLinesFile> JsonLinesFile::Open(const std::string& path, std::FILE* standardOutput, std::string& error)
{
    auto lines = std::make_unique<JsonLinesFile>();
    if (path == "-") {
        lines->standardOutput_ = standardOutput;
        return lines;
    }
    // The text put in `sentence` is dropped; the caller gets only `error`.
    std::string sentence;
    lines->file_ = SafeFile::Open(path, sentence, &error);
    if (!lines->file_) return nullptr;
    return lines;
}

bool JsonLinesFile::Write(std::string_view lines)
{
    if (!error_.empty()) return false;
    if (file_) {
        if (file_->Write(lines)) return true;
        error_ = file_->Reason();
        return false;
    }
    if (std::fwrite(lines.data(), 1, lines.size(), standardOutput_) == lines.size()) return true;
    error_ = FileErrorReason(errno, ".");
    return false;
}

std::string JsonLinesFile::Commit()
{
    // After a failed write the file is not committed, so it cannot take its name with lines
    // missing.
    if (!error_.empty()) return error_;
    if (file_) {
        if (!file_->Commit().empty()) error_ = file_->Reason();
        return error_;
    }
    // fwrite may only have filled the buffer, so a full disk can first show here.
    if (std::fflush(standardOutput_) != 0) error_ = FileErrorReason(errno, ".");
    return error_;
}

}  // namespace zenovaris
