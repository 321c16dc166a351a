// One start of a window, for the start-up benchmark: makes the application and the window,
// shows it and quits as soon as the window has been painted once. Built three times: with
// PROBE_FORM1 it shows the program's own window exactly as main() does; with PROBE_TEXT, a
// frameless window of the same size holding one line of text (what any window that shows
// text pays for its fonts); with neither, the bare empty window, the floor the toolkit allows.
//
// With `--phases FILE` it appends one line to FILE: the milliseconds spent making the
// application, making the window, and from show() to the first paint.

#include <chrono>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#if defined(PROBE_FORM1)
#include "Form1.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Quits the event loop once the watched window has had its first paint event; the quit is
// queued so the paint finishes and reaches the screen first.
class FirstPaintQuitter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            paintedAt_ = Clock::now();
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
    bool Painted() const { return painted_; }
    Clock::time_point PaintedAt() const { return paintedAt_; }

private:
    bool painted_ = false;
    Clock::time_point paintedAt_;
};

}  // namespace

int main(int argc, char* argv[])
{
    const char* phasesFile = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--phases") == 0) phasesFile = argv[i + 1];

    const Clock::time_point start = Clock::now();
    QApplication app(argc, argv);
    const double appMs = MsSince(start);

    const Clock::time_point made = Clock::now();
#if defined(PROBE_FORM1)
    Form1 window;
#else
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(528, 473);
#if defined(PROBE_TEXT)
    QLabel line(QStringLiteral("Zenovaris Character Generator"), &window);
    line.move(8, 8);
#endif
#endif
    const double windowMs = MsSince(made);

    FirstPaintQuitter quitter;
    window.installEventFilter(&quitter);
    const Clock::time_point shown = Clock::now();
    window.show();
    const int status = app.exec();
    if (!quitter.Painted()) return 2;

    if (phasesFile != nullptr) {
        if (std::FILE* out = std::fopen(phasesFile, "a")) {
            const double paintMs = std::chrono::duration<double, std::milli>(quitter.PaintedAt() - shown).count();
            std::fprintf(out, "%.3f %.3f %.3f\n", appMs, windowMs, paintMs);
            std::fclose(out);
        }
    }
    return status;
}
