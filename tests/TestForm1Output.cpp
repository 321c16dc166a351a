/*
 * Drives the form through its driver from a new character to the finished sheet, then checks what
 * reaches the screen, the saved file and the printer. Each test makes its own driver and scripts
 * the save and print answers it needs before clicking. The order of play matters: a career must be
 * played to the name prompt and a name typed before Command2 shows the sheet in Text4, and that
 * box is then the source for saving with Command3 and printing with Command4. The messages told to
 * the user are kept, so a test can tell a silent success from a reported failure.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "Form1Driver.h"

using namespace Qt::StringLiterals;

class TestForm1Output : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs slots in declaration order. This one stays first because a library loaded by an
    // earlier print could still be mapped in the process and would spoil its "not loaded" checks.
    void LoadsThePrintSystemOnlyToPrint();
    void WholeCareerToViewSaveAndPrint();
    void ViewNeedsANameInTheBox_data();
    void ViewNeedsANameInTheBox();
    void SheetTakesTheSkillsBoxAsEdited();
    void SaveWritesTheSheetBoxAsItStands();
    void CancelledSaveWritesNothing();
    void FailuresAreToldOnceAndChangeNothing_data();
    void FailuresAreToldOnceAndChangeNothing();
};

namespace {

// A file that cannot be opened gives a marker text, so a comparison fails visibly instead of
// mistaking it for an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Whether the print system's library is loaded in this process.
bool PrintSystemLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    // An unreadable map counts as loaded, so the checks that the library is absent fail rather
    // than pass without evidence.
    return !maps.open(QIODevice::ReadOnly) || maps.readAll().contains("/libcups.so");
}

}  // namespace

// The print system's library comes with the print module, on the first print: a start that never
// prints does not load it, nor the libraries it needs.
void TestForm1Output::LoadsThePrintSystemOnlyToPrint()
{
    QTemporaryDir dir;
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(u"cups.sock"_s)));  // nothing listens
    Form1Driver driver;
    driver.KeepMessages();
    QVERIFY2(!PrintSystemLoaded(), "the window loads the print system's library at start");
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    QVERIFY2(!PrintSystemLoaded(), "the print system's library was loaded before Print");

    driver.Click("Command4");
    QCOMPARE(driver.Told(), QStringList{u"Could not print the sheet: the print system is not running or cannot be reached."_s});
    QVERIFY(PrintSystemLoaded());
    qunsetenv("CUPS_SERVER");
}

void TestForm1Output::WholeCareerToViewSaveAndPrint()
{
    Form1Driver driver;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"anna lee.TXT"_s);
    driver.AnswerSaves(path);
    driver.AnswerPrints(QString());
    driver.KeepMessages();

    // All six characteristics start at 7, so the 8 for Social on the final sheet can come only
    // from the later Social +1 roll.
    driver.NewCharacter(7, 7, 7, 7, 7, 7);
    QVERIFY(driver.Enlist(u"Navy"_s));
    QCOMPARE(driver.Prompt(), u"You have successfully enlisted.\r\nYou have survived this term of service.\r\nSelect Acquired Skills.\r\n"_s);

    QVERIFY(driver.RollOn(u"Advanced Education"_s, 2));  // Mechanical
    QCOMPARE(driver.Caption("Text1"), u"BASIC SKILLS:\r\nMechanical-1\r\n"_s);
    QVERIFY(driver.RollOn(u"Advanced Education"_s, 3));  // Electronics
    QCOMPARE(driver.Prompt(), u"Do you want to re-enlist for another term?\r\n"_s);

    // Second term: re-enlisted, survives, commissioned and promoted in one term.
    driver.Yes({6, 12, 10, 10});
    QCOMPARE(driver.Prompt(), u"You have re-enlisted for another term.\r\nYou have survived this term of service.\r\n"
                              u"You have been commissioned.\r\nYou have been promoted.\r\nSelect Acquired Skills."_s);
    QCOMPARE(driver.Caption("Label22"), u"Rank:- Lieutenant"_s);

    // This term grants three skill rolls where the first granted two. The re-enlistment question
    // must not return until the third is taken.
    QVERIFY(driver.RollOn(u"Personal Development"_s, 6));  // Social +1
    QCOMPARE(driver.Caption("Label18"), u"Social:- 8"_s);
    QVERIFY(driver.RollOn(u"Service Skills"_s, 1));      // Ship's Boat
    QVERIFY(driver.RollOn(u"Advanced Education"_s, 3));  // Electronics
    QCOMPARE(driver.Prompt(), u"Do you want to re-enlist for another term?\r\n"_s);

    driver.No({5});
    QCOMPARE(driver.Prompt(), u"You have mustered-out of service.\r\nSelect which mustering out table to use.\r\n"_s);

    // Three mustering-out rolls: a blade, cash, the Aid Society.
    driver.Benefit(4);
    QCOMPARE(driver.Items("List3").first(), u"Dagger"_s);
    // The blade must be chosen before another mustering-out roll, so both buttons stay disabled
    // until the pick below.
    QVERIFY(!driver.Enabled("Command6") && !driver.Enabled("Command7"));
    QVERIFY(driver.Pick(u"Cutlass"_s));
    QCOMPARE(driver.Prompt(), u"You have received a benefit.\r\nSelect which mustering out table to use."_s);
    driver.Cash(6);
    QCOMPARE(driver.Prompt(), u"You have received cash.\r\nSelect which mustering out table to use."_s);
    driver.Benefit(5);
    QCOMPARE(driver.Prompt(), u"You have received a benefit.\r\nEnter character name.\r\n"_s);

    driver.TypeName(u"Anna Lee"_s);
    driver.Click("Command2");
    // One literal serves for screen, file and printer, so the three cannot drift apart. The two
    // Electronics rolls add up to Electronics-2, listed before Mechanical-1 although Mechanical
    // was rolled first, and the picked blade appears as Cutlass-1.
    const QString sheet =
        u"PERSONAL DATA\r\n\r\nNAME: Anna Lee\r\n\r\nUNIVERSAL PERSONALITY PROFILE\r\n"
        u"Strength: 7\r\nDexterity: 7\r\nEndurance: 7\r\nIntelligence: 7\r\nEducation: 7\r\nSocial: 8\r\n\r\n"
        u"RANK: Lieutenant\r\n\r\nAGE: 26 years\r\n\r\nSERVICE HISTORY\r\n\r\nSERVICE: Navy\r\n\r\nTERMS SERVED: 2\r\n\r\n"
        u"SKILLS\r\n\r\nBASIC SKILLS:\r\nElectronics-2\r\nMechanical-1\r\nWEAPONS SKILLS:\r\nCutlass-1\r\n"
        u"TRANSPORT SKILLS:\r\nShip's Boat-1\r\n\r\nOTHER DETAILS\r\n\r\nCash: 50000 credits\r\n\r\n"
        u"Zenovaris's Aid Society membership.\r\n\r\nZAS Form 2"_s;
    QCOMPARE(driver.Caption("Text4"), sheet);
    QVERIFY(driver.Get("Text4")->isVisible());
    QVERIFY(!driver.Enabled("Command2"));
    QVERIFY(driver.Enabled("Command3") && driver.Enabled("Command4"));

    driver.Click("Command3");
    // The file gains one closing line break that the box lacks; the printer below gets the text
    // without it.
    QCOMPARE(ReadFile(path), (sheet + u"\r\n"_s).toUtf8());
    driver.Click("Command4");
    QCOMPARE(driver.Printed(), QStringList{sheet});
    QVERIFY(driver.Told().isEmpty());
    QVERIFY(driver.Get("Text4")->isVisible());
    QCOMPARE(driver.Dice().Pending(), 0);
    QCOMPARE(driver.Dice().Overruns(), 0);
}

void TestForm1Output::ViewNeedsANameInTheBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("an empty box does nothing") << QString() << false;
    // Only an empty name is refused: spaces are neither trimmed nor treated as missing.
    QTest::newRow("blanks are a name") << u"   "_s << true;
    QTest::newRow("any character is kept") << u"Zoë \u05e9\u05dc\u05d5\u05dd"_s << true;
}

void TestForm1Output::ViewNeedsANameInTheBox()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    Form1Driver driver;
    driver.PlayToName();
    // A failed check inside a helper returns from that helper alone, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed()) return;
    driver.TypeName(name);
    driver.Click("Command2");
    QCOMPARE(driver.Get("Text4")->isVisible(), shown);
    QCOMPARE(driver.Enabled("Command2"), !shown);
    QCOMPARE(driver.Enabled("Command3"), shown);
    if (!shown) {
        // The box still holds its initial text, its own name, which shows that no sheet was built
        // behind the hidden box.
        QCOMPARE(driver.Caption("Text4"), u"Text4"_s);
        QCOMPARE(driver.Record().CharacterName, std::string());
        return;
    }
    QVERIFY(driver.Caption("Text4").startsWith(u"PERSONAL DATA\r\n\r\nNAME: "_s + name + u"\r\n\r\n"_s));
    QCOMPARE(QString::fromStdString(driver.Record().CharacterName), name);
}

void TestForm1Output::SheetTakesTheSkillsBoxAsEdited()
{
    Form1Driver driver;
    driver.PlayToName();
    auto* skills = driver.Get<QPlainTextEdit>("Text1");
    skills->moveCursor(QTextCursor::End);
    QTest::keyClicks(skills, u"Piloting (taught by an uncle)"_s);  // no break after it
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    // The skills text is copied as it stands and followed by one break and the next heading. Text
    // that ends in its own break therefore leaves a blank line before OTHER DETAILS, as in the
    // whole-career sheet, while this unbroken line leaves none.
    QVERIFY(driver.Caption("Text4").contains(
        u"SKILLS\r\n\r\nBASIC SKILLS:\r\nElectronics-1\r\nMechanical-1\r\nPiloting (taught by an uncle)\r\nOTHER DETAILS\r\n"_s));
}

void TestForm1Output::SaveWritesTheSheetBoxAsItStands()
{
    Form1Driver driver;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"kim"_s);  // no suffix is added
    driver.AnswerSaves(path);
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    auto* sheet = driver.Get<QPlainTextEdit>("Text4");
    sheet->moveCursor(QTextCursor::End);
    QTest::keyClick(sheet, Qt::Key_Return);
    sheet->insertPlainText(u"Notes: café"_s);
    driver.Click("Command3");
    driver.Click("Command3");  // twice: still one copy
    const QByteArray bytes = ReadFile(path);
    // The typed Return must reach the file as one CR LF pair, and the accented letter as its two
    // UTF-8 bytes, C3 A9.
    QVERIFY(bytes.endsWith("ZAS Form 2\r\nNotes: caf\xc3\xa9\r\n"));
    QCOMPARE(bytes.count("PERSONAL DATA"), 1);
    // A doubled CR would mean that breaks already written as CR LF were converted again; the
    // second check rules out a UTF-8 byte order mark.
    QVERIFY(!bytes.contains("\r\r") && !bytes.startsWith("\xef\xbb\xbf"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"kim"_s});
}

void TestForm1Output::CancelledSaveWritesNothing()
{
    Form1Driver driver;
    // A cancelled dialog gives no name; a save that went on anyway would land in the working
    // folder, so that is the folder watched.
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    driver.AnswerSaves(QString());
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    driver.Click("Command3");
    // The working folder belongs to the whole process, and a failed check returns at once, so it
    // is restored before the checks begin.
    QDir::setCurrent(before);
    // Proves that the dialog was reached; otherwise a button that did nothing would also leave the
    // folder empty.
    QCOMPARE(driver.SaveAsks(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(driver.Told(), QStringList());
    QVERIFY(driver.Enabled("Command3"));
}

void TestForm1Output::FailuresAreToldOnceAndChangeNothing_data()
{
    QTest::addColumn<bool>("printing");
    QTest::newRow("a save into a missing folder") << false;
    QTest::newRow("a print with no printer") << true;
}

void TestForm1Output::FailuresAreToldOnceAndChangeNothing()
{
    QFETCH(bool, printing);
    Form1Driver driver;
    QTemporaryDir dir;
    driver.AnswerSaves(dir.filePath(u"missing/kim.TXT"_s));
    // A non-empty answer makes the print fail with that text, whereas the null string in the
    // whole-career test lets it succeed.
    driver.AnswerPrints(u"No printer is set up."_s);
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    const QString sheet = driver.Caption("Text4");
    const CharacterRecord before = driver.Record();

    driver.Click(printing ? "Command4" : "Command3");
    const QStringList& told = driver.Told();
    QCOMPARE(told.size(), 1);
    QVERIFY(!told.first().isEmpty());
    // A failed save has to name the file; for a print any non-empty message will do.
    if (!printing) QVERIFY2(told.first().contains(u"kim.TXT"_s), qPrintable(told.first()));
    QCOMPARE(driver.Caption("Text4"), sheet);
    QVERIFY(driver.Get("Text4")->isVisible());
    QVERIFY(driver.Enabled("Command3") && driver.Enabled("Command4") && !driver.Enabled("Command2"));
    QCOMPARE(driver.Record().CharacterName, before.CharacterName);
    QCOMPARE(driver.Record().Cash, before.Cash);
    // The save must fail without creating the absent folder.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"missing"_s)));
}

// Widgets need an application object, which this macro creates before running the slots. The moc
// include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestForm1Output)
#include "TestForm1Output.moc"
