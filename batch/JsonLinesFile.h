#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Where the characters' JSON Lines go: a file that takes its name only once every line is
// written (the lines go to a hidden temporary file beside it until then), or standard output
// for the name "-".
class JsonLinesFile {
public:
    // Opens `path` ("-" for `standardOutput`). On failure returns nullptr and sets `error` to
    // the reason.
    static std::unique_ptr<JsonLinesFile> Open(const std::string& path, std::FILE* standardOutput, std::string& error);
    // Without a successful Commit(), nothing is left under the file's name, and an older file
    // there stays as it was.
    ~JsonLinesFile();
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;

    // Adds whole lines. Returns false once the file failed (then Error()).
    bool Write(std::string_view lines);
    // Writes what is left, syncs the file and gives it its name. Returns "" or the reason it failed.
    std::string Commit();
    const std::string& Error() const { return error_; }

private:
    JsonLinesFile() = default;

    std::FILE* standardOutput_ = nullptr;  // set for "-"
    int fd_ = -1;
    std::string path_, temporary_, error_;
};
