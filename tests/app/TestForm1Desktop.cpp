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

#include "DesktopUser.h"
#include "Form1Driver.h"
#include "XDesktop.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;
using namespace DesktopUser;

namespace {

xcb_window_t SelectionOwner(const char* selection)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(XConnection(), xcb_get_selection_owner(XConnection(), XDesktop::Atom(XConnection(), selection)), nullptr);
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

}  // namespace

class TestForm1Desktop : public QObject {
    Q_OBJECT
public:
    // Before the application exists: an X server and a window manager of the test's own.
    static void initMain() { XDesktop::OwnDesktop::Start("TestForm1Desktop"); }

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
