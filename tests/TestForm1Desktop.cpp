// The window on a real X server under a real window manager (Xvfb and openbox, started by this
// test on a display of their own), driven by real key presses (xdotool): it is the active window
// at start and after its dialogs close, it stays out of the taskbar, and a whole character can be
// made with the keyboard alone.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <random>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "Form1Driver.h"
#include "XDesktop.h"

using namespace Qt::StringLiterals;
using XDesktop::Atom;
using XDesktop::Property;
using XDesktop::Spawn;

namespace {

pid_t xServer = 0;
pid_t windowManager = 0;

void StopDesktop()
{
    for (pid_t* child : {&windowManager, &xServer}) {
        if (*child <= 0) continue;
        kill(*child, SIGTERM);
        waitpid(*child, nullptr, 0);
        *child = 0;
    }
}

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "TestForm1Desktop: %s\n", why);
    StopDesktop();
    std::exit(1);
}

// A connection of the test's own, to read what the window manager says.
xcb_connection_t* Display()
{
    static xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    return connection;
}

xcb_window_t Root() { return XDesktop::Root(Display()); }

// The window the window manager calls active.
quint32 ActiveWindow() { return Property(Display(), Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value(0); }

bool SkipsTaskbar(WId window)
{
    return Property(Display(), static_cast<xcb_window_t>(window), "_NET_WM_STATE", XCB_ATOM_ATOM)
        .contains(Atom(Display(), "_NET_WM_STATE_SKIP_TASKBAR"));
}

// Presses keys as a user would, through the X server, into whatever window has the focus.
void Keys(const QStringList& keys) { QCOMPARE(QProcess::execute(u"xdotool"_s, QStringList{u"key"_s} + keys), 0); }
void Type(const QString& text) { QCOMPARE(QProcess::execute(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"1"_s, text}), 0); }

QString FocusName(Form1Driver& d) { return d.Form().focusWidget() ? d.Form().focusWidget()->objectName() : QString(); }

// Answers the next dialog the window opens with keys, once the window manager has made it active;
// a dialog that never becomes active is closed after a while, and the test fails.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::function<void()> keys) : keys_(std::move(keys))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog != nullptr && dialog->isActiveWindow() && dialog->focusWidget() != nullptr) {
                poll_.stop();
                answered_ = true;
                keys_();
            } else if (dialog != nullptr && ++waits_ > 200) {
                poll_.stop();
                dialog->close();
            }
        });
        poll_.start(25);
    }
    bool Answered() const { return answered_; }

private:
    std::function<void()> keys_;
    QTimer poll_;
    int waits_ = 0;
    bool answered_ = false;
};

}  // namespace

class TestForm1Desktop : public QObject {
    Q_OBJECT
public:
    // Before the application exists: an X server and a window manager of the test's own.
    static void initMain()
    {
        for (const char* program : {"Xvfb", "openbox", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                Fail("Xvfb, openbox and xdotool are needed (scripts/packages.sh lists them)");
        std::atexit(StopDesktop);
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Servers left to pick a free display themselves can pick the same one when several
        // start at once; a number of the test's own, tried again on a clash, cannot.
        std::mt19937 pick(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
        for (int attempt = 0; attempt < 10; ++attempt) {
            const QByteArray display = ":" + QByteArray::number(std::uniform_int_distribution<int>(100, 999)(pick));
            if (StartDesktop(display)) return;
            StopDesktop();
        }
        Fail("Xvfb and openbox did not start");
    }

private:
    // Starts an X server on the display and a window manager on it; true once both run.
    static bool StartDesktop(const QByteArray& display)
    {
        int ready[2];
        if (pipe(ready) != 0) Fail("no pipe");
        const QByteArray fd = QByteArray::number(ready[1]);
        // The server writes the display number to the pipe once it takes connections, and
        // exits when another server has the display.
        xServer = Spawn("Xvfb", {display.constData(), "-displayfd", fd.constData(), "-screen", "0", "1024x768x24", "-nolisten",
                                 "tcp", "-noreset"},
                        ready[1]);
        close(ready[1]);
        char number[16] = {};
        const ssize_t got = read(ready[0], number, sizeof number - 1);
        close(ready[0]);
        if (got <= 0) {
            waitpid(xServer, nullptr, 0);
            xServer = 0;
            return false;
        }
        qputenv("DISPLAY", display);
        windowManager = Spawn("openbox", {"--sm-disable"});
        // The window manager is ready once it names itself on the root window.
        const auto gone = [](pid_t& child) {
            if (waitpid(child, nullptr, WNOHANG) == 0) return false;
            child = 0;
            return true;
        };
        for (int tries = 0; tries < 400; ++tries) {
            if (gone(windowManager) || gone(xServer)) return false;
            if (XDesktop::WindowManagerRuns(display.constData())) return true;
            usleep(25000);
        }
        return false;
    }

private slots:
    void ActiveAtStartAndOutOfTheTaskbar();
    void ActiveAgainAfterADialog_data();
    void ActiveAgainAfterADialog();
    void KeyboardOnlyFromNewCharacterToASavedSheet();
    void WindowManagerCloseEndsItAtStart();
};

void TestForm1Desktop::ActiveAtStartAndOutOfTheTaskbar()
{
    Form1Driver d;
    QTRY_VERIFY(d.Form().isActiveWindow());
    QTRY_COMPARE(ActiveWindow(), quint32(d.Form().winId()));
    QVERIFY(SkipsTaskbar(d.Form().winId()));
    Type(u"abc"_s);  // the focus starts in the skills box
    QTRY_COMPARE(d.Caption("Text1"), u"abc"_s);
}

void TestForm1Desktop::ActiveAgainAfterADialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    QTest::newRow("the save dialog, closed with Escape") << u"Command3"_s << u"Escape"_s;
    QTest::newRow("a message box, closed with Return") << u"Command4"_s << u"Return"_s;
}

void TestForm1Desktop::ActiveAgainAfterADialog()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    Form1Driver d;
    d.Form().SetSheetPrint([](const QString&) { return u"The printer is out of paper."_s; });
    d.PlayToName();
    d.Get<QLineEdit>("Text3")->setText(u"Kim"_s);
    d.Click("Command2");
    QTRY_VERIFY(d.Form().isActiveWindow());

    DialogAnswer answer([key] { Keys({key}); });
    d.Click(button.toLatin1().constData());  // returns once the dialog has closed
    QVERIFY(answer.Answered());
    QTRY_VERIFY(d.Form().isActiveWindow());
    QTRY_COMPARE(ActiveWindow(), quint32(d.Form().winId()));
    QVERIFY(SkipsTaskbar(d.Form().winId()));
}

void TestForm1Desktop::KeyboardOnlyFromNewCharacterToASavedSheet()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(u"kim.TXT"_s);
    Form1Driver d;
    QTRY_VERIFY(d.Form().isActiveWindow());
    QCOMPARE(FocusName(d), u"Text1"_s);

