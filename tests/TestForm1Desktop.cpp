// The window on a real X server under a real window manager (Xvfb and openbox, started by this
// test on a display of their own), driven by real key presses (xdotool): it is the active window
// at start and after its dialogs close, it stays out of the taskbar, a whole character can be
// made with the keyboard alone, and a paste with nothing on the clipboard changes nothing.

#include <QClipboard>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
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

// Whether typed keys reach the window: Qt may take it as active a moment before the X server
// gives it the input focus, and a key pressed in between goes nowhere.
bool TakesKeys(const QWidget& window)
{
    if (!window.isActiveWindow()) return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(Display(), xcb_get_input_focus(Display()), nullptr);
    const bool focused = reply != nullptr && reply->focus == window.winId();
    std::free(reply);
    return focused;
}

bool SkipsTaskbar(WId window)
{
    return Property(Display(), static_cast<xcb_window_t>(window), "_NET_WM_STATE", XCB_ATOM_ATOM)
        .contains(Atom(Display(), "_NET_WM_STATE_SKIP_TASKBAR"));
}

// Presses keys as a user would, through the X server, into whatever window has the focus.
void Keys(const QStringList& keys) { QCOMPARE(QProcess::execute(u"xdotool"_s, QStringList{u"key"_s} + keys), 0); }
void Type(const QString& text) { QCOMPARE(QProcess::execute(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"1"_s, text}), 0); }

// Moves the pointer to a point of a widget and clicks a button there, through the X server.
void ClickThere(QWidget* widget, QPoint local, int button)
{
    const QPoint at = widget->mapToGlobal(local);
    QCOMPARE(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y()),
                                              u"click"_s, QString::number(button)}),
             0);
}

xcb_window_t SelectionOwner(const char* selection)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(Display(), xcb_get_selection_owner(Display(), Atom(Display(), selection)), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    free(reply);
    return owner;
}

// Nobody owns the clipboard or the selection: the program gives up what it owns.
void NoClipboardOwner()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    QTRY_COMPARE(SelectionOwner("CLIPBOARD"), xcb_window_t{XCB_WINDOW_NONE});
    QTRY_COMPARE(SelectionOwner("PRIMARY"), xcb_window_t{XCB_WINDOW_NONE});
}

// Another program (xclip) owns a selection with this text until it is stopped.
class ClipboardOwner {
public:
    ClipboardOwner(const char* selection, const QString& text)
    {
        process_.start(u"xclip"_s, {u"-quiet"_s, u"-selection"_s, QString::fromLatin1(selection).toLower()});
        process_.waitForStarted();
        process_.write(text.toUtf8());
        process_.closeWriteChannel();
        QTRY_VERIFY(SelectionOwner(selection) != XCB_WINDOW_NONE);
    }
    ~ClipboardOwner() { Stop(); }
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

QString FocusName(Form1Driver& d) { return d.Form().focusWidget() ? d.Form().focusWidget()->objectName() : QString(); }

// Answers the next dialog the window opens with keys, once the window manager has made it active;
// a dialog that never becomes active is closed after a while, and the test fails.
// A loaded machine may take seconds to map and activate a dialog; waiting costs nothing when it is quick.
constexpr int kDialogWaitMs = 20000;
constexpr int kDialogWaits = kDialogWaitMs / 25;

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
            } else if (dialog != nullptr && ++waits_ > kDialogWaits) {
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
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xclip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                Fail("Xvfb, openbox, xdotool and xclip are needed (scripts/packages.sh lists them)");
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
    void JsonSavedUnderItsFilterInTheRealDialog();
    void WindowManagerCloseEndsItAtStart();
    void PasteWithNothingToPasteChangesNothing_data();
    void PasteWithNothingToPasteChangesNothing();
    void DropAndContextMenuWithNothingToPaste();
    void PasteFromAnotherProgramInserts_data();
    void PasteFromAnotherProgramInserts();
};

