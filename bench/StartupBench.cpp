// Start-up and memory benchmark: starts four windows alternately, each until it has been mapped,
// painted once and has then gone idle, and compares them: the program's window; the same controls written plainly in
// Qt (what our own code adds shows against it); a bare window with one line of text (what any
// text costs); and the bare empty window of the same size (the floor). Each probe marks the
// moment its window was mapped (MapNotify), the moment its first paint reached the X server and
// the moment it went idle (its CPU time then stands still for 150 ms), with the CPU time spent to
// each, and leaves by std::_Exit right after, so no probe pays an exit the others do not.
//
//   bench-startup [--runs N]        on the display in DISPLAY (bench/run-startup.sh makes one)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double MapMs = 0;    // spawn to the window's MapNotify
    double PaintMs = 0;  // spawn to the first paint drawn by the server
    double CpuMapMs = 0;
    double CpuPaintMs = 0;
    double IdleMs = 0;  // spawn to the last CPU the process spent before 150 ms of none
    double CpuIdleMs = 0;
    double PeakMiB = 0;      // at the first paint
    double PeakIdleMiB = 0;  // for the whole life of the process, which ends at idle
    double Faults = 0;       // page faults, to idle: each a page or a few first touched
    bool ToIdle = true;      // false for an older build's probe, which leaves at the first paint
    // Phases: spawn to main, making the application, making the window, show to map, show to paint.
    double ToMainMs = 0, ApplicationMs = 0, WindowMs = 0, ShowToMapMs = 0, ShowToPaintMs = 0;
};

struct Probe {
    const char* Label;
    std::string Path;
    std::string ReportFile;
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

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// Runs the probe once and reads what it reported; exits on any failure.
Sample RunOnce(const Probe& probe)
{
    std::vector<std::string> args{probe.Path, "--report", probe.ReportFile};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::filesystem::remove(probe.ReportFile);

    const std::int64_t spawned = Now();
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

    // Twelve figures; nine from an older build's probe (--before), which has no idle.
    std::ifstream in(probe.ReportFile);
    std::vector<std::int64_t> f;
    for (std::int64_t value = 0; in >> value;) f.push_back(value);
    if (f.size() != 12 && f.size() != 9) {
        std::fprintf(stderr, "bench-startup: %s wrote no report\n", probe.Path.c_str());
        std::exit(1);
    }
    Sample s;
    s.ToIdle = f.size() == 12;
    if (!s.ToIdle) f = {f[0], f[1], f[2], f[3], f[4], f[5], f[5], f[6], f[7], f[7], f[8], f[8]};
    const std::int64_t main = f[0], application = f[1], window = f[2], shown = f[3], mapped = f[4], painted = f[5],
                       idle = f[6], cpuMap = f[7], cpuPaint = f[8], cpuIdle = f[9];
    const long peakKiB = static_cast<long>(f[10]), peakIdleKiB = static_cast<long>(f[11]);
    s.MapMs = Ms(mapped - spawned);
    s.PaintMs = Ms(painted - spawned);
    s.CpuMapMs = static_cast<double>(cpuMap) / 1e3;
    s.CpuPaintMs = static_cast<double>(cpuPaint) / 1e3;
    s.IdleMs = Ms(idle - spawned);
    s.CpuIdleMs = static_cast<double>(cpuIdle) / 1e3;
    s.PeakMiB = static_cast<double>(peakKiB) / 1024.0;  // KiB on Linux
    // The kernel's figure for the whole life of the process, which ends right after idle.
    s.PeakIdleMiB = static_cast<double>(std::max(usage.ru_maxrss, peakIdleKiB)) / 1024.0;
    s.Faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    s.ToMainMs = Ms(main - spawned);
    s.ApplicationMs = Ms(application - main);
    s.WindowMs = Ms(window - application);
    s.ShowToMapMs = Ms(mapped - shown);
    s.ShowToPaintMs = Ms(painted - shown);
    return s;
}

// Ratios of the program to one reference window, one per round.
struct Ratios {
    std::vector<double> Map, Paint, CpuMap, CpuPaint, Peak, Idle, CpuIdle, PeakIdle;

