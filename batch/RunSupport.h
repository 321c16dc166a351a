#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Options.h"

namespace zenovaris {

// Parts every kind of run shares: the exit statuses, its messages, the seed, the jobs,
// interrupts and the progress line.

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitWriteFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitInterrupted = 130;

// Tells `message` on `err`, on a line of its own with the program's name.
void Tell(std::FILE* err, const std::string& message);

// Tells that the output `what` (`path`, "the PDF \"a.pdf\"") cannot be written, and why. Returns
// the exit status: a path that leads to a device, a pipe or a socket is a command line that cannot
// be used, any other a write that failed.
int CannotWrite(std::FILE* err, const std::string& what, const std::string& path, const std::string& reason);

// Returns a seed from the clock.
std::uint64_t ClockSeed();
// The run's seed: the one given, or one from the clock.
std::uint64_t SeedOf(const BatchOptions& options);
// Tells a seed that came from the clock, so that the run can be repeated; nothing when it was given.
void TellSeed(std::FILE* err, const BatchOptions& options, std::uint64_t seed);

// How many jobs share `chunks` chunks of work: --jobs, or one a core, and never more than chunks.
int JobsFor(const BatchOptions& options, long long chunks);

// The jobs of a run, each on a thread of its own, all doing `work` until it runs out.
class Jobs {
public:
    Jobs(int count, const std::function<void()>& work);
    ~Jobs() { Join(); }
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // Waits until every job is done.
    void Join();

private:
    std::vector<std::thread> threads_;
};

// Makes Ctrl-C and a polite kill (SIGTERM) set a flag instead of ending the process, so a run can
// stop between steps and remove its temporary files itself. A run still going a second after the
// interrupt (drawing a long sheet, or a write waiting on a full pipe) is ended then, or at once on
// a second interrupt: the temporary files it made are removed, it says so and exits with 130.
// Called again, it changes nothing.
void CatchInterrupts();
bool Interrupted();

// "done of total <things>, time left" on one line of a terminal, at most ten times a second;
// nothing when the stream is not a terminal.
class Progress {
public:
    Progress(std::FILE* err, long long total, std::string things);

    void Tell(long long done);
    // Tells what `done` says until it reaches the total or `stop` says the run stops.
    void Follow(const std::function<long long()>& done, const std::function<bool()>& stop);
    // Clears the line, so the next message starts on a clean one.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;

    std::FILE* err_;
    long long total_;
    std::string things_;
    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
};

// Returns "1 sheet" or "2 sheets".
std::string Plural(long long count, const char* one, const char* many);

}  // namespace zenovaris