void TestForm1Desktop::ActiveAtStartAndOutOfTheTaskbar()
{
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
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
    QTRY_VERIFY(TakesKeys(d.Form()));

    DialogAnswer answer([key] { Keys({key}); });
    d.Click(button.toLatin1().constData());  // returns once the dialog has closed
    QVERIFY(answer.Answered());
    QTRY_VERIFY(TakesKeys(d.Form()));
    QTRY_COMPARE(ActiveWindow(), quint32(d.Form().winId()));
    QVERIFY(SkipsTaskbar(d.Form().winId()));
}

void TestForm1Desktop::KeyboardOnlyFromNewCharacterToASavedSheet()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(u"kim.TXT"_s);
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
    QCOMPARE(FocusName(d), u"Text1"_s);

    Keys({u"Tab"_s});
    QTRY_COMPARE(FocusName(d), u"Command1"_s);
    for (int i = 0; i < 6; ++i) d.Dice().TwoToTwelve(7);
    Keys({u"space"_s});
    QTRY_COMPARE(d.Prompt(), u"Select service in which you wish to enlist."_s);
    QTRY_COMPARE(FocusName(d), u"List1"_s);  // the service is asked for next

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

    // The dialog offers the name; the user types a whole path over it.
    QString folderShown;
    QString nameShown;
    const auto look = [&folderShown, &nameShown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        folderShown = dialog != nullptr ? dialog->directory().absolutePath() : QString();
        auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>(u"fileNameEdit"_s) : nullptr;
        nameShown = name != nullptr ? name->text() : QString();
    };
    DialogAnswer answer([file, look] {
        look();
        Keys({u"ctrl+a"_s});
        Type(file);
        Keys({u"Return"_s});
    });
    Keys({u"space"_s});  // Save
    QTRY_VERIFY_WITH_TIMEOUT(answer.Answered(), kDialogWaitMs);
    QCOMPARE(folderShown, QDir::currentPath());
    QCOMPARE(nameShown, u"Kim"_s);
    QTRY_VERIFY(QFile::exists(file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), (d.Caption("Text4") + u"\r\n"_s).toUtf8());
    QVERIFY(d.Caption("Text4").startsWith(u"PERSONAL DATA\r\n\r\nNAME: Kim\r\n"_s));
    QTRY_VERIFY(TakesKeys(d.Form()));
    QCOMPARE(d.Dice().Pending(), 0);

    // Saved again, the dialog opens in the folder just saved to.
    QTRY_COMPARE(FocusName(d), u"Command3"_s);
    DialogAnswer again([look] {
        look();
        Keys({u"Escape"_s});
    });
    Keys({u"space"_s});
    QTRY_VERIFY_WITH_TIMEOUT(again.Answered(), kDialogWaitMs);
    QCOMPARE(folderShown, folder.path());
    QCOMPARE(nameShown, u"Kim"_s);
}

