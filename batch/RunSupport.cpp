#include "RunSupport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "SafeFile.h"
#include "RunFiles.h"

namespace zenovaris {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

// The handler wakes the watchdog through a pipe: a write is all a handler may do.
int wakeWatchdog = -1;

// Who ends an interrupted process: the run, on its way out of main, or the watchdog. Whichever
// comes first; the other then stands back.
enum Ending : int { kNoOne, kTheRun, kTheWatchdog };
std::atomic<int> ending{kNoOne};

// How long a run has to stop by itself after an interrupt; the process ends within a second.
constexpr int kGraceMilliseconds = 800;

extern "C" void OnInterrupt(int)
{
    const int saved = errno;
    interrupted.store(true);
    const char wake = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeWatchdog, &wake, 1);
    errno = saved;
}

void Watch(int wakeUp)
{
    char wake;
    while (::read(wakeUp, &wake, 1) != 1) {
    }
    pollfd second{wakeUp, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMilliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&second, 1, static_cast<int>(left.count()) + 1) > 0) break;
    }
    int expected = kNoOne;
    if (!ending.compare_exchange_strong(expected, kTheWatchdog)) return;
    // No file is left under a temporary name; what was committed is whole and stays. The words
    // go out in one write, on a line of their own after a progress line.
    SafeFile::DiscardPendingTemporaries();
    std::string message = ::isatty(STDERR_FILENO) ? "\r\x1b[K" : "";
    message += "zenovaris-batch: interrupted, and ended before the run could stop by itself: the files written "
               "whole before that are kept, no partial file is left, and standard output may end in the middle "
               "of a sheet or line\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    ::_exit(kExitInterrupted);
}

// On the run's way out: the watchdog stands back, or, when it is already ending the process,
// the run waits for it rather than exit with a status of its own.
void RunEnds()
{
    int expected = kNoOne;
    if (ending.compare_exchange_strong(expected, kTheRun)) return;
    for (;;) ::pause();
}

}  // namespace

void Tell(std::FILE* err, const std::string& message) { std::fprintf(err, "zenovaris-batch: %s\n", message.c_str()); }

int CannotWrite(std::FILE* err, const std::string& what, const std::string& path, const std::string& reason)
{
    Tell(err, "cannot write " + what + ": " + reason);
    return IsSpecialFile(path) ? kExitBadInput : kExitWriteFailed;
}

std::uint64_t ClockSeed()
{
    return static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

std::uint64_t SeedOf(const BatchOptions& options) { return options.Seed.value_or(ClockSeed()); }

void TellSeed(std::FILE* err, const BatchOptions& options, std::uint64_t seed)
{
    if (!options.Seed) Tell(err, "seed " + std::to_string(seed) + " (give --seed " + std::to_string(seed) + " to repeat this run)");
}

int JobsFor(const BatchOptions& options, long long chunks)
{
    const int jobs = options.Jobs > 0 ? options.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(std::min<long long>(jobs, chunks));
}

Jobs::Jobs(int count, const std::function<void()>& work)
{
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads_.emplace_back(work);
}

void Jobs::Join()
{
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void CatchInterrupts()
{
    static std::once_flag caught;
    std::call_once(caught, [] {
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC) == 0) {
            ::fcntl(wake[1], F_SETFL, O_NONBLOCK);
            wakeWatchdog = wake[1];
            std::atexit(RunEnds);
            std::thread(Watch, wake[0]).detach();
        }
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        // A write waiting on a full pipe or a slow disk goes on after the interrupt: the run stops
        // between sheets, not in the middle of one, or the watchdog ends it.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    });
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

void Progress::Follow(const std::function<long long()>& done, const std::function<bool()>& stop)
{
    while (done() < total_ && !stop()) {
        Tell(done());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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

}  // namespace zenovaris
