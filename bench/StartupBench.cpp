// Start-up and memory benchmark: starts the program's window and a bare Qt window of the same
// size alternately, each until its first paint and then quitting, and compares the wall time
// from spawn to exit, the CPU time and the peak resident memory of the two. A third window,
// the bare one with one line of text, shows how much of the difference any text costs.
//
//   bench-startup [--runs N]        on the display in DISPLAY (bench/run-startup.sh makes one)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kTarget = 1.15;

struct Sample {
    double WallMs = 0;
    double CpuMs = 0;
    double PeakMiB = 0;
};

struct Probe {
    const char* Label;
    std::string Path;
    std::string PhasesFile;
    std::vector<Sample> Samples;
};

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Nearest-rank percentile, p in [0, 100].
double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

template <typename F>
std::vector<double> Column(const std::vector<Sample>& samples, F field)
{
    std::vector<double> out;
    for (const Sample& s : samples) out.push_back(field(s));
    return out;
}

double Ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// Runs the probe once and measures it from spawn to reaped exit; exits on any failure.
Sample RunOnce(const Probe& probe, bool recordPhases)
{
    std::vector<std::string> args{probe.Path};
    if (recordPhases) args.insert(args.end(), {"--phases", probe.PhasesFile});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, probe.Path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench-startup: cannot start %s\n", probe.Path.c_str());
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench-startup: %s failed (status %d); is DISPLAY a working X server?\n",
                     probe.Path.c_str(), status);
        std::exit(1);
    }
    const auto end = std::chrono::steady_clock::now();

    Sample s;
    s.WallMs = std::chrono::duration<double, std::milli>(end - start).count();
    s.CpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    s.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
    return s;
}

// The medians of the three phases the probe wrote: application, window, show to first paint.
std::array<double, 3> MedianPhases(const std::string& file)
{
    std::array<std::vector<double>, 3> columns;
    std::ifstream in(file);
    double a = 0, w = 0, p = 0;
    while (in >> a >> w >> p) {
        columns[0].push_back(a);
        columns[1].push_back(w);
        columns[2].push_back(p);
    }
    return {Median(columns[0]), Median(columns[1]), Median(columns[2])};
}

void PrintUsage()
{
    std::puts("usage: bench-startup [--runs N]\n"
              "Runs the program's window, a bare Qt window and one with a line of text alternately on\n"
              "the display in DISPLAY, N times each (default 30), and prints their start-up time and\n"
              "peak memory.\n"
              "bench/run-startup.sh BUILD_DIR [N] provides a private Xvfb display and session bus.");
}

}  // namespace

int main(int argc, char* argv[])
{
    int runs = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            PrintUsage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((display == nullptr || *display == '\0') && (platform == nullptr || *platform == '\0')) {
        std::fputs("bench-startup: DISPLAY is not set; run it through bench/run-startup.sh BUILD_DIR\n", stderr);
        return 1;
    }

    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("bench-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    Probe bare{"bare Qt window", (here / "bench-startup-bare").string(), (scratch / "bare").string(), {}};
    Probe text{"bare + one text line", (here / "bench-startup-text").string(), (scratch / "text").string(), {}};
    Probe program{"zenovaris-chargen", (here / "bench-startup-form1").string(), (scratch / "form1").string(), {}};
    const std::array<Probe*, 3> probes{&bare, &text, &program};

    // One start of each first, so all find the libraries and fonts in the page cache.
    for (Probe* probe : probes) RunOnce(*probe, false);

    // Alternating, and turning which goes first in each round, so that a slow spell of the
    // machine or the display falls on all alike.
    std::vector<double> wallRatios, cpuRatios, memRatios, textWallRatios, textMemRatios;
    for (int i = 0; i < runs; ++i) {
        std::array<Sample, 3> round;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(i)) % probes.size();
            round[which] = RunOnce(*probes[which], true);
        }
        for (std::size_t k = 0; k < probes.size(); ++k) probes[k]->Samples.push_back(round[k]);
        const Sample& b = round[0];
        const Sample& t = round[1];
        const Sample& p = round[2];
        wallRatios.push_back(p.WallMs / b.WallMs);
        cpuRatios.push_back(p.CpuMs / b.CpuMs);
        memRatios.push_back(p.PeakMiB / b.PeakMiB);
        textWallRatios.push_back(p.WallMs / t.WallMs);
        textMemRatios.push_back(p.PeakMiB / t.PeakMiB);
    }

    std::printf("Start-up to first paint and quit, %d rounds of alternating runs on DISPLAY=%s%s%s\n\n", runs,
                display != nullptr ? display : "", platform != nullptr ? " QT_QPA_PLATFORM=" : "",
                platform != nullptr ? platform : "");
    std::printf("%-20s %10s %10s %10s %10s %12s\n", "", "wall ms", "wall p10", "wall p90", "CPU ms", "peak RSS MiB");
    for (const Probe* probe : probes) {
        const auto wall = Column(probe->Samples, [](const Sample& s) { return s.WallMs; });
        std::printf("%-20s %10.1f %10.1f %10.1f %10.1f %12.1f\n", probe->Label, Median(wall), Percentile(wall, 10),
                    Percentile(wall, 90), Median(Column(probe->Samples, [](const Sample& s) { return s.CpuMs; })),
                    Median(Column(probe->Samples, [](const Sample& s) { return s.PeakMiB; })));
    }
    const double wallRatio = Median(wallRatios);
    const double memRatio = Median(memRatios);
    std::printf("%-20s %9.2fx %21s %9.2fx %11.2fx\n", "program / bare", wallRatio, "", Median(cpuRatios), memRatio);
    std::printf("%-20s %9.2fx %32s %11.2fx\n", "program / text line", Median(textWallRatios), "",
                Median(textMemRatios));
    std::puts("(ratios are medians of the ratios within each round)\n");
    std::printf("start-up ratio %.2fx: %s the target of at most %.2fx\n", wallRatio,
                wallRatio <= kTarget ? "within" : "OVER", kTarget);
    std::printf("memory ratio   %.2fx: %s the target of at most %.2fx\n\n", memRatio,
                memRatio <= kTarget ? "within" : "OVER", kTarget);

    std::puts("Median phases inside the process, ms:   application   window   show to first paint");
    for (const Probe* probe : probes) {
        const auto phases = MedianPhases(probe->PhasesFile);
        std::printf("  %-36s %13.1f %8.1f %21.1f\n", probe->Label, phases[0], phases[1], phases[2]);
    }
    std::filesystem::remove_all(scratch);

    std::printf("\nBuilt as %s. Reproduce: bench/run-startup.sh BUILD_DIR %d\n", BENCH_BUILD_TYPE, runs);
    return 0;
}
