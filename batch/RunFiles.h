#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SafeFile.h"

namespace zenovaris {

// The files a run is given and makes: which of them are one file. Every file the batch program
// writes goes through SafeFile, and its path through the path layer (PathWalk.h).

// An input or output file of a run, named by its option.
struct RunFile {
    std::string Option;  // "--names", "--pdf", ...
    std::string Path;    // "" when not given
};

// Says which two of the files (and the sheets `--out` would write into `outDir`, numbered 1 to
// `count`) are one file, comparing the files the paths lead to; "" when none are.
std::string SharedFileProblem(const std::vector<RunFile>& files, const std::string& outDir, long long count);

// Whether `name` is the name of a sheet among `count`, as SheetFileName gives it; its number or 0.
long long SheetNumber(std::string_view name, long long count);

}  // namespace zenovaris
