/*
 * Decides, before a run writes anything, whether it may use its sheet folder, and what it will
 * replace, remove and record there. PlanFolder has LookAtEarlierSheets inspect the folder, then
 * Sort puts each file found into a Sorted list and fills the plan's replacements and leftovers.
 * InTheWay and OtherRunInTheWay read those lists and turn the first obstacle into a refusal, so
 * Sort must run before both. Only when no step refuses does FirstRecord build the record that
 * carries the earlier sheets over and adds this run. Nothing on disk is changed here.
 */
#include "FolderPlan.h"

#include <algorithm>
#include <thread>
#include <unistd.h>
#include <variant>

#include "RunSupport.h"

namespace zenovaris {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The first and last of a list of names, sorted: "a", "a" and "b", "a" ... "z".
std::string Some(std::vector<std::string> list)
{
    // The list is taken by value, so sorting leaves the caller's order alone. It must not be
    // empty, since front() and back() are read; callers test that first. Three names c, a, b come
    // out as "a" ... "c", two as "a" and "b".
    std::sort(list.begin(), list.end());
    std::string text = Quoted(list.front());
    if (list.size() > 1) text += (list.size() > 2 ? " ... " : " and ") + Quoted(list.back());
    return text;
}

// The files named as sheets, as they are shown, by what stands in the way of the run.
struct Sorted {
    // Under the names this run writes:
    std::vector<std::string> Links, HardLinked, NotRecorded, ReadOnly;
    std::string NotSheet;  // the first that is not a file at all, told; "" for none
    // Sheets of other runs, under any name, and those runs:
    std::vector<std::string> OtherRun;
    // Indexes into the found record's Runs, one for each sheet, so a run repeats here until
    // OtherRunInTheWay removes duplicates.
    std::vector<std::size_t> OtherRuns;
    // Under names this run does not write, neither recorded nor unchanged:
    std::vector<std::string> Kept;
};

bool Writable(int folder, const FoundSheet& file)
{
    // The mode bits are tested as well because root passes the access check even on a file with no
    // write bit; a sheet set to 0444 thus counts as read-only for every user.
    return ::faccessat(folder, file.Name.c_str(), W_OK, 0) == 0 && (file.Info.st_mode & 0222) != 0;
}

// Sorts the files found, and puts in the plan those the run replaces and those it removes once it
// is complete. Returns why the run may not go on, if a sheet leads to another file of the run.
std::optional<FolderRefusal> Sort(const SheetFolder& folder, const EarlierSheets& found, const OtherFiles& others,
                                  Sorted& sorted, FolderPlan& plan)
{
    const int fd = folder.Descriptor();
    for (const FoundSheet& file : found.Sheets) {
        // These two flags decide the rest: whether this run writes a sheet of that name, and
        // whether a recorded run wrote the file as it stands. A file can be both, for instance
        // when the same batch is repeated.
        const bool inTheWay = file.Number != 0;
        const bool ours = file.Run.has_value();
        const bool link = S_ISLNK(file.Info.st_mode);
        // A link is judged by the file it leads to, and one that leads nowhere has no target to
        // compare. Files neither in the way nor recorded are passed over, since the run never
        // touches them.
        if ((inTheWay || ours) && (!link || file.Followed) && others.Holds(link ? file.Target : file.Info))
            return FolderRefusal{"the sheet file " + Quoted(folder.Path() + "/" + file.Shown) +
                                     " leads to a file the run reads or writes besides; each needs a file of its own",
                                 kExitBadInput};
        // A recorded sheet that already holds this run's bytes is no conflict, so repeating a run
        // with the same seed and options needs no --replace. SameAsRun stays false for names
        // outside this run, so a larger earlier run's extra sheets do count.
        if (ours && !file.SameAsRun) sorted.OtherRuns.push_back(*file.Run);
        if (!inTheWay) {
            if (ours) {
                sorted.OtherRun.push_back(file.Shown);
                // A recorded file is a regular one that was read and has a single name, because
                // ReadSheets gives a Run to no other. Size and hash go along to identify the bytes
                // seen now. A read-only leftover does not stop the run; it is kept and counted.
                if (Writable(fd, file))
                    plan.Leftovers.push_back({file.Name, IdentityOf(file.Info), file.Size, file.Hash});
                else
                    ++plan.KeptReadOnly;
            } else if (S_ISREG(file.Info.st_mode) || link) {
                // These stop the run only where the folder has no readable record; otherwise they
                // are just counted in the plan.
                sorted.Kept.push_back(file.Shown);  // a folder or a device named as a sheet is no sheet
            }
            continue;
        }
        // The order of these tests matters: a link is not a regular file either, so it must be
        // caught before the next branch, and the write test comes last so that an unrecorded file
        // is reported as such even when it is read-only.
        if (link) {
            sorted.Links.push_back(file.Shown);
        } else if (!S_ISREG(file.Info.st_mode)) {
            if (sorted.NotSheet.empty())
                sorted.NotSheet = Quoted(folder.Path() + "/" + file.Shown) + " is " + KindOf(file.Info) + ", not a sheet";
        } else if (file.Links > 1) {
            sorted.HardLinked.push_back(file.Shown);
        } else if (!file.SameAsRun && !ours) {
            // A file with exactly the bytes this run would write gets past this even when no
            // record names it, as replacing it loses nothing.
            sorted.NotRecorded.push_back(file.Shown);
        } else if (!Writable(fd, file)) {
            sorted.ReadOnly.push_back(file.Shown);
        } else {
            // Sheets already holding the right bytes are entered too. Past the tests above, a file
            // that differs from this run's sheet must be recorded, so it belongs to another run.
            plan.Replaced[file.Number] = IdentityOf(file.Info);
            if (!file.SameAsRun) sorted.OtherRun.push_back(file.Shown);
        }
    }
    return std::nullopt;
}

// "a link", "3 links".
std::string Count(const std::vector<std::string>& list, const char* one, const char* many)
{
    return list.size() == 1 ? std::string("a ") + one : Plural(static_cast<long long>(list.size()), one, many);
}

const char* Them(const std::vector<std::string>& list) { return list.size() == 1 ? "it" : "them"; }

// Why the files under the names this run writes, or the files no record names, stop it, if they do.
std::optional<FolderRefusal> InTheWay(const std::string& out, const Sorted& sorted, const EarlierSheets& found)
{
    // The checks go from one kind of obstacle to the next and only the first is told, so a folder
    // with both links and read-only sheets reports the links.
    if (!sorted.Links.empty())
        return FolderRefusal{"the folder " + Quoted(out) + " holds " + Count(sorted.Links, "link", "links") + " under the " +
                                 (sorted.Links.size() == 1 ? "name of a sheet" : "names of sheets") + " this run writes (" +
                                 Some(sorted.Links) + "); a sheet is never written through a link: move " + Them(sorted.Links) +
                                 ", or give another folder",
                             kExitBadInput};
    if (!sorted.NotSheet.empty())
        return FolderRefusal{sorted.NotSheet + ", and this run writes a sheet under that name: move it, or give another folder",
                             kExitBadInput};
    if (const std::vector<std::string>& hardLinked = sorted.HardLinked; !hardLinked.empty())
        return FolderRefusal{"the folder " + Quoted(out) + " holds " + Count(hardLinked, "file", "files") + " under the " +
                                 (hardLinked.size() == 1 ? "name of a sheet" : "names of sheets") + " this run writes (" +
                                 Some(hardLinked) + ") with other hard links, so writing " + (hardLinked.size() == 1 ? "it" : "one") +
                                 " would change a file elsewhere too: move " + Them(hardLinked) + ", or give another folder",
                             kExitBadInput};
    // Without a record no file has a Run, so nothing shows who wrote these, and even files under
    // names this run does not write stop it. Both lists are joined for one message: two unrecorded
    // and three kept files are told as five.
    if (!found.Record && (!sorted.NotRecorded.empty() || !sorted.Kept.empty())) {
        std::vector<std::string> all = sorted.NotRecorded;
        all.insert(all.end(), sorted.Kept.begin(), sorted.Kept.end());
        return FolderRefusal{"the folder " + Quoted(out) + " holds " + Count(all, "file", "files") + " named as " +
                                 (all.size() == 1 ? "a sheet" : "sheets") + " (" + Some(all) + ") " +
                                 (found.Damaged ? "and a damaged record of the runs that wrote " + std::string(Them(all)) + " (\"" +
                                                      kRecordName + "\")"
                                                : "but no record of a run of this program that wrote " + std::string(Them(all))) +
                                 (all.size() == 1 ? ", so it cannot be told from a file of your own; move it elsewhere"
                                                  : ", so they cannot be told from files of your own; move them elsewhere") +
                                 ", or give another folder",
                             kExitBadInput};
    }
    // Here a record was read, so files under other names may stay; only those this run would
    // overwrite stop it.
    if (const std::vector<std::string>& notRecorded = sorted.NotRecorded; !notRecorded.empty())
        return FolderRefusal{"the folder " + Quoted(out) + " holds " + Count(notRecorded, "file", "files") + " under the " +
                                 (notRecorded.size() == 1 ? "name of a sheet" : "names of sheets") + " this run writes (" +
                                 Some(notRecorded) + ") that no run of this program recorded there, or that " +
                                 (notRecorded.size() == 1 ? "was" : "were") + " changed since, so " +
                                 (notRecorded.size() == 1 ? "it is" : "they are") + " kept: move " + Them(notRecorded) +
                                 ", or give another folder",
                             kExitBadInput};
    // Unlike the refusals above, this ends with the status of a failed write, not of bad input.
    if (const std::vector<std::string>& readOnly = sorted.ReadOnly; !readOnly.empty())
        return FolderRefusal{"cannot write sheets into the folder " + Quoted(out) + ": it holds " +
                                 Plural(static_cast<long long>(readOnly.size()), "read-only sheet", "read-only sheets") + " (" +
                                 Some(readOnly) + "), which " + (readOnly.size() == 1 ? "is" : "are") + " not replaced",
                             kExitWriteFailed};
    return std::nullopt;
}

// Why the sheets of other runs stop this one, if they do: without --replace they are never
// replaced or removed. A run without --seed that would have repeated the other one is told its seed.
std::optional<FolderRefusal> OtherRunInTheWay(const std::string& out, Sorted& sorted, const EarlierSheets& found,
                                              const BatchOptions& options, const RunIdentity& self)
{
    // With --replace the plan's replacements and leftovers stand as Sort entered them.
    if (sorted.OtherRun.empty() || options.Replace) return std::nullopt;
    std::string message = "the folder " + Quoted(out) + " already holds " +
                          Plural(static_cast<long long>(sorted.OtherRun.size()), "sheet", "sheets") + " of another run (" +
                          Some(sorted.OtherRun) + ")";
    std::vector<std::size_t>& runs = sorted.OtherRuns;
    // unique() drops only neighbours that are equal, hence the sort: 2, 0, 2 becomes 0, 2.
    std::sort(runs.begin(), runs.end());
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    // Gives the other run this run's seed, so that the comparison below asks whether the two
    // differ in nothing else. If the earlier run had seed 5 and this one drew 9 with the same
    // count, policy and names, the message offers --seed 5. With several runs no single seed would
    // repeat them all.
    RunIdentity reseeded = runs.size() == 1 ? found.Record->Runs[runs.front()].Identity : RunIdentity{};
    reseeded.Seed = self.Seed;
    if (options.Seed)
        message += "; give --replace to replace them, or another folder";
    else if (runs.size() == 1 && reseeded == self)
        message += ", and without --seed each run has a new seed; give --seed " +
                   std::to_string(found.Record->Runs[runs.front()].Identity.Seed) +
                   " to repeat that run, --replace to replace its sheets, or another folder for a second batch";
    else
        message += ", and without --seed each run has a new seed; give --replace to replace them, or another folder";
    return FolderRefusal{message, kExitBadInput};
}

// The record to write before any sheet: the earlier sheets as found, and this run at work.
RunRecord FirstRecord(const EarlierSheets& found, const RunIdentity& self)
{
    RunRecord first;
    // Maps a run's index in the old record to its index in the new one; empty until a sheet of
    // that run turns up. If only old run 2 still has sheets, it becomes run 0, and runs without
    // any are dropped.
    std::vector<std::optional<std::size_t>> runs(found.Record ? found.Record->Runs.size() : 0);
    for (const FoundSheet& file : found.Sheets) {
        // Files without a Run are left out, so a sheet changed since it was recorded loses its
        // entry.
        if (!file.Run) continue;
        std::optional<std::size_t>& index = runs[*file.Run];
        if (!index) {
            index = first.Runs.size();
            RecordedRun run = found.Record->Runs[*file.Run];
            // ReadSheets plays the sheets of a run marked Writing again to recognise them; with
            // name, size and hash listed, that is no longer needed.
            if (run.State == RunState::Writing) run.State = RunState::Stopped;  // its sheets are listed now
            first.Runs.push_back(run);
        }
        first.Sheets.push_back({file.Name, file.Size, file.Hash, *index});
    }
    // This run comes last, after the indexes given out above, and has no sheets listed yet. Marked
    // Writing, it lets a later run with the same names recognise its sheets by playing them again,
    // should this one be cut short.
    first.Runs.push_back({self, RunState::Writing});
    return first;
}

}  // namespace