// The user picks "JSON files (*.json)" in Qt's own save dialog with the pointer and the keys,
// types a name without an extension, and gets the character shown as JSON, the sheet in it as
// the sheet box holds it.
void TestForm1Desktop::JsonSavedUnderItsFilterInTheRealDialog()
{
    QTemporaryDir folder;
    Form1Driver d;
    d.PlayToName();
    d.Get<QLineEdit>("Text3")->setText(u"Zoë \"Q\""_s);
    d.Click("Command2");
    QTRY_VERIFY(TakesKeys(d.Form()));
    // An edit in the sheet box, typed.
    ClickThere(d.Get("Text4"), d.Get("Text4")->rect().center(), 1);
    Keys({u"ctrl+End"_s, u"Return"_s});
    Type(u"Notes"_s);
    QTRY_VERIFY(d.Caption("Text4").endsWith(u"ZAS Form 2\r\nNotes"_s));

    QStringList filters;
    QString chosen;
    DialogAnswer answer([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* types = dialog != nullptr ? dialog->findChild<QComboBox*>(u"fileTypeCombo"_s) : nullptr;
        auto* name = dialog != nullptr ? dialog->findChild<QLineEdit*>(u"fileNameEdit"_s) : nullptr;
        if (types == nullptr || name == nullptr) {
            Keys({u"Escape"_s});
            return;
        }
        for (int i = 0; i < types->count(); ++i) filters << types->itemText(i);
        ClickThere(types, types->rect().center(), 1);  // opens the list of types
        QTRY_VERIFY(types->view()->isVisible());
        Keys({u"Down"_s, u"Down"_s, u"Return"_s});
        QTRY_VERIFY(!types->view()->isVisible());
        chosen = types->currentText();
        ClickThere(name, name->rect().center(), 1);
        Keys({u"ctrl+a"_s});
        Type(folder.filePath(u"zoe"_s));
        Keys({u"Return"_s});
    });
    ClickThere(d.Get("Command3"), d.Get("Command3")->rect().center(), 1);  // Save
    QTRY_VERIFY_WITH_TIMEOUT(answer.Answered(), kDialogWaitMs);
    QCOMPARE(filters, (QStringList{u"Text files (*.TXT)"_s, u"PDF files (*.pdf)"_s, u"JSON files (*.json)"_s}));
    QCOMPARE(chosen, u"JSON files (*.json)"_s);
    const QString file = folder.filePath(u"zoe.json"_s);
    QTRY_VERIFY(QFile::exists(file));
    QTRY_VERIFY(TakesKeys(d.Form()));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"zoe.json"_s});
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QJsonObject character = QJsonDocument::fromJson(saved.readAll()).object();
    QCOMPARE(character.value(u"format"_s).toString(), u"zenovaris-character"_s);
    QCOMPARE(character.value(u"name"_s).toString(), u"Zoë \"Q\""_s);
    QCOMPARE(character.value(u"sheet"_s).toString(), d.Caption("Text4") + u"\r\n"_s);
    QCOMPARE(character.value(u"service"_s).toString().toStdString(), d.Record().Service);
    QCOMPARE(character.value(u"age"_s).toInt(), d.Record().Age);
}

void TestForm1Desktop::WindowManagerCloseEndsItAtStart()
{
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
    Keys({u"alt+F4"_s});
    QTRY_VERIFY(!d.Form().isVisible());
}

namespace {

enum class PasteWay { CtrlV, ShiftInsert, MiddleClick };

// Shows the sheet of a character named Kim.
void ShowSheet(Form1Driver& d)
{
    d.PlayToName();
    d.Get<QLineEdit>("Text3")->setText(u"Kim"_s);
    d.Click("Command2");
    QVERIFY(d.Get("Text4")->isVisible());
}

// Pastes into a box the way a user does, with the box holding the focus.
void PasteInto(Form1Driver& d, const char* name, PasteWay way)
{
    auto* box = d.Get<QPlainTextEdit>(name);
    box->setFocus();
    QTRY_COMPARE(FocusName(d), QString::fromLatin1(name));
    switch (way) {
    case PasteWay::CtrlV:
        Keys({u"ctrl+v"_s});
        break;
    case PasteWay::ShiftInsert:
        Keys({u"shift+Insert"_s});
        break;
    case PasteWay::MiddleClick:
        // At the text's end, where the cursor already is, so what is typed next lands there too.
        box->moveCursor(QTextCursor::End);
        ClickThere(box->viewport(), box->cursorRect().center(), 2);
        break;
    }
}

}  // namespace

void TestForm1Desktop::PasteWithNothingToPasteChangesNothing_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("way");
    const std::pair<const char*, PasteWay> ways[] = {
        {"Ctrl+V", PasteWay::CtrlV}, {"Shift+Insert", PasteWay::ShiftInsert}, {"a middle click", PasteWay::MiddleClick}};
    for (const auto& [wayName, way] : ways) {
        QTest::addRow("%s in the skills box at start", wayName) << false << u"Text1"_s << int(way);
        QTest::addRow("%s in the prompt box at start", wayName) << false << u"Text2"_s << int(way);
        QTest::addRow("%s in the sheet box", wayName) << true << u"Text4"_s << int(way);
    }
}

