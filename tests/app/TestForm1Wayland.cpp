// The window in GNOME's Wayland session: GNOME's compositor, started headless by this test with
// XWayland beside it, as the session sets both DISPLAY and WAYLAND_DISPLAY. There the window must
// be an X window (a Wayland one can neither place itself nor keep out of the taskbar): centred,
// out of the taskbar, active and taking typed keys. With Wayland alone it runs natively.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "DisplayPlatform.h"
#include "Form1Driver.h"
#include "XDesktop.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;
using XDesktop::Property;

namespace {

constexpr int kMonitorWidth = 1280;
constexpr int kMonitorHeight = 900;
constexpr const char* kWaylandDisplay = "wayland-test";

pid_t compositor = 0;  // leads a process group of its own: the bus, mutter and XWayland
QTemporaryDir* runtimeDir = nullptr;
QByteArray xDisplay;

void StopCompositor()
{
    if (compositor <= 0) return;
    // mutter first, which then removes its X display's lock and socket; stopped together with its
    // bus, it leaves them behind. The bus session ends with it.
    QFile children(u"/proc/%1/task/%1/children"_s.arg(compositor));
    if (children.open(QIODevice::ReadOnly))
        for (const QByteArray& child : children.readAll().split(' '))
            if (child.toInt() > 0) kill(child.toInt(), SIGTERM);
    for (int tries = 0; tries < 200 && waitpid(compositor, nullptr, WNOHANG) == 0; ++tries) usleep(25000);
    kill(-compositor, SIGKILL);
    waitpid(compositor, nullptr, 0);
    compositor = 0;
}

[[noreturn]] void Fail(const QByteArray& why)
{
    std::fprintf(stderr, "TestForm1Wayland: %s\n", why.constData());
    StopCompositor();
    std::exit(1);
}

xcb_connection_t* Display()
{
    static xcb_connection_t* connection = xcb_connect(xDisplay.constData(), nullptr);
    return connection;
}

quint32 ActiveWindow() { return Property(Display(), XDesktop::Root(Display()), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0); }

bool SkipsTaskbar(xcb_window_t window)
{
    return Property(Display(), window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(XDesktop::Atom(Display(), "_NET_WM_STATE_SKIP_TASKBAR"));
}

// Where the window's top left corner is on the screen.
QPoint OnScreen(xcb_window_t window)
{
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        Display(), xcb_translate_coordinates(Display(), window, XDesktop::Root(Display()), 0, 0), nullptr);
    const QPoint at = reply != nullptr ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    std::free(reply);
    return at;
}

// The X window the window manager lists for a process, or 0.
xcb_window_t WindowOf(qint64 pid)
{
    for (quint32 window : Property(Display(), XDesktop::Root(Display()), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
        if (Property(Display(), window, "_NET_WM_PID", XCB_ATOM_CARDINAL).value(0) == quint32(pid)) return window;
    return 0;
}

void Type(const QString& text) { QCOMPARE(QProcess::execute(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"1"_s, text}), 0); }

// Starts GNOME's compositor headless with XWayland, in a runtime folder of its own; fills in the
// X display it names and the X authority file it writes.
void StartCompositor()
{
    runtimeDir = new QTemporaryDir;
    if (!runtimeDir->isValid()) Fail("no runtime folder");
    const QString logPath = runtimeDir->filePath(u"mutter.log"_s);
    const int log = open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0) Fail("no log file");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    const QByteArray wayland = "--wayland-display="_ba + kWaylandDisplay;
    const QByteArray monitor = QByteArray::number(kMonitorWidth) + 'x' + QByteArray::number(kMonitorHeight);
    // setsid makes the bus its starts, mutter and XWayland one group, stopped together.
    compositor = XDesktop::Spawn("setsid", {"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor",
                                            monitor.constData(), wayland.constData()},
                                 -1, log);
    close(log);
    static const QRegularExpression named(u"Using public X11 display (:\\d+)"_s);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        if (waitpid(compositor, nullptr, WNOHANG) != 0) {
            compositor = 0;
            QFile text(logPath);
            text.open(QIODevice::ReadOnly);
            Fail("mutter ended at start:\n" + text.readAll());
        }
        QFile text(logPath);
        const QRegularExpressionMatch match =
            text.open(QIODevice::ReadOnly) ? named.match(QString::fromLocal8Bit(text.readAll())) : QRegularExpressionMatch();
        const QStringList authority = QDir(runtimeDir->path()).entryList({u".mutter-Xwaylandauth.*"_s}, QDir::Files | QDir::Hidden);
        if (match.hasMatch() && !authority.isEmpty()) {
            xDisplay = match.captured(1).toLatin1();
            qputenv("XAUTHORITY", QFile::encodeName(runtimeDir->filePath(authority.first())));
            if (XDesktop::WindowManagerRuns(xDisplay.constData())) return;
        }
        usleep(25000);
    }
    Fail("mutter did not start XWayland with its window manager within 30 s");
}

}  // namespace

