/*
 * Parses the command line and hands the run to one of three modes, whose result becomes the exit
 * status. Help is answered first, then statistics, which need no names; the names file is read
 * only for a replay or an ordinary batch.
 */
#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

#include "BatchRun.h"
#include "Names.h"
#include "Options.h"
#include "ReplayRun.h"
#include "RunSupport.h"
#include "StatsRun.h"

using namespace zenovaris;

int main(int argc, char* argv[])
{
    // From the start, so an interrupt while a large names file is read, or before the first
    // sheet, ends the run as any other does.
    CatchInterrupts();
    // The views point into argv, which outlives them.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = ParseOptions(args);
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        std::fprintf(stderr, "zenovaris-batch: %s (see zenovaris-batch --help)\n", error->Message.c_str());
        return kExitBadInput;
    }
    const BatchOptions& options = std::get<BatchOptions>(parsed);
    if (options.Help) {
        std::fputs(HelpText().c_str(), stdout);
        // fputs() may only fill the buffer, so the flush is what reveals a failed write, such as
        // to a full disk.
        return std::fflush(stdout) == 0 ? kExitDone : kExitWriteFailed;
    }
    if (options.Stats) return RunStats(options, stdout, stderr);
    NameList names;
    if (!options.NamesFile.empty()) {
        auto read = ReadNames(options.NamesFile);
        if (const auto* error = std::get_if<NamesError>(&read)) {
            std::fprintf(stderr, "zenovaris-batch: %s\n", error->Message.c_str());
            return kExitBadInput;
        }
        // `read` is deliberately not const, so the list can be moved out.
        names = std::move(std::get<NameList>(read));
    }
    if (!options.Replay.empty()) return RunReplay(options, names, stdout, stderr);
    return RunBatch(options, names, stdout, stderr);
}
