#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "SafeFile.h"

namespace zenovaris {

// Where the characters' JSON Lines go: a file through the one file writer, which takes its name
// only once every line is written, or standard output for the name "-".
class JsonLinesFile {
public:
    // Opens `path` ("-" for `standardOutput`). On failure returns nullptr and sets `error` to
    // the reason.
    static std::unique_ptr<JsonLinesFile> Open(const std::string& path, std::FILE* standardOutput, std::string& error);

    // Adds whole lines. Returns false once the file failed (then Error()).
    bool Write(std::string_view lines);
    // Syncs the file and gives it its name, or flushes standard output. Returns "" or the reason
    // it failed. Without it, nothing is left under the file's name and an older file stays whole.
    std::string Commit();
    const std::string& Error() const { return error_; }

private:
    std::FILE* standardOutput_ = nullptr;  // set for "-"
    std::unique_ptr<SafeFile> file_;
    std::string error_;
};

}  // namespace zenovaris
