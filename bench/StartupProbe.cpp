// One start of a window, for the start-up benchmark. Built four times: with PROBE_FORM1 it makes
// the program's own window exactly as main() does; with PROBE_PLAIN the same controls written
// plainly in Qt (PlainWindow); with PROBE_TEXT a frameless window of the same size holding one
// line of text (what any window that shows text pays for its fonts); with none of them, the bare
// empty window, the floor the toolkit allows.
//
// It marks three moments: the window's map (the MapNotify the X server sends once the window
// manager has mapped it), its first paint (painted, flushed and drawn by the server, known by a
// round trip), and idle: once both have passed, a thread of its own watches the CPU time of the
// rest of the process, and idle is the last moment it moved before standing still for 150 ms
// (what the window manager's answers to the map bring, the focus and the activation, runs after
// the first paint). Then it leaves by std::_Exit: returning from main would run Qt's destructors,
// whose cost differs between the windows and is no part of starting (the font database's
// destructor initialises fontconfig even in a process that never used it).
//
// Under callgrind it writes the counts to the map and first paint in a dump of their own, so the
// last dump holds what runs from there to idle.
//
// With `--report FILE` it writes one line to FILE, all times CLOCK_MONOTONIC nanoseconds:
//   main application window shown mapped painted idle cpu-at-map-us cpu-at-paint-us cpu-at-idle-us
//   peak-rss-KiB-at-paint peak-rss-KiB-at-idle
// With `--smaps FILE` it copies /proc/self/smaps to FILE at idle (bench/compare-smaps.py).

#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#if defined(PROBE_FORM1)
#include "Form1.h"
using namespace zenovaris;
#elif defined(PROBE_PLAIN)
#include "PlainWindow.h"
#endif

namespace {

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t Micros(const timeval& user, const timeval& system)
{
    return (static_cast<std::int64_t>(user.tv_sec) + system.tv_sec) * 1000000 + user.tv_usec + system.tv_usec;
}

// User and system time of all the process's threads so far.
std::int64_t CpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Micros(usage.ru_utime, usage.ru_stime);
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Marks {
    std::int64_t Main = 0, Application = 0, Window = 0, Shown = 0, Mapped = 0, Painted = 0, Idle = 0;
    std::int64_t CpuAtMap = 0, CpuAtPaint = 0, CpuAtIdle = 0;
    long PeakKiBAtPaint = 0, PeakKiBAtIdle = 0;
};

Marks marks;
const char* reportFile = nullptr;
const char* smapsFile = nullptr;

// Copies the kernel's account of the process's mappings, as they stand at idle.
void CopySmaps()
{
    std::FILE* in = std::fopen("/proc/self/smaps", "r");
    std::FILE* out = std::fopen(smapsFile, "w");
    if (in == nullptr || out == nullptr) std::_Exit(4);
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, out);
    std::fclose(in);
    std::fclose(out);
}

[[noreturn]] void Report()
{
    if (smapsFile != nullptr) CopySmaps();
    if (reportFile != nullptr) {
        std::FILE* out = std::fopen(reportFile, "w");
        if (out == nullptr) std::_Exit(4);
        std::fprintf(out,
                     "%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64
                     " %" PRId64 " %ld %ld\n",
                     marks.Main, marks.Application, marks.Window, marks.Shown, marks.Mapped, marks.Painted, marks.Idle,
                     marks.CpuAtMap, marks.CpuAtPaint, marks.CpuAtIdle, marks.PeakKiBAtPaint, marks.PeakKiBAtIdle);
        std::fclose(out);
    }
    std::_Exit(0);
}

// Polls the CPU time of the process less its own every 2 ms, and reports once it has stood still
// for 150 ms. Its own few microseconds a poll are the same for every window. The two figures are
// read one after the other, so the difference moves by the microsecond this thread runs between
// them: a move of less than 20 us is none.
void WatchUntilIdle()
{
    constexpr std::int64_t kIdleNs = 150'000'000;
    constexpr std::int64_t kStillUs = 20;
    std::int64_t last = -kStillUs - 1, movedAt = 0;
    for (;;) {
        rusage all{}, mine{};
        getrusage(RUSAGE_SELF, &all);
        getrusage(RUSAGE_THREAD, &mine);
        const std::int64_t others = Micros(all.ru_utime, all.ru_stime) - Micros(mine.ru_utime, mine.ru_stime);
        const std::int64_t now = Now();
        if (others - last > kStillUs || others < last - kStillUs) {
            last = others;
            movedAt = now;
        } else if (now - movedAt >= kIdleNs) {
            marks.Idle = movedAt;
            marks.CpuAtIdle = last;
            marks.PeakKiBAtIdle = all.ru_maxrss;
            Report();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void WatchIfDone()
{
    if (marks.Mapped == 0 || marks.Painted == 0 || marks.PeakKiBAtPaint != 0) return;
    marks.PeakKiBAtPaint = PeakKiB();
    CALLGRIND_DUMP_STATS_AT("map and first paint");
    std::thread(WatchUntilIdle).detach();
}

// Sees the X events before Qt handles them; marks the MapNotify of the watched window.
class MapWatcher : public QAbstractNativeEventFilter {
public:
    explicit MapWatcher(const QWidget& window) : window_(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (marks.Mapped != 0 || eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
        const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
        if (map->window != static_cast<xcb_window_t>(window_.internalWinId())) return false;
        marks.Mapped = Now();
        marks.CpuAtMap = CpuMicros();
        WatchIfDone();
        return false;
    }

private:
    const QWidget& window_;
};

// On the window's first paint event, waits until the whole repaint (the children too) has been
// flushed, then until the server has drawn it, and marks that moment.
class PaintWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, qApp, [] {
                auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
                xcb_connection_t* connection = x11->connection();
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
                marks.Painted = Now();
                marks.CpuAtPaint = CpuMicros();
                WatchIfDone();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    marks.Main = Now();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0) reportFile = argv[i + 1];
        if (std::strcmp(argv[i], "--smaps") == 0) smapsFile = argv[i + 1];
    }

    QApplication app(argc, argv);
    marks.Application = Now();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fputs("start-up probe: needs an X display (the xcb platform) to see its window mapped\n", stderr);
        return 3;
    }

#if defined(PROBE_FORM1)
    Form1 window;
#elif defined(PROBE_PLAIN)
    PlainWindow window;
#else
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(528, 473);
#if defined(PROBE_TEXT)
    QLabel line(QStringLiteral("Zenovaris Character Generator"), &window);
    line.move(8, 8);
#endif
#endif
    marks.Window = Now();

    MapWatcher mapWatcher(window);
    app.installNativeEventFilter(&mapWatcher);
    PaintWatcher paintWatcher;
    window.installEventFilter(&paintWatcher);
    // A window that is never mapped, painted or idle fails the run instead of hanging it.
    QTimer::singleShot(std::chrono::seconds(30), qApp, [] { std::_Exit(2); });

    marks.Shown = Now();
    window.show();
    app.exec();
    return 2;
}
