#include "FolderRun.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BatchSheet.h"
#include "RunSupport.h"

namespace zenovaris {

namespace {

// The descriptors the process has open now.
long long OpenDescriptors()
{
    DIR* open = ::opendir("/proc/self/fd");
    if (open == nullptr) return 32;
    long long count = 0;
    while (::readdir(open) != nullptr) ++count;
    ::closedir(open);
    return count;
}

}  // namespace

std::unique_ptr<FolderRun> FolderRun::Take(const BatchOptions& options, const NameList& names, std::uint64_t seed,
                                           std::string& problem, int& exitCode)
{
    std::string reason;
    bool special = false;
    std::unique_ptr<SheetFolder> folder = SheetFolder::Prepare(options.OutDir, reason, special);
    if (!folder) {
        problem = "cannot write sheets into the folder \"" + options.OutDir + "\": " + reason;
        exitCode = special ? kExitBadInput : kExitWriteFailed;
        return nullptr;
    }
    if (std::string held = folder->Lock(); !held.empty()) {
        problem = std::move(held);
        exitCode = kExitBadInput;
        return nullptr;
    }
    std::unique_ptr<FolderRun> run(new FolderRun(options, std::move(folder)));
    run->plan_ = PlanFolder(*run->folder_, options, names, seed, {options.NamesFile, options.PdfFile, options.JsonFile, options.CardsFile});
    if (!run->plan_.Problem.empty()) {
        problem = std::move(run->plan_.Problem);
        exitCode = run->plan_.ExitCode;
        run->GiveUp();
        return nullptr;
    }
    run->recordFile_ = run->plan_.RecordFile;
    return run;
}

void FolderRun::GiveUp() const { folder_->RemoveMadeFolders(); }

std::string FolderRun::Start()
{
    for (const FoundFile& temporary : plan_.Temporaries)
        temporariesRemoved_ += RemoveIfUnchanged(folder_->Descriptor(), temporary, false);
    // The record names this run before its first sheet takes a name, so that whatever a kill
    // leaves, the next run can tell this run's sheets from files of the user's own.
    std::string reason = WriteRecord(plan_.Record);
    if (reason.empty()) reason = folder_->Sync();
    if (reason.empty()) return {};
    return "cannot write sheets into the folder \"" + options_.OutDir + "\": its record of the runs (\"" + kRecordName +
           "\") could not be written: " + reason;
}

std::size_t FolderRun::FitJobs(int& jobs, long long most)
{
    // Each sheet file open takes a few of the writer's descriptors: the jobs and their groups are
    // fitted to the descriptors the process may have, with room to spare for the other files of
    // the run.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 1;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    constexpr long long kDescriptorsPerFile = 3;
    const long long spare = static_cast<long long>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - OpenDescriptors() - 64;
    const long long open = std::max(1LL, spare / kDescriptorsPerFile);
    jobs = static_cast<int>(std::min<long long>(jobs, open));
    return static_cast<std::size_t>(std::clamp<long long>(open / jobs, 1, most));
}

std::string FolderRun::Pending::Add(long long number, const std::string& bytes)
{
    std::string name = SheetFileName(number, folder_.options_.Count);
    std::string reason;
    // A name is taken only where it is free, or holds an earlier run's sheet, unchanged, that this
    // run may replace; the writer checks that again just before the rename.
    const auto replaced = folder_.plan_.Replaced.find(number);
    std::unique_ptr<SafeFile> file = folder_.folder_->Open(
        name, reason, replaced == folder_.plan_.Replaced.end() ? std::nullopt : std::optional(replaced->second));
    if (file && (!file->Write(bytes) || !file->StartSync())) reason = file->Reason(), file.reset();
    if (!file) return "could not write \"" + folder_.options_.OutDir + "/" + name + "\": " + reason;
    sheets_.push_back({std::move(file), std::move(name), {number, static_cast<long long>(bytes.size()), Sha256(bytes)}});
    return {};
}

std::string FolderRun::Pending::Commit()
{
    // Sheet files are committed a group at a time: each is written and started on its way to the
    // disk; then the file system is synced once for the group, each file's own sync finds its bytes
    // there, and only then does any of them take its name. A sync per file, waited for before the
    // next file is written, made a run on a journalling disk some 25 times slower than none; each
    // file synced and named in turn, still three times.
    if (sheets_.empty()) return {};
    SafeFile::SyncFileSystem(folder_.folder_->Descriptor());
    std::size_t synced = 0;
    while (synced < sheets_.size() && sheets_[synced].File->Sync()) ++synced;
    std::size_t named = 0;
    std::vector<WrittenSheet> written;
    while (named < synced && sheets_[named].File->Commit().empty()) {
        sheets_[named].File.reset();
        written.push_back(sheets_[named].Written);
        ++named;
    }
    {
        // Counted only once the record will name them.
        std::lock_guard lock(folder_.writtenMutex_);
        folder_.sheets_.insert(folder_.sheets_.end(), written.begin(), written.end());
        folder_.written_ += static_cast<long long>(written.size());
    }
    std::string failure;
    if (named != sheets_.size())
        failure = "could not write \"" + folder_.options_.OutDir + "/" + sheets_[named].Name + "\": " + sheets_[named].File->Reason();
    sheets_.clear();
    return failure;
}

FolderRun::Ending FolderRun::Finish(bool whole)
{
    Ending ending;
    // The sheets of earlier runs that this one did not write over go once it is complete, each
    // only if it is still the file the record names, with the same bytes.
    if (whole && options_.Replace)
        for (const FoundFile& leftover : plan_.Leftovers)
            if (RemoveIfUnchanged(folder_->Descriptor(), leftover, true)) ending.Removed.push_back(leftover.Name);
    if (written_.load() == 0 && folder_->MadeItself()) {
        // Nothing to keep a record of, in a folder this run made.
        ::unlinkat(folder_->Descriptor(), kRecordName, 0);
        folder_->RemoveMadeFolders();
        return ending;
    }
    std::vector<RecordedSheet> own;
    own.reserve(sheets_.size());
    for (const WrittenSheet& sheet : sheets_) own.push_back({SheetFileName(sheet.Number, options_.Count), sheet.Size, sheet.Hash, 0});
    // A statement of its own, so that what it was made of is freed before the record's text is.
    const RunRecord after = RecordAfterRun(std::move(plan_.Record), std::move(own), ending.Removed, whole);
    ending.RecordProblem = WriteRecord(after);
    ending.FolderProblem = folder_->Sync();
    return ending;
}

// Writes the folder's record through the one writer, in place of the record there now, which is
// then the new one. Returns "" or the reason it failed.
std::string FolderRun::WriteRecord(const RunRecord& record)
{
    std::string reason;
    const std::unique_ptr<SafeFile> file = folder_->Open(kRecordName, reason, recordFile_);
    if (!file) return reason;
    if (!file->Write(record.Text()) || !file->Commit().empty()) return file->Reason();
    struct stat info {};
    recordFile_.reset();
    if (::fstatat(folder_->Descriptor(), kRecordName, &info, AT_SYMLINK_NOFOLLOW) == 0)
        recordFile_ = FileIdentity{info.st_dev, info.st_ino};
    return {};
}

}  // namespace zenovaris
