#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// Parts every kind of run shares: the seed, interrupts and the progress line.

// Returns a seed from the clock.
std::uint64_t ClockSeed();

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
