// One start of a window, for the start-up benchmark. Built four times: with PROBE_FORM1 it makes
// the program's own window exactly as main() does; with PROBE_PLAIN the same controls written
// plainly in Qt (PlainWindow); with PROBE_TEXT a frameless window of the same size holding one
// line of text (what any window that shows text pays for its fonts); with none of them, the bare
// empty window, the floor the toolkit allows.
//
// It marks two moments: the window's map (the MapNotify the X server sends once the window
// manager has mapped it) and its first paint (painted, flushed and drawn by the server, known by
// a round trip). As soon as both have passed it leaves by std::_Exit: returning from main would
// run Qt's destructors, whose cost differs between the windows and is no part of starting (the
// font database's destructor initialises fontconfig even in a process that never used it).
//
// With `--report FILE` it writes one line to FILE, all times CLOCK_MONOTONIC nanoseconds:
//   main application window shown mapped painted cpu-at-map-us cpu-at-paint-us peak-rss-KiB

#include <sys/resource.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#if defined(PROBE_FORM1)
#include "Form1.h"
#elif defined(PROBE_PLAIN)
#include "PlainWindow.h"
#endif

namespace {

std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// User and system time of all the process's threads so far.
std::int64_t CpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

struct Marks {
    std::int64_t Main = 0, Application = 0, Window = 0, Shown = 0, Mapped = 0, Painted = 0;
    std::int64_t CpuAtMap = 0, CpuAtPaint = 0;
    long PeakKiB = 0;
};

Marks marks;
const char* reportFile = nullptr;

void LeaveIfDone()
{
    if (marks.Mapped == 0 || marks.Painted == 0) return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    marks.PeakKiB = usage.ru_maxrss;
    if (reportFile != nullptr) {
        std::FILE* out = std::fopen(reportFile, "w");
        if (out == nullptr) std::_Exit(4);
        std::fprintf(out, "%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %ld\n",
                     marks.Main, marks.Application, marks.Window, marks.Shown, marks.Mapped, marks.Painted,
                     marks.CpuAtMap, marks.CpuAtPaint, marks.PeakKiB);
        std::fclose(out);
    }
    std::_Exit(0);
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
        LeaveIfDone();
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
                LeaveIfDone();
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
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--report") == 0) reportFile = argv[i + 1];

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
    // A window that is never mapped or painted fails the run instead of hanging it.
    QTimer::singleShot(std::chrono::seconds(30), qApp, [] { std::_Exit(2); });

    marks.Shown = Now();
    window.show();
    app.exec();
    return 2;
}