    Keys({u"Tab"_s});
    QTRY_COMPARE(FocusName(d), u"Command1"_s);
    for (int i = 0; i < 6; ++i) d.Dice().TwoToTwelve(7);
    Keys({u"space"_s});
    QTRY_COMPARE(d.Prompt(), u"Select service in which you wish to enlist."_s);
    Keys({u"shift+Tab"_s, u"shift+Tab"_s});
    QTRY_COMPARE(FocusName(d), u"List1"_s);

    d.Dice().TwoToTwelve(12).TwoToTwelve(12);  // the Navy takes the character, who survives
    Keys({u"space"_s});
    QTRY_COMPARE(d.Record().Service, std::string("Navy"));
    QTRY_COMPARE(FocusName(d), u"List2"_s);
    d.Dice().OneToSix(2).OneToSix(3);
    Keys({u"Down"_s, u"Down"_s, u"space"_s, u"space"_s});  // Advanced Education twice
    QTRY_COMPARE(d.Record().SkillRolls, 0);
    QTRY_COMPARE(FocusName(d), u"Command6"_s);

    d.Dice().TwoToTwelve(5);
    Keys({u"Tab"_s, u"space"_s});  // No
    QTRY_COMPARE(d.Caption("Command7"), u"Cash"_s);
    QTRY_COMPARE(FocusName(d), u"Command7"_s);
    d.Dice().OneToSix(1);
    Keys({u"space"_s});  // Cash, the last roll
    QTRY_COMPARE(FocusName(d), u"Text3"_s);
    Type(u"Kim"_s);
    QTRY_COMPARE(d.Caption("Text3"), u"Kim"_s);

    Keys({u"Return"_s});  // View, straight from the name box
    QTRY_VERIFY(d.Get("Text4")->isVisible());
    QTRY_COMPARE(FocusName(d), u"Command3"_s);

    DialogAnswer answer([file] {
        Type(file);
        Keys({u"Return"_s});
    });
    Keys({u"space"_s});  // Save
    QTRY_VERIFY(answer.Answered());
    QTRY_VERIFY(QFile::exists(file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), (d.Caption("Text4") + u"\r\n"_s).toUtf8());
    QVERIFY(d.Caption("Text4").startsWith(u"PERSONAL DATA\r\n\r\nNAME: Kim\r\n"_s));
    QTRY_VERIFY(d.Form().isActiveWindow());
    QCOMPARE(d.Dice().Pending(), 0);
}

void TestForm1Desktop::WindowManagerCloseEndsItAtStart()
{
    Form1Driver d;
    QTRY_VERIFY(d.Form().isActiveWindow());
    Keys({u"alt+F4"_s});
    QTRY_VERIFY(!d.Form().isVisible());
}

QTEST_MAIN(TestForm1Desktop)
#include "TestForm1Desktop.moc"
