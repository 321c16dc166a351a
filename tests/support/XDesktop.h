#pragma once

// What the tests that start a desktop of their own share: child programs that die with the test,
// and the window manager's properties read over a connection of the test's own.

#include <QByteArray>
#include <QList>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <xcb/xcb.h>

namespace zenovaris {

namespace XDesktop {

// Starts a program that dies with this process, its output going to `output` (or nowhere);
// returns its id.
inline pid_t Spawn(const char* program, std::initializer_list<const char*> arguments, int keepOpen = -1, int output = -1)
{
    const pid_t child = fork();
    if (child != 0) return child;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int target = output >= 0 ? output : open("/dev/null", O_WRONLY);
    dup2(target, STDOUT_FILENO);
    dup2(target, STDERR_FILENO);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepOpen) close(fd);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const char* argument : arguments) argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    execvp(program, argv.data());
    _exit(127);
}

inline xcb_atom_t Atom(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The atoms, windows or numbers a property holds.
inline QList<quint32> Property(xcb_connection_t* x, xcb_window_t window, const char* name, xcb_atom_t type)
{
    QList<quint32> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, Atom(x, name), type, 0, 1024), nullptr);
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) values << data[i];
    }
    std::free(reply);
    return values;
}

inline xcb_window_t Root(xcb_connection_t* x) { return xcb_setup_roots_iterator(xcb_get_setup(x)).data->root; }

// Whether a window manager runs on the display and maps windows. It names itself on the root
// window early in its start, and openbox then drops a window mapped in the next moments: that
// window is never mapped at all (seen: no event in 10 s, where the next one is mapped in 11 ms).
// So a window of this test's own must also have been mapped by it, within half a second.
inline bool WindowManagerRuns(const char* display)
{
    xcb_connection_t* x = xcb_connect(display, nullptr);
    bool up = !xcb_connection_has_error(x) && !Property(x, Root(x), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty();
    if (up) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const xcb_window_t probe = xcb_generate_id(x);
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(x, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_EVENT_MASK, &events);
        xcb_map_window(x, probe);
        xcb_flush(x);
        bool mapped = false;
        for (int tries = 0; tries < 100 && !mapped && !xcb_connection_has_error(x); ++tries) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
                mapped = mapped || (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(event);
            }
            if (!mapped) usleep(5000);
        }
        xcb_destroy_window(x, probe);
        xcb_flush(x);
        up = mapped;
    }
    xcb_disconnect(x);
    return up;
}

// An X server and a window manager (Xvfb and openbox) of the test's own, on a display of their
// own, stopped when the test ends.
class OwnDesktop {
public:
    // Starts them and points DISPLAY and Qt's platform at them; call before the application is
    // made. Ends the test with a message when they cannot start.
    static void Start(const char* test)
    {
        test_ = test;
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xclip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                Fail("Xvfb, openbox, xdotool and xclip are needed (scripts/packages.sh lists them)");
        std::atexit(Stop);
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Servers left to pick a free display themselves can pick the same one when several
        // start at once; a number of the test's own, tried again on a clash, cannot.
        std::mt19937 pick(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QByteArray display = ":" + QByteArray::number(std::uniform_int_distribution<int>(100, 999)(pick));
            if (StartOn(display)) return;
            Stop();
        }
        Fail("Xvfb and openbox did not start");
    }

    static void Stop()
    {
        for (pid_t* child : {&windowManager_, &xServer_}) {
            if (*child <= 0) continue;
            kill(*child, SIGTERM);
            waitpid(*child, nullptr, 0);
            *child = 0;
        }
    }

    [[noreturn]] static void Fail(const char* why)
    {
        std::fprintf(stderr, "%s: %s\n", test_, why);
        Stop();
        std::exit(1);
    }

private:
    // Starts an X server on the display and a window manager on it; true once both run.
    static bool StartOn(const QByteArray& display)
    {
        int ready[2];
        if (pipe(ready) != 0) Fail("no pipe");
        const QByteArray fd = QByteArray::number(ready[1]);
        // The server writes the display number to the pipe once it takes connections, and
        // exits when another server has the display.
        xServer_ = Spawn("Xvfb", {display.constData(), "-displayfd", fd.constData(), "-screen", "0", "1024x768x24", "-nolisten",
                                  "tcp", "-noreset"},
                         ready[1]);
        close(ready[1]);
        char number[16] = {};
        const ssize_t got = read(ready[0], number, sizeof number - 1);
        close(ready[0]);
        if (got <= 0) {
            waitpid(xServer_, nullptr, 0);
            xServer_ = 0;
            return false;
        }
        setenv("DISPLAY", display.constData(), 1);
        windowManager_ = Spawn("openbox", {"--sm-disable"});
        // The window manager is ready once it names itself on the root window.
        const auto gone = [](pid_t& child) {
            if (waitpid(child, nullptr, WNOHANG) == 0) return false;
            child = 0;
            return true;
        };
        for (int tries = 0; tries < 400; ++tries) {
            if (gone(windowManager_) || gone(xServer_)) return false;
            if (WindowManagerRuns(display.constData())) return true;
            usleep(25000);
        }
        return false;
    }

    static inline const char* test_ = "test";
    static inline pid_t xServer_ = 0;
    static inline pid_t windowManager_ = 0;
};

// A session bus of the test's own, stopped when the test ends: what starts on it (the
// accessibility bus, a screen reader) meets no other program's, nor the desktop's of the user.
class OwnSessionBus {
public:
    // Starts it and points DBUS_SESSION_BUS_ADDRESS at it; call before the application is made.
    static void Start(const char* test)
    {
        int ready[2];
        if (pipe(ready) != 0) Fail(test, "no pipe");
        const QByteArray fd = "--print-address=" + QByteArray::number(ready[1]);
        daemon_ = Spawn("dbus-daemon", {"--session", "--nofork", fd.constData()}, ready[1]);
        close(ready[1]);
        QByteArray address;
        char chunk[256];
        // The daemon writes its address and a line break once it takes connections.
        for (ssize_t got; !address.endsWith('\n') && (got = read(ready[0], chunk, sizeof chunk)) > 0;)
            address.append(chunk, got);
        close(ready[0]);
        if (!address.endsWith('\n')) Fail(test, "dbus-daemon did not start (scripts/packages.sh lists it)");
        setenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed().constData(), 1);
        std::atexit(Stop);
    }

    static void Stop()
    {
        if (daemon_ <= 0) return;
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
        daemon_ = 0;
    }

private:
    [[noreturn]] static void Fail(const char* test, const char* why)
    {
        std::fprintf(stderr, "%s: %s\n", test, why);
        std::exit(1);
    }

    static inline pid_t daemon_ = 0;
};

}  // namespace XDesktop

}  // namespace zenovaris