class TestForm1Wayland : public QObject {
    Q_OBJECT
public:
    // Before the application exists: the compositor, and this process's own environment as
    // GNOME's Wayland session gives it, with no platform chosen by the user.
    static void initMain()
    {
        for (const char* program : {"mutter", "Xwayland", "xdotool", "dbus-run-session", "setsid"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                Fail("mutter, Xwayland, xdotool and dbus-run-session are needed (scripts/packages.sh lists them)");
        std::atexit(StopCompositor);
        StartCompositor();
        qputenv("DISPLAY", xDisplay);
        qputenv("WAYLAND_DISPLAY", kWaylandDisplay);
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        qunsetenv("QT_QPA_PLATFORM");
        ChooseDisplayPlatform();
    }

private slots:
    void BothDisplaysGiveACentredXWindowOutOfTheTaskbar();
    void TheProgramsPlatform_data();
    void TheProgramsPlatform();
};

void TestForm1Wayland::BothDisplaysGiveACentredXWindowOutOfTheTaskbar()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    Form1Driver d;
    const auto window = static_cast<xcb_window_t>(d.Form().winId());
    QTRY_VERIFY(d.Form().isActiveWindow());
    QTRY_COMPARE(ActiveWindow(), quint32(window));
    QVERIFY(SkipsTaskbar(window));
    const QSize size = d.Form().size();
    QCOMPARE(OnScreen(window), QPoint((kMonitorWidth - size.width()) / 2, (kMonitorHeight - size.height()) / 2));
    Type(u"abc"_s);  // the focus starts in the skills box
    QTRY_COMPARE(d.Caption("Text1"), u"abc"_s);
}

void TestForm1Wayland::TheProgramsPlatform_data()
{
    QTest::addColumn<QString>("display");    // "x": the compositor's XWayland; "stale": an X display nobody serves
    QTest::addColumn<bool>("wayland");       // WAYLAND_DISPLAY set
    QTest::addColumn<QString>("platform");   // QT_QPA_PLATFORM as the user set it
    QTest::addColumn<QString>("shownOn");    // "X11" or "Wayland"
    QTest::newRow("GNOME's session, no platform chosen: X11") << u"x"_s << true << QString() << u"X11"_s;
    QTest::newRow("an empty platform is none chosen: X11") << u"x"_s << true << u""_s << u"X11"_s;
    QTest::newRow("Wayland alone: native Wayland") << QString() << true << QString() << u"Wayland"_s;
    QTest::newRow("the user's Wayland wins over X11") << u"x"_s << true << u"wayland"_s << u"Wayland"_s;
    QTest::newRow("an X server that does not answer: Wayland") << u"stale"_s << true << QString() << u"Wayland"_s;
}

// The program itself, started as from the desktop: shown where the row says, and still running
// a while later.
void TestForm1Wayland::TheProgramsPlatform()
{
    QFETCH(QString, display);
    QFETCH(bool, wayland);
    QFETCH(QString, platform);
    QFETCH(QString, shownOn);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) environment.remove(name);
    if (display == u"x"_s) environment.insert(u"DISPLAY"_s, QString::fromLatin1(xDisplay));
    if (display == u"stale"_s) {
        int number = 90;
        while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(number))) ++number;
        environment.insert(u"DISPLAY"_s, u":%1"_s.arg(number));
    }
    if (wayland) environment.insert(u"WAYLAND_DISPLAY"_s, QString::fromLatin1(kWaylandDisplay));
    if (!platform.isNull()) environment.insert(u"QT_QPA_PLATFORM"_s, platform);
    // The client's side of the Wayland protocol, on its error output: what it asked the compositor.
    environment.insert(u"WAYLAND_DEBUG"_s, u"client"_s);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QByteArray told;
    const auto shownOnWayland = [&] {
        told += program.readAllStandardError();
        // A top-level surface with the window's title, and a picture attached to it.
        return told.contains("xdg_toplevel") && told.contains(".set_title(\"Form1\")") && told.contains(".attach(wl_buffer");
    };
    if (shownOn == u"X11"_s) {
        QTRY_VERIFY_WITH_TIMEOUT(WindowOf(program.processId()) != 0, 20000);
        told += program.readAllStandardError();
        QVERIFY2(!told.contains("xdg_toplevel"), told.constData());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(shownOnWayland(), 20000);
        QCOMPARE(WindowOf(program.processId()), xcb_window_t{0});
    }
    QVERIFY2(!program.waitForFinished(1000), told.constData());  // it keeps running
    program.terminate();
    QVERIFY(program.waitForFinished());
}

QTEST_MAIN(TestForm1Wayland)
#include "TestForm1Wayland.moc"
