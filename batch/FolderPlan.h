#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "EarlierSheets.h"
#include "Names.h"
#include "Options.h"
#include "RunRecord.h"
#include "SheetFolder.h"

namespace zenovaris {

// What a run may do in the folder it writes into, decided before any sheet is written. Only files
// that the folder's record names, and that nobody has changed since, are this program's to replace
// or remove; a name this run must write that holds anything else stops the run before it starts.
struct FolderPlan {
    std::string Problem;  // why the run may not go on; "" when it may
    int ExitCode = 0;
    // What the record is to say before the first sheet: the sheets of earlier runs still there as
    // they wrote them, and this run, at work.
    RunRecord Record;
    std::optional<FileIdentity> RecordFile;               // the record file there now, which the new one replaces
    std::unordered_map<long long, FileIdentity> Replaced;  // by sheet number: the earlier file it replaces
    std::vector<FoundFile> Leftovers;    // earlier runs' sheets under names this run does not write
    std::vector<FoundFile> Temporaries;  // files an interrupted save of this user left
    long long Kept = 0;                  // files named as sheets that no run recorded, or changed since
    long long KeptReadOnly = 0;          // read-only leftovers, which are not removed
};

// Looks at the folder (holding its lock) for a run of these options and seed. `others` are the
// other files the run reads or writes, which no sheet it writes or removes may be.
FolderPlan PlanFolder(const SheetFolder& folder, const BatchOptions& options, const NameList& names, std::uint64_t seed,
                      const std::vector<std::string>& others);

}  // namespace zenovaris