    void Add(const Sample& program, const Sample& reference)
    {
        Map.push_back(program.MapMs / reference.MapMs);
        Paint.push_back(program.PaintMs / reference.PaintMs);
        CpuMap.push_back(program.CpuMapMs / reference.CpuMapMs);
        CpuPaint.push_back(program.CpuPaintMs / reference.CpuPaintMs);
        Peak.push_back(program.PeakMiB / reference.PeakMiB);
        Idle.push_back(program.IdleMs / reference.IdleMs);
        CpuIdle.push_back(program.CpuIdleMs / reference.CpuIdleMs);
        PeakIdle.push_back(program.PeakIdleMiB / reference.PeakIdleMiB);
    }
};

// "1.23x (1.20-1.27)": the median and the quartiles of the per-round ratios.
std::string RatioText(const std::vector<double>& ratios)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", Median(ratios), Percentile(ratios, 25),
                  Percentile(ratios, 75));
    return text;
}

void CheckTarget(const char* what, const std::vector<double>& ratios, double target)
{
    const double ratio = Median(ratios);
    std::printf("  %-36s %6.3fx  %s the target of at most %.2fx\n", what, ratio, ratio <= target ? "within" : "OVER",
                target);
}

void PrintUsage()
{
    std::puts("usage: bench-startup [--runs N] [--before PROBE]\n"
              "Starts the program's window, the same controls written plainly in Qt, a bare window with\n"
              "one line of text and a bare empty window alternately on the display in DISPLAY, N times\n"
              "each (default 100), and prints their time and CPU to the map, to the first paint and to\n"
              "idle (150 ms with no CPU spent), and their peak memory. --before adds another build's\n"
              "bench-startup-form1 to the rounds, and the program's ratios to it (to idle only if that\n"
              "build's probe goes on to idle).\n"
              "bench/run-startup.sh BUILD_DIR [N] provides a private Xvfb display, a window manager and\n"
              "a session bus.");
}

}  // namespace

