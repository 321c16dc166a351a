// Print in the real window, on a real X server under a real window manager, with a private print
// system: a print system that hangs (its scheduler stopped, as a stuck or overloaded one stands)
// leaves the window open to clicks and keys, and after the bound the window says so truly; a
// printer whose device fails is told. Needs root for the print system; skipped otherwise.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QtTest>

#include "DesktopUser.h"
#include "Form1Driver.h"
#include "PrintJobs.h"
#include "SheetPrinter.h"
#include "ToolRun.h"
#include "XDesktop.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;
using namespace DesktopUser;

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;

// Shows the sheet of a character named Kim, in a window that takes keys.
void ShowSheet(Form1Driver& d)
{
    d.PlayToName();
    d.TypeName(u"Kim"_s);
    d.Click("Command2");
    QVERIFY(d.Get("Text4")->isVisible());
    QTRY_VERIFY(TakesKeys(d.Form()));
}

// The text of the message box the window shows next, answered with Return as a user would; ""
// when none comes within `waitMs`.
QString NextMessage(int waitMs)
{
    QString text;
    DialogAnswer answer(
        [&text] {
            text = static_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
            Keys({u"Return"_s});
        },
        [] { return QtDialogTakesKeys() && qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
    // No message in time leaves the text empty, which the caller's comparison reports.
    if (!QTest::qWaitFor([&answer] { return answer.Answered(); }, waitMs)) return text;
    if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; })) qWarning("the message stayed open");
    return text;
}

}  // namespace

class TestForm1Print : public QObject {
    Q_OBJECT
public:
    static void initMain() { XDesktop::OwnDesktop::Start("TestForm1Print"); }
    bool Skipped() const { return skipped_; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void HungPrintSystemLeavesTheWindowOpen();
    void FailingDeviceIsTold();

private:
    void Set(const QString& state);
    QString printSystem_;
    bool skipped_ = false;
};

void TestForm1Print::initTestCase()
{
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QString error;
    printSystem_ = QString::fromLocal8Bit(RunTool(PRINT_SYSTEM_SCRIPT, {u"start"_s}, error)).trimmed();
    if (!error.isEmpty()) {
        skipped_ = true;
        QSKIP(qPrintable(u"The private print system could not be started, so Print was not tested: "_s + error));
    }
    qputenv("CUPS_SERVER", QFile::encodeName(printSystem_ + u"/cups.sock"_s));
}

void TestForm1Print::cleanupTestCase()
{
    if (printSystem_.isEmpty()) return;
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {u"stop"_s, printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestForm1Print::Set(const QString& state)
{
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {u"set"_s, printSystem_, state}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The user clicks Print with the scheduler hung, then types into the sheet box and starts a new
// character while the print is out; after the bound the window says the print system is not
// answering and the sheet will not print, and once the scheduler goes on, it prints nothing.
void TestForm1Print::HungPrintSystemLeavesTheWindowOpen()
{
    Set(u"accepting"_s);
    Form1Driver d;
    ShowSheet(d);
    if (QTest::currentTestFailed()) return;
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {u"hang"_s, printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto resume = qScopeGuard([&] { RunTool(PRINT_SYSTEM_SCRIPT, {u"resume"_s, printSystem_}, error); });

    QElapsedTimer sinceClick;
    ClickOn(d.Get("Command4"));
    sinceClick.start();
    QTRY_VERIFY_WITH_TIMEOUT(!d.Enabled("Command4"), 3000);
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);

    // Keys typed meanwhile go where the user puts them, at once.
    ClickOn(d.Get("Text4"));
    Keys({u"ctrl+End"_s});
    Type(u" Notes"_s);
    QTRY_VERIFY_WITH_TIMEOUT(d.Caption("Text4").endsWith(u"ZAS Form 2 Notes"_s), 3000 - static_cast<int>(sinceClick.elapsed()));
    QVERIFY2(sinceClick.elapsed() < 3000, qPrintable(u"the sheet box took the keys %1 ms after the click"_s.arg(sinceClick.elapsed())));
    // And a new character can be started.
    for (int i = 0; i < 6; ++i) d.Dice().TwoToTwelve(7);
    ClickOn(d.Get("Command1"));
    QTRY_COMPARE(d.Prompt(), u"Select service in which you wish to enlist."_s);

    const QString message = NextMessage(static_cast<int>(std::chrono::milliseconds(kPrintAnswerWithin).count()) + 15000);
    const qint64 told = sinceClick.elapsed();
    QCOMPARE(message, u"Could not print the sheet: the print system is not answering (no answer in 15 seconds). The sheet "
                      "was not sent, so it will not print; print it again once the print system answers."_s);
    QVERIFY2(told >= 14000, qPrintable(u"told after %1 ms"_s.arg(told)));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(!d.Enabled("Command4"));  // no sheet is shown now
    QTRY_VERIFY(TakesKeys(d.Form()));

    resume.dismiss();
    RunTool(PRINT_SYSTEM_SCRIPT, {u"resume"_s, printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Time for the scheduler to take up whatever it was sent while it stood.
    QTest::qWait(3000);
    QVERIFY2(!PrintJobs().values().contains(IPP_JSTATE_COMPLETED), "the sheet printed after all");
    QVERIFY(!QFileInfo::exists(printSystem_ + u"/out/sheet.pdf"_s));
}

// A queue whose device points into a folder that does not exist stops the job: the window tells.
void TestForm1Print::FailingDeviceIsTold()
{
    Set(u"failing"_s);
    Form1Driver d;
    ShowSheet(d);
    if (QTest::currentTestFailed()) return;
    ClickOn(d.Get("Command4"));
    const QString message = NextMessage(30000);
    const QList<int> jobs = PrintJobs().keys();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(message, uR"(The printer "sheet" stopped printing the sheet with an error: the sheet (job sheet-%1) waits in its queue until the printer is put right and the job is started again.)"_s.arg(jobs.first()));
    QCOMPARE(PrintJobs().value(jobs.first()), IPP_JSTATE_STOPPED);
    QVERIFY(d.Enabled("Command4"));
    QTRY_VERIFY(TakesKeys(d.Form()));
}

int main(int argc, char** argv)
{
    TestForm1Print::initMain();
    QApplication app(argc, argv);
    TestForm1Print test;
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && test.Skipped() ? kSkippedExitCode : failures;
}

#include "TestForm1Print.moc"