// With nobody owning the clipboard or the selection, a paste finds a data object with no formats
// at all; the box takes nothing from it, the program goes on and the sheet stays.
void TestForm1Desktop::PasteWithNothingToPasteChangesNothing()
{
    QFETCH(bool, sheet);
    QFETCH(QString, box);
    QFETCH(int, way);
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
    if (sheet) ShowSheet(d);
    if (QTest::currentTestFailed()) return;
    const QByteArray name = box.toLatin1();
    auto* target = d.Get<QPlainTextEdit>(name.constData());
    if (!sheet) SetBoxText(target, u"Before"_s);
    const QString before = d.Caption(name.constData());
    NoClipboardOwner();
    PasteInto(d, name.constData(), PasteWay(way));
    // A key typed after the paste shows that the paste has been handled.
    Type(u"#"_s);
    QTRY_VERIFY(d.Caption(name.constData()).contains(u'#'));
    QCOMPARE(d.Caption(name.constData()), before + u"#"_s);
    QVERIFY(d.Form().isVisible());
    QCOMPARE(d.Get("Text4")->isVisible(), sheet);
}

// The other ways in take nothing either: a drop with no text, and the context menu, whose Paste is
// switched off while there is nothing to paste.
void TestForm1Desktop::DropAndContextMenuWithNothingToPaste()
{
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
    ShowSheet(d);
    if (QTest::currentTestFailed()) return;
    NoClipboardOwner();
    for (const char* name : {"Text1", "Text2", "Text4"}) {
        auto* box = d.Get<QPlainTextEdit>(name);
        const QString before = d.Caption(name);
        QMimeData empty;
        const QPoint at = box->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &enter);
        QVERIFY2(!enter.isAccepted(), name);
        QDropEvent drop(at, Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &drop);
        QCOMPARE(d.Caption(name), before);

        std::unique_ptr<QMenu> menu(box->createStandardContextMenu(at));
        QAction* paste = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().remove(u'&').startsWith(u"Paste"_s)) paste = action;
        QVERIFY2(paste != nullptr, name);
        QVERIFY2(!paste->isEnabled(), name);
        paste->trigger();
        QCOMPARE(d.Caption(name), before);
    }
    QVERIFY(d.Get("Text4")->isVisible());
}

void TestForm1Desktop::PasteFromAnotherProgramInserts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("way");
    QTest::newRow("Ctrl+V in the skills box") << u"Text1"_s << int(PasteWay::CtrlV);
    QTest::newRow("Shift+Insert in the prompt box") << u"Text2"_s << int(PasteWay::ShiftInsert);
    QTest::newRow("a middle click in the skills box") << u"Text1"_s << int(PasteWay::MiddleClick);
}

// A paste of another program's text still inserts it; once that program has quit, a paste finds
// nothing and takes nothing.
void TestForm1Desktop::PasteFromAnotherProgramInserts()
{
    QFETCH(QString, box);
    QFETCH(int, way);
    Form1Driver d;
    QTRY_VERIFY(TakesKeys(d.Form()));
    const QByteArray name = box.toLatin1();
    NoClipboardOwner();
    {
        ClipboardOwner owner(PasteWay(way) == PasteWay::MiddleClick ? "PRIMARY" : "CLIPBOARD", u"Piloting-1 ☆"_s);
        PasteInto(d, name.constData(), PasteWay(way));
        QTRY_COMPARE(d.Caption(name.constData()), u"Piloting-1 ☆"_s);
        owner.Stop();
    }
    PasteInto(d, name.constData(), PasteWay(way));
    Type(u"#"_s);
    QTRY_VERIFY(d.Caption(name.constData()).contains(u'#'));
    QCOMPARE(d.Caption(name.constData()), u"Piloting-1 ☆#"_s);
}

QTEST_MAIN(TestForm1Desktop)
#include "TestForm1Desktop.moc"