int main(int argc, char* argv[])
{
    int runs = 100;
    std::string before;  // another build's program probe, run in the same rounds
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--before") == 0 && i + 1 < argc) {
            before = std::filesystem::absolute(argv[++i]).string();
        } else {
            PrintUsage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fputs("bench-startup: DISPLAY is not set; run it through bench/run-startup.sh BUILD_DIR\n", stderr);
        return 1;
    }

    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("bench-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    auto probe = [&](const char* label, const char* name) {
        return Probe{label, (here / name).string(), (scratch / name).string(), {}};
    };
    Probe bare = probe("bare window", "bench-startup-bare");
    Probe text = probe("one line of text", "bench-startup-text");
    Probe plain = probe("plain window", "bench-startup-plain");
    Probe program = probe("zenovaris-chargen", "bench-startup-form1");
    Probe earlier{"the build before", before, (scratch / "bench-startup-before").string(), {}};
    std::vector<Probe*> probes{&bare, &text, &plain, &program};
    if (!before.empty()) probes.push_back(&earlier);

    // One start of each first, so all find the libraries and fonts in the page cache.
    for (Probe* p : probes) RunOnce(*p);

    // Alternating, and turning which goes first in each round, so that a slow spell of the
    // machine or the display falls on all alike.
    Ratios toBare, toText, toPlain, toBefore;
    for (int i = 0; i < runs; ++i) {
        std::vector<Sample> round(probes.size());
        for (std::size_t k = 0; k < probes.size(); ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(i)) % probes.size();
            round[which] = RunOnce(*probes[which]);
        }
        for (std::size_t k = 0; k < probes.size(); ++k) probes[k]->Samples.push_back(round[k]);
        toBare.Add(round[3], round[0]);
        toText.Add(round[3], round[1]);
        toPlain.Add(round[3], round[2]);
        if (!before.empty()) toBefore.Add(round[3], round[4]);
    }
    std::filesystem::remove_all(scratch);

    std::printf("Start-up to the map, to the first paint and to idle, %d rounds of alternating runs on DISPLAY=%s\n"
                "(medians; times from spawn; CPU is user + system of all threads; peak is ru_maxrss;\n"
                " idle is the last CPU spent before 150 ms with none; faults are the page faults to idle)\n\n",
                runs, display);
    std::printf("%-20s %8s %8s %8s %9s %8s %10s %12s %11s %9s %10s %7s\n", "", "map ms", "map p10", "map p90", "paint ms",
                "idle ms", "CPU to map", "CPU to paint", "CPU to idle", "peak MiB", "idle peak", "faults");
    for (const Probe* p : probes) {
        const auto map = Column(p->Samples, [](const Sample& s) { return s.MapMs; });
        auto median = [p](auto field) { return Median(Column(p->Samples, field)); };
        std::printf("%-20s %8.1f %8.1f %8.1f %9.1f %8.1f %10.1f %12.1f %11.1f %9.2f %10.2f %7.0f\n", p->Label, Median(map),
                    Percentile(map, 10), Percentile(map, 90), median([](const Sample& s) { return s.PaintMs; }),
                    median([](const Sample& s) { return s.IdleMs; }), median([](const Sample& s) { return s.CpuMapMs; }),
                    median([](const Sample& s) { return s.CpuPaintMs; }),
                    median([](const Sample& s) { return s.CpuIdleMs; }), median([](const Sample& s) { return s.PeakMiB; }),
                    median([](const Sample& s) { return s.PeakIdleMiB; }), median([](const Sample& s) { return s.Faults; }));
    }

    std::puts("\nRatios, median of the per-round ratios (quartiles in brackets):");
    std::printf("%-20s %-18s %-18s %-18s %-18s %-18s\n", "program /", "map", "first paint", "CPU to map",
                "CPU to paint", "peak memory");
    std::printf("%-20s %-18s %-18s %-18s\n", "", "idle", "CPU to idle", "peak memory to idle");
    const std::pair<const char*, const Ratios*> rows[] = {
        {"bare window", &toBare}, {"one line of text", &toText}, {"plain window", &toPlain}};
    for (const auto& [label, r] : rows) {
        std::printf("%-20s %-18s %-18s %-18s %-18s %-18s\n", label, RatioText(r->Map).c_str(),
                    RatioText(r->Paint).c_str(), RatioText(r->CpuMap).c_str(), RatioText(r->CpuPaint).c_str(),
                    RatioText(r->Peak).c_str());
        std::printf("%-20s %-18s %-18s %-18s\n", "", RatioText(r->Idle).c_str(), RatioText(r->CpuIdle).c_str(),
                    RatioText(r->PeakIdle).c_str());
    }
    const bool beforeToIdle = !earlier.Samples.empty() && earlier.Samples.front().ToIdle;
    if (!before.empty()) {
        std::printf("%-20s %-18s %-18s %-18s %-18s %-18s\n", "the build before", RatioText(toBefore.Map).c_str(),
                    RatioText(toBefore.Paint).c_str(), RatioText(toBefore.CpuMap).c_str(),
                    RatioText(toBefore.CpuPaint).c_str(), RatioText(toBefore.Peak).c_str());
        if (beforeToIdle)
            std::printf("%-20s %-18s %-18s %-18s\n", "", RatioText(toBefore.Idle).c_str(), RatioText(toBefore.CpuIdle).c_str(),
                        RatioText(toBefore.PeakIdle).c_str());
        else
            std::puts("                     (the build before leaves at its first paint: no figures to idle)");
    }

    std::puts("\nTargets (peak memory is for the whole life, to idle; CPU is CPU to the first paint):");
    CheckTarget("program / plain window, map", toPlain.Map, 1.02);
    CheckTarget("program / plain window, CPU to idle", toPlain.CpuIdle, 1.02);
    CheckTarget("program / plain window, peak memory", toPlain.PeakIdle, 1.02);
    CheckTarget("program / bare window, map", toBare.Map, 1.45);
    CheckTarget("program / bare window, CPU", toBare.CpuPaint, 1.75);
    CheckTarget("program / bare window, peak memory", toBare.PeakIdle, 1.22);

    std::puts("\nMedian phases, ms:      spawn to main   application   window   show to map   show to paint   paint to idle");
    for (const Probe* p : probes) {
        auto median = [p](auto field) { return Median(Column(p->Samples, field)); };
        std::printf("  %-20s %15.1f %13.1f %8.1f %13.1f %15.1f %15.1f\n", p->Label,
                    median([](const Sample& s) { return s.ToMainMs; }),
                    median([](const Sample& s) { return s.ApplicationMs; }),
                    median([](const Sample& s) { return s.WindowMs; }),
                    median([](const Sample& s) { return s.ShowToMapMs; }),
                    median([](const Sample& s) { return s.ShowToPaintMs; }),
                    median([](const Sample& s) { return s.IdleMs - s.PaintMs; }));
    }

    std::printf("\nBuilt as %s. Reproduce: bench/run-startup.sh BUILD_DIR %d\n", BENCH_BUILD_TYPE, runs);
    return 0;
}