FolderPlan PlanFolder(const SheetFolder& folder, const BatchOptions& options, const NameList& names, std::uint64_t seed,
                      const std::vector<std::string>& others)
{
    FolderPlan plan;
    // Moves the plan out, so a caller must return the result at once and not use the plan again.
    const auto refuse = [&plan](FolderRefusal refusal) {
        plan.Problem = std::move(refusal.Message);
        plan.ExitCode = refusal.ExitCode;
        return std::move(plan);
    };
    const OtherFiles otherFiles(others);
    const RunIdentity self{seed, options.Count, options.Policy, NamesIdentity(names)};
    // hardware_concurrency() may return 0 when the number is unknown, so at least one core is
    // used.
    const std::size_t cores =
        options.Jobs > 0 ? static_cast<std::size_t>(options.Jobs) : std::max(1u, std::thread::hardware_concurrency());
    auto looked = LookAtEarlierSheets(folder, self, names, cores, otherFiles);
    if (auto* refusal = std::get_if<FolderRefusal>(&looked)) return refuse(std::move(*refusal));
    // A reference into `looked`, which has to outlive every use of it below.
    const EarlierSheets& found = std::get<EarlierSheets>(looked);
    plan.RecordFile = found.RecordFile;
    plan.Temporaries = found.Temporaries;

    Sorted sorted;
    std::optional<FolderRefusal> refusal = Sort(folder, found, otherFiles, sorted, plan);
    // Each check runs only if the one before found nothing, so obstacles that --replace cannot
    // lift are told before the sheets of other runs.
    if (!refusal) refusal = InTheWay(folder.Path(), sorted, found);
    if (!refusal) refusal = OtherRunInTheWay(folder.Path(), sorted, found, options, self);
    if (refusal) return refuse(std::move(*refusal));
    plan.Kept = static_cast<long long>(sorted.Kept.size());
    plan.Record = FirstRecord(found, self);
    return plan;
}

}  // namespace zenovaris
