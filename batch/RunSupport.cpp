/*
 * Gives a run its clock seed, an interrupt flag and a progress line. The signal handler only sets
 * the flag, so after CatchInterrupts a run ends early only where its own code asks Interrupted().
 * Progress redraws one line in place, so Clear belongs before any other message on that stream.
 */
#include "RunSupport.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

extern "C" void OnInterrupt(int) { interrupted.store(true); }

}  // namespace

std::uint64_t ClockSeed()
{
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // A write waiting on a full pipe or a slow disk goes on after the interrupt: the run stops
    // between sheets, not in the middle of one.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted.load(); }

Progress::Progress(std::FILE* err, long long total, std::string things)
    : err_(err), total_(total), things_(std::move(things)), shown_(::isatty(::fileno(err)) != 0)
{
}

void Progress::Tell(long long done)
{
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string left = "--:--";
    // With nothing done there is no rate, and the division would be by zero. Otherwise the pace so
    // far is projected: 250 of 1000 after 30 seconds gives 30 * 750 / 250 = 90, shown as 1:30.
    if (done > 0) {
        const auto seconds =
            static_cast<long long>(elapsed * static_cast<double>(total_ - done) / static_cast<double>(done));
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
        left = text;
    }
    std::fprintf(err_, "\r%lld of %lld %s, %s left ", done, total_, things_.c_str(), left.c_str());
    std::fflush(err_);
    drawn_ = true;
}

void Progress::Clear()
{
    // Tell sets drawn_ only on a terminal, so a redirected stream never receives the erase code.
    if (!drawn_) return;
    std::fputs("\r\x1b[K", err_);
    drawn_ = false;
}

std::string Plural(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
