#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SafeFile.h"

// Every file the batch program writes goes through SafeFile: it appears under its name only once
// complete, replaces an old file in one step and keeps what the old file was.

// Writes `bytes` to the file `name` in `folder`. Returns "" or the reason it failed.
std::string WriteWholeFile(const std::string& folder, const std::string& name, std::string_view bytes);

// An input or output file of a run, named by its option.
struct RunFile {
    std::string Option;  // "--names", "--pdf", ...
    std::string Path;    // "" when not given
};

// Says which two of the files (and the sheets `--out` would write into `outDir`, numbered 1 to
// `count`) are one file, comparing the files the paths lead to; "" when none are.
std::string SharedFileProblem(const std::vector<RunFile>& files, const std::string& outDir, long long count);

// Whether `path` leads to something that is not a file at all (a device, a pipe, a socket): no
// output may go there, and the command line is refused as it stands.
bool IsSpecialFile(const std::string& path);

// Whether `name` is the name of a sheet among `count`, as SheetFileName gives it; its number or 0.
long long SheetNumber(std::string_view name, long long count);
