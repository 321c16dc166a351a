/*
 * Finds out whether two files named by options, or one of them and a sheet that --out would write,
 * are one and the same. SharedFileProblem resolves the given paths, compares them pair by pair,
 * then checks those lying in the output folder by reading their names with SheetNumber. The first
 * clash is returned as a message.
 */
#include "RunFiles.h"

#include <sys/stat.h>

namespace zenovaris {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

long long SheetNumber(std::string_view name, long long count)
{
    // The digits must be as wide as the count: with a count of 100, "character-007.txt" gives 7,
    // while "character-7.txt" and "character-101.txt" give 0.
    const std::size_t width = std::to_string(count).size();
    if (!name.starts_with("character-") || !name.ends_with(".txt")) return 0;
    const std::string_view digits = name.substr(10, name.size() - 14);
    if (digits.size() != width) return 0;
    long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= count ? number : 0;
}

std::string SharedFileProblem(const std::vector<RunFile>& files, const std::string& outDir, long long count)
{
    std::vector<WriteTarget> targets;
    for (const RunFile& file : files) {
        targets.push_back(file.Path.empty() ? WriteTarget() : ResolveWriteTarget(file.Path));
        // The entry stays, so that targets and files share their indexes; its reason keeps it out
        // of the folder check below.
        if (file.Path.empty()) targets.back().Reason = "not given";
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j)
            if (targets[i].SameFileAs(targets[j]))
                return files[i].Option + " " + Quoted(files[i].Path) + " and " + files[j].Option + " " + Quoted(files[j].Path) +
                       " are the same file; each needs a file of its own";
    struct stat out {};
    if (outDir.empty() || ::stat(outDir.c_str(), &out) != 0 || !S_ISDIR(out.st_mode)) return {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const WriteTarget& target = targets[i];
        // Device and inode match the folder however either path spells it.
        if (target.Reason.empty() && target.FolderDevice == out.st_dev && target.FolderInode == out.st_ino &&
            SheetNumber(target.Name, count) != 0)
            return files[i].Option + " " + Quoted(files[i].Path) + " is the sheet file " + Quoted(target.Name) +
                   " that --out writes into " + Quoted(outDir) + "; each needs a file of its own";
    }
    return {};
}

}  // namespace zenovaris
