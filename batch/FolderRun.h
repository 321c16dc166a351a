#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FolderPlan.h"
#include "Names.h"
#include "Options.h"
#include "RunRecord.h"
#include "SafeFile.h"
#include "SheetFolder.h"

namespace zenovaris {

// One run's work in its --out folder: the folder taken and looked at before any other output is
// opened, the record naming the run before its first sheet takes a name, the sheets named a group
// at a time, and, once the run ends, the earlier runs' sheets it replaces removed and the record
// brought up to date.
class FolderRun {
    // A sheet file that took its name.
    struct WrittenSheet {
        long long Number = 0;
        long long Size = 0;
        Digest Hash{};
    };

public:
    // Takes the folder for the run (made where missing, and locked) and plans what the run may do
    // there. Returns nullptr, with what to tell and the exit status, when the run may not go on.
    static std::unique_ptr<FolderRun> Take(const BatchOptions& options, const NameList& names, std::uint64_t seed,
                                           std::string& problem, int& exitCode);

    // For a run that ends before its first sheet: the folders made for it go again.
    void GiveUp() const;

    // Removes what an interrupted save of this user left, now that the folder is this run's, and
    // writes the record naming the run. Returns "" or what to tell.
    std::string Start();

    // Fits the jobs to the descriptors the process may have, each job keeping a group of sheet
    // files open. Returns how many sheet files a job keeps open at once, at most `most`.
    static std::size_t FitJobs(int& jobs, long long most);

    // One job's sheet files, each written and started on its way to the disk, not yet named.
    class Pending {
    public:
        Pending(FolderRun& folder, std::size_t group) : folder_(folder), group_(group) {}

        // Writes sheet `number` under its own name's temporary file. Returns "" or what to tell.
        std::string Add(long long number, const std::string& bytes);
        // Whether the group is as large as it gets.
        bool Full() const { return sheets_.size() >= group_; }
        // Names the group's files, counted as written once the record will name them: those synced
        // before one that fails are whole and take their names, it does not. Returns "" or what to
        // tell.
        std::string Commit();

    private:
        struct Sheet {
            std::unique_ptr<SafeFile> File;
            std::string Name;
            WrittenSheet Written;
        };
        FolderRun& folder_;
        std::size_t group_;
        std::vector<Sheet> sheets_;
    };

    // The sheet files that took their names so far.
    long long Written() const { return written_.load(); }

    // How the folder was left.
    struct Ending {
        std::vector<std::string> Removed;  // the earlier runs' sheets removed
        std::string RecordProblem;         // why the record could not be brought up to date; ""
        std::string FolderProblem;         // why the folder could not be synced; ""
    };
    // Once every job is done: the earlier runs' sheets this run did not write over are removed when
    // it is `whole` and may replace them, and the record names what the folder holds now.
    Ending Finish(bool whole);

    const FolderPlan& Plan() const { return plan_; }
    long long TemporariesRemoved() const { return temporariesRemoved_; }

private:
    FolderRun(const BatchOptions& options, std::unique_ptr<SheetFolder> folder) : options_(options), folder_(std::move(folder)) {}
    std::string WriteRecord(const RunRecord& record);

    const BatchOptions& options_;
    std::unique_ptr<SheetFolder> folder_;
    FolderPlan plan_;
    std::optional<FileIdentity> recordFile_;  // the record there now
    long long temporariesRemoved_ = 0;
    std::atomic<long long> written_{0};
    std::mutex writtenMutex_;
    std::vector<WrittenSheet> sheets_;  // each sheet file that took its name, for the record
};

}  // namespace zenovaris
