#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

#include "Names.h"
#include "RunRecord.h"
#include "SheetFolder.h"

namespace zenovaris {

// What a run finds in its --out folder before it writes anything: the record of the runs before
// it, the files named as sheets, each read and told apart by what it holds, and the temporary
// files that interrupted saves left.

// A file found in the sheet folder, as it was when looked at.
struct FoundFile {
    std::string Name;
    FileIdentity Identity;
    long long Size = 0;
    Digest Hash{};
    unsigned long Links = 1;  // its names, all in this folder
};

// A file named as a sheet, found in the folder.
struct FoundSheet {
    std::string Name;   // as this program names it
    std::string Shown;  // as the folder lists it (in capitals, say, where the file system ignores case)
    struct stat Info {};
    long long Number = 0;     // this run's sheet of that name; 0 for none
    unsigned long Links = 0;  // its names, those of temporary files left beside it aside
    bool Read = false;        // its bytes were read, and then:
    long long Size = 0;
    Digest Hash{};
    bool SameAsRun = false;          // it holds what this run writes there
    std::optional<std::size_t> Run;  // the recorded run that wrote it as it is
    bool Followed = false;           // a link that leads to a file, `Target`
    struct stat Target {};
};

struct EarlierSheets {
    std::optional<RunRecord> Record;        // the folder's record, when it is there, trusted and whole
    bool Damaged = false;                   // a record is there, but cannot be read
    std::optional<FileIdentity> RecordFile;  // the record file there now
    std::vector<FoundSheet> Sheets;
    std::vector<FoundFile> Temporaries;  // files an interrupted save of this user left
};

// Why a run may not write into its folder, and the exit status it ends with.
struct FolderRefusal {
    std::string Message;
    int ExitCode = 0;
};

// The other files a run reads or writes, the paths' links followed: no sheet may be one of them.
class OtherFiles {
public:
    explicit OtherFiles(const std::vector<std::string>& paths);
    bool Holds(const struct stat& info) const;

private:
    std::vector<FileIdentity> files_;
};

// Looks at the folder (holding its lock) for the run `self`, whose names are `names`, reading on
// up to `cores` cores. The record is refused when it is not this user's own plain file of its own.
std::variant<EarlierSheets, FolderRefusal> LookAtEarlierSheets(const SheetFolder& folder, const RunIdentity& self,
                                                                const NameList& names, std::size_t cores,
                                                                const OtherFiles& others);

FileIdentity IdentityOf(const struct stat& info);

// What something that is not a regular file is: "a folder", "a device", ...
std::string KindOf(const struct stat& info);

// Removes a file found before if it is still that file, with the same bytes when `sameBytes`.
// Returns whether it was removed.
bool RemoveIfUnchanged(int folder, const FoundFile& file, bool sameBytes);

}  // namespace zenovaris
