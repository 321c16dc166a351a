/*
 * Drives the character window through Form1Driver and checks what comes out of it: the sheet shown
 * in Text4, the text, PDF and JSON files written by Command3, the prints sent by Command4, and the
 * messages told when a save or print fails. Most tests set the save dialog's or printer's answers
 * first, play a character up to the name, click Command2 to build the sheet, then click Command3
 * or Command4 and compare files, messages and button states. The answers must be in place before
 * the click that asks for them. A slot ending in _data fills the rows that the slot of the same
 * name fetches.
 */
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "CharacterJson.h"
#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

// Qt Test runs the slots in the order declared here. LoadsThePrintSystemOnlyToPrint stands first
// because its opening checks need a process in which nothing has loaded the print library yet.
class TestForm1Output : public QObject {
    Q_OBJECT
private slots:
    void LoadsThePrintSystemOnlyToPrint();
    void WholeCareerToViewSaveAndPrint();
    void ViewNeedsANameInTheBox_data();
    void ViewNeedsANameInTheBox();
    void SheetTakesTheSkillsBoxAsEdited();
    void SaveWritesTheSheetBoxAsItStands();
    void CancelledSaveWritesNothing();
    void FailuresAreToldOnceAndChangeNothing_data();
    void FailuresAreToldOnceAndChangeNothing();
    void TypedExtensionPicksTheFileType_data();
    void TypedExtensionPicksTheFileType();
    void JsonIsTheCharacterShown_data();
    void JsonIsTheCharacterShown();
    void PastedNameStaysOneLineInTheSavedFile();
    void SaveDialogOpensWhereTheLastSaveWent();
    void OfferedFileName_data();
    void OfferedFileName();
    void BlankNamesAreRefusedWithWhy_data();
    void BlankNamesAreRefusedWithWhy();
    void SaveDialogOpensWhereAnEarlierRunSaved();
    void PrintUnderWayLeavesTheWindowOpen();
    void PrintBackAfterTheWindowMovedOn_data();
    void PrintBackAfterTheWindowMovedOn();
};

namespace {

// A file that cannot be opened reads as a marker, not as an empty array, so a failed comparison
// tells a missing file from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Whether the print system's library is loaded in this process.
bool PrintSystemLoaded()
{
    // Linux lists the files mapped into the process here. If the list cannot be read the answer is
    // true, so the checks that expect no library fail instead of passing without having looked.
    QFile maps(u"/proc/self/maps"_s);
    return !maps.open(QIODevice::ReadOnly) || maps.readAll().contains("/libcups.so");
}

// Views the sheet and adds a line to it by keys, as a user adds notes before saving.
void ViewWithNotes(Form1Driver& driver)
{
    // Command2 fills Text4, so it has to come before the edit; text added earlier would not be
    // part of the sheet.
    driver.Click("Command2");
    auto* sheet = driver.Get<QPlainTextEdit>("Text4");
    sheet->moveCursor(QTextCursor::End);
    // The added line gets a break before it and none after it, so a saved file must supply the
    // last one. The é takes two bytes in UTF-8, which lets the callers check the encoding too.
    QTest::keyClick(sheet, Qt::Key_Return);
    sheet->insertPlainText(u"Notes: café"_s);
}

}  // namespace

// The print system's library comes with the print module, on the first print: a start that never
// prints does not load it, nor the libraries it needs.
void TestForm1Output::LoadsThePrintSystemOnlyToPrint()
{
    QTemporaryDir dir;
    // CUPS takes a socket path in this variable. A path in a fresh folder makes the connection
    // fail whatever printers the machine has, and it must be set before the first print.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(u"cups.sock"_s)));  // nothing listens
    Form1Driver driver;
    driver.KeepMessages();
    QVERIFY2(!PrintSystemLoaded(), "the window loads the print system's library at start");
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    QVERIFY2(!PrintSystemLoaded(), "the print system's library was loaded before Print");

    driver.Click("Command4");
    // The message comes some time after the click returns, so this runs the event loop until it is
    // there or the wait runs out.
    QTRY_COMPARE(driver.Told(), QStringList{u"Could not print the sheet: the print system is not running or cannot be reached."_s});
    // Shows that the two earlier checks looked for the right library: with a wrong name in
    // PrintSystemLoaded they would pass whatever the window loaded.
    QVERIFY(PrintSystemLoaded());
    QVERIFY(driver.Enabled("Command4"));
    // The environment belongs to the whole process, so the tests that follow would see the dead
    // socket as well.
    qunsetenv("CUPS_SERVER");
}

// Follows one character from six characteristics of 7 to a saved and printed sheet. The sheet must
// add up the steps on the way: Electronics is rolled once in each term and ends as Electronics-2,
// and one Social roll takes 7 to 8.
void TestForm1Output::WholeCareerToViewSaveAndPrint()
{
    Form1Driver driver;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"anna lee.TXT"_s);
    driver.AnswerSaves(path);
    // The empty answer stands for a print that went well, so Told must still be empty at the end.
    // FailuresAreToldOnceAndChangeNothing gives a message here instead.
    driver.AnswerPrints(QString());
    driver.KeepMessages();

    driver.NewCharacter(7, 7, 7, 7, 7, 7);
    QVERIFY(driver.Enlist(u"Navy"_s));
    QCOMPARE(driver.Prompt(), u"You have successfully enlisted.\r\nYou have survived this term of service.\r\nSelect Acquired Skills.\r\n"_s);

    QVERIFY(driver.RollOn(u"Advanced Education"_s, 2));  // Mechanical
    QCOMPARE(driver.Caption("Text1"), u"BASIC SKILLS:\r\nMechanical-1\r\n"_s);
    // The first term gives two skill rolls: the question about another term comes only after this
    // second one.
    QVERIFY(driver.RollOn(u"Advanced Education"_s, 3));  // Electronics
    QCOMPARE(driver.Prompt(), u"Do you want to re-enlist for another term?\r\n"_s);

    // Second term: re-enlisted, survives, commissioned and promoted in one term.
    driver.Yes({6, 12, 10, 10});
    // The four throws given to Yes match these four sentences in order: 6 re-enlists, 12 survives,
    // 10 commissions and 10 promotes.
    QCOMPARE(driver.Prompt(), u"You have re-enlisted for another term.\r\nYou have survived this term of service.\r\n"
                              u"You have been commissioned.\r\nYou have been promoted.\r\nSelect Acquired Skills."_s);
    QCOMPARE(driver.Caption("Label22"), u"Rank:- Lieutenant"_s);

    // This term gives three skill rolls, one more than the first, so the re-enlistment question is
    // checked after the third.
    QVERIFY(driver.RollOn(u"Personal Development"_s, 6));  // Social +1
    QCOMPARE(driver.Caption("Label18"), u"Social:- 8"_s);
    QVERIFY(driver.RollOn(u"Service Skills"_s, 1));      // Ship's Boat
    QVERIFY(driver.RollOn(u"Advanced Education"_s, 3));  // Electronics
    QCOMPARE(driver.Prompt(), u"Do you want to re-enlist for another term?\r\n"_s);

    // Leaving takes a throw as well, here the 5; the check on Pending at the end would find it if
    // it were not used.
    driver.No({5});
    QCOMPARE(driver.Prompt(), u"You have mustered-out of service.\r\nSelect which mustering out table to use.\r\n"_s);

    // Three mustering-out rolls: a blade, cash, the Aid Society.
    driver.Benefit(4);
    QCOMPARE(driver.Items("List3").first(), u"Dagger"_s);
    // Both buttons stay off until a blade is picked from the list, so the next mustering-out roll
    // cannot start with this benefit half done. The prompt for the next table comes only after the
    // pick.
    QVERIFY(!driver.Enabled("Command6") && !driver.Enabled("Command7"));
    QVERIFY(driver.Pick(u"Cutlass"_s));
    QCOMPARE(driver.Prompt(), u"You have received a benefit.\r\nSelect which mustering out table to use."_s);
    driver.Cash(6);
    QCOMPARE(driver.Prompt(), u"You have received cash.\r\nSelect which mustering out table to use."_s);
    driver.Benefit(5);
    // The third roll is the last, so the prompt turns to the name instead of offering the tables
    // again.
    QCOMPARE(driver.Prompt(), u"You have received a benefit.\r\nEnter character name.\r\n"_s);

    driver.TypeName(u"Anna Lee"_s);
    driver.Click("Command2");
    // Electronics stands above Mechanical although Mechanical was rolled first, so the sheet does
    // not list skills in the order gained. The text ends without a break; the saved file has one
    // more "\r\n" than the box, while the print gets the text exactly as shown.
    const QString sheet =
        u"PERSONAL DATA\r\n\r\nNAME: Anna Lee\r\n\r\nUNIVERSAL PERSONALITY PROFILE\r\n"
        u"Strength: 7\r\nDexterity: 7\r\nEndurance: 7\r\nIntelligence: 7\r\nEducation: 7\r\nSocial: 8\r\n\r\n"
        u"RANK: Lieutenant\r\n\r\nAGE: 26 years\r\n\r\nSERVICE HISTORY\r\n\r\nSERVICE: Navy\r\n\r\nTERMS SERVED: 2\r\n\r\n"
        u"SKILLS\r\n\r\nBASIC SKILLS:\r\nElectronics-2\r\nMechanical-1\r\nWEAPONS SKILLS:\r\nCutlass-1\r\n"
        u"TRANSPORT SKILLS:\r\nShip's Boat-1\r\n\r\nOTHER DETAILS\r\n\r\nCash: 50000 credits\r\n\r\n"
        u"Zenovaris's Aid Society membership.\r\n\r\nZAS Form 2"_s;
    QCOMPARE(driver.Caption("Text4"), sheet);
    QVERIFY(driver.Get("Text4")->isVisible());
    // Building the sheet swaps the buttons: Command2 goes off, and Command3 and Command4 come on
    // because there is now something to save and print.
    QVERIFY(!driver.Enabled("Command2"));
    QVERIFY(driver.Enabled("Command3") && driver.Enabled("Command4"));

    driver.Click("Command3");
    QCOMPARE(ReadFile(path), (sheet + u"\r\n"_s).toUtf8());
    driver.Click("Command4");
    QCOMPARE(driver.Printed(), QStringList{sheet});
    QVERIFY(driver.Told().isEmpty());
    QVERIFY(driver.Get("Text4")->isVisible());
    // No scripted throw is left over and none was asked for beyond the script, so the rolls above
    // met the steps they were meant for.
    QCOMPARE(driver.Dice().Pending(), 0);
    QCOMPARE(driver.Dice().Overruns(), 0);
}

void TestForm1Output::ViewNeedsANameInTheBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("an empty box does nothing") << QString() << false;
    // Only an empty box is refused here. Blanks pass as a character's name, although
    // BlankNamesAreRefusedWithWhy shows that a file name of only blanks does not.
    QTest::newRow("blanks are a name") << u"   "_s << true;
    // Letters outside ASCII, some of them written right to left, must come back unchanged from the
    // record, which keeps the name in a std::string.
    QTest::newRow("any character is kept") << u"Zoë \u05e9\u05dc\u05d5\u05dd"_s << true;
}

void TestForm1Output::ViewNeedsANameInTheBox()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    Form1Driver driver;
    driver.PlayToName();
    // A check that fails inside PlayToName returns only from that helper, so the test has to stop
    // itself before it uses a half-played window.
    if (QTest::currentTestFailed()) return;
    driver.TypeName(name);
    driver.Click("Command2");
    QCOMPARE(driver.Get("Text4")->isVisible(), shown);
    QCOMPARE(driver.Enabled("Command2"), !shown);
    QCOMPARE(driver.Enabled("Command3"), shown);
    if (!shown) {
        // The box still holds its own name, the text it has before a sheet is built, and the
        // record has no name: the refused click changed neither.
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
    // The cursor goes to the end so that the typed words follow the last skill line instead of
    // splitting an earlier one.
    skills->moveCursor(QTextCursor::End);
    QTest::keyClicks(skills, u"Piloting (taught by an uncle)"_s);  // no break after it
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    // The sheet puts one break after the skills text. Untouched, that text ends in a break of its
    // own, which makes the blank line above OTHER DETAILS in WholeCareerToViewSaveAndPrint. The
    // line typed here has none, so the heading follows directly.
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
    ViewWithNotes(driver);
    driver.Click("Command3");
    driver.Click("Command3");  // twice: still one copy
    const QByteArray bytes = ReadFile(path);
    // The break made by the Return key must come out as "\r\n" like the others, é as the two bytes
    // c3 a9, and one final break must be added.
    QVERIFY(bytes.endsWith("ZAS Form 2\r\nNotes: caf\xc3\xa9\r\n"));
    QCOMPARE(bytes.count("PERSONAL DATA"), 1);
    // "\r\r" would mean that a break which already had its carriage return was given a second one;
    // the other three bytes are a UTF-8 byte order mark, which the file must not have.
    QVERIFY(!bytes.contains("\r\r") && !bytes.startsWith("\xef\xbb\xbf"));
    // One entry under the typed name shows that no suffix was added and that the two saves left no
    // helper file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"kim"_s});
}

void TestForm1Output::CancelledSaveWritesNothing()
{
    Form1Driver driver;
    // A cancelled dialog gives no name; a save that went on anyway would land in the working
    // folder, so that is the folder watched.
    QTemporaryDir dir;
    // The working folder is shared by the whole process. It is put back before the comparisons,
    // because a failing one returns at once and would leave later tests in a folder that is
    // deleted with dir.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    driver.AnswerSaves(QString());
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    driver.Click("Command3");
    QDir::setCurrent(before);
    // Shows that the dialog was asked at all; otherwise a button that did nothing would also pass
    // the empty folder check.
    QCOMPARE(driver.SaveAsks(), 1);
    // Hidden and System widen the list to dot files and broken links, so a half-made file would be
    // found too.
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
    // Both failures are prepared for both rows; the button clicked below decides which one is met.
    driver.AnswerSaves(dir.filePath(u"missing/kim.TXT"_s));
    driver.AnswerPrints(u"No printer is set up."_s);
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    const QString sheet = driver.Caption("Text4");
    // This is a copy, so the checks at the end compare against the values from before the failure,
    // not against the live record.
    const CharacterRecord before = driver.Record();

    driver.Click(printing ? "Command4" : "Command3");
    const QStringList& told = driver.Told();
    QCOMPARE(told.size(), 1);
    QVERIFY(!told.first().isEmpty());
    // Only the save's message is made by the window and must name the file; the print's message is
    // the one scripted above.
    if (!printing) QVERIFY2(told.first().contains(u"kim.TXT"_s), qPrintable(told.first()));
    QCOMPARE(driver.Caption("Text4"), sheet);
    QVERIFY(driver.Get("Text4")->isVisible());
    QVERIFY(driver.Enabled("Command3") && driver.Enabled("Command4") && !driver.Enabled("Command2"));
    QCOMPARE(driver.Record().CharacterName, before.CharacterName);
    QCOMPARE(driver.Record().Cash, before.Cash);
    // The failed save must not create the missing folder to make room for its file.
    QVERIFY(!QFileInfo::exists(dir.filePath(u"missing"_s)));
}

void TestForm1Output::TypedExtensionPicksTheFileType_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");  // the one file in the folder afterwards
    QTest::addColumn<bool>("pdf");         // else plain text
    const QString text = Form1::TextFilter();
    const QString pdf = Form1::PdfFilter();
    // A known extension, in either case, beats the filter. Without one the filter decides: PDF
    // adds .pdf, while text adds nothing and leaves even kim.doc as typed.
    QTest::newRow("text filter, kim.pdf: a PDF") << u"kim.pdf"_s << text << u"kim.pdf"_s << true;
    QTest::newRow("text filter, kim.PDF: a PDF") << u"kim.PDF"_s << text << u"kim.PDF"_s << true;
    QTest::newRow("text filter, kim: unchanged") << u"kim"_s << text << u"kim"_s << false;
    QTest::newRow("text filter, kim.doc: unchanged") << u"kim.doc"_s << text << u"kim.doc"_s << false;
    QTest::newRow("text filter, kim.txt") << u"kim.txt"_s << text << u"kim.txt"_s << false;
    QTest::newRow("PDF filter, kim: .pdf added") << u"kim"_s << pdf << u"kim.pdf"_s << true;
    QTest::newRow("PDF filter, kim.pdf: nothing added") << u"kim.pdf"_s << pdf << u"kim.pdf"_s << true;
    QTest::newRow("PDF filter, kim.TXT: text") << u"kim.TXT"_s << pdf << u"kim.TXT"_s << false;
    // ".v2" is no known type, so it counts as part of the name and .pdf goes after it.
    QTest::newRow("PDF filter, kim.v2: .pdf added") << u"kim.v2"_s << pdf << u"kim.v2.pdf"_s << true;
    // With nothing before its dot, .pdf is the whole name and not an extension, so one is still
    // added.
    QTest::newRow("PDF filter, a file named .pdf: .pdf added") << u".pdf"_s << pdf << u".pdf.pdf"_s << true;
    QTest::newRow("PDF filter, kim.: the dot is the extension's") << u"kim."_s << pdf << u"kim.pdf"_s << true;
    // Trailing dots go before the extension is added: "kim.." becomes "kim", then "kim.pdf". The
    // text filter adds no extension, so in the next row the dot stays.
    QTest::newRow("PDF filter, kim..: the dots are the extension's") << u"kim.."_s << pdf << u"kim.pdf"_s << true;
    QTest::newRow("text filter, kim.: unchanged") << u"kim."_s << text << u"kim."_s << false;
}

// The type written is read from the file's first bytes.
void TestForm1Output::TypedExtensionPicksTheFileType()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(bool, pdf);
    Form1Driver driver;
    QTemporaryDir dir;
    // Replaces the dialog with a function that returns the row's path and filter together, since
    // the filter matters here as much as the name.
    driver.Form().SetSaveChooser([&](QWidget*) { return Form1::SaveChoice(dir.filePath(typed), filter); });
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    driver.Click("Command3");
    QCOMPARE(driver.Told(), QStringList());
    // Hidden is needed for the row that writes ".pdf.pdf", whose leading dot makes it a hidden
    // file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    const QByteArray bytes = ReadFile(dir.filePath(written));
    if (pdf)
        QVERIFY2(bytes.startsWith("%PDF-"), bytes.left(16).constData());
    else
        QCOMPARE(bytes, (driver.Caption("Text4") + u"\r\n"_s).toUtf8());
}

void TestForm1Output::JsonIsTheCharacterShown_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");  // the one file in the folder afterwards; "" for none
    QTest::addColumn<QByteArray>("starts");  // its first bytes; for JSON, "{"
    const QString text = Form1::TextFilter();
    const QString json = Form1::JsonFilter();
    QTest::newRow("JSON filter, kim: .json added") << u"kim"_s << json << u"kim.json"_s << QByteArray("{");
    QTest::newRow("JSON filter, kim.json: nothing added") << u"kim.json"_s << json << u"kim.json"_s << QByteArray("{");
    QTest::newRow("text filter, kim.JSON: JSON") << u"kim.JSON"_s << text << u"kim.JSON"_s << QByteArray("{");
    QTest::newRow("JSON filter, kim.TXT: text") << u"kim.TXT"_s << json << u"kim.TXT"_s << QByteArray("PERSONAL DATA\r\n");
    QTest::newRow("JSON filter, kim.pdf: a PDF") << u"kim.pdf"_s << json << u"kim.pdf"_s << QByteArray("%PDF-");
    // The missing folder is kept apart from the name, which still gets its extension: the message
    // must speak of kim.json although only kim was typed.
    QTest::newRow("JSON filter, a missing folder: told, nothing written") << u"missing/kim"_s << json << QString() << QByteArray();
    QTest::newRow("JSON filter, kim.: kim.json") << u"kim."_s << json << u"kim.json"_s << QByteArray("{");
}

// The JSON file holds the character of the record and, as its sheet, the sheet box's text as
// Save writes it, the user's edits included.
void TestForm1Output::JsonIsTheCharacterShown()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, starts);
    Form1Driver driver;
    QTemporaryDir dir;
    driver.Form().SetSaveChooser([&](QWidget*) { return Form1::SaveChoice(dir.filePath(typed), filter); });
    driver.KeepMessages();
    driver.PlayToName();
    // The quotes and the backslash have to be escaped in JSON, and the Cyrillic letters have to
    // survive UTF-8, for the name to read back the same.
    driver.TypeName(uR"(Kim "Q" \ Ким)"_s);
    ViewWithNotes(driver);
    driver.Click("Command3");

    if (written.isEmpty()) {
        QCOMPARE(driver.Told().size(), 1);
        QVERIFY2(driver.Told().first().contains(u"kim.json"_s), qPrintable(driver.Told().first()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        return;
    }
    QCOMPARE(driver.Told(), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
    const QByteArray bytes = ReadFile(dir.filePath(written));
    QVERIFY2(bytes.startsWith(starts), bytes.left(16).constData());
    // The rows that write text or a PDF end here; what follows holds only for JSON.
    if (starts != "{") return;
    // The whole object is on one line. The breaks inside the sheet are escaped in its string, so
    // the only newline byte in the file is the last one.
    QVERIFY(bytes.endsWith("}\n") && bytes.count('\n') == 1);
    QJsonParseError error{};
    // Text that does not parse gives an empty object here, which the next check turns into a
    // failure that shows the parser's reason.
    const QJsonObject character = QJsonDocument::fromJson(bytes, &error).object();
    QVERIFY2(!character.isEmpty(), qPrintable(error.errorString()));
    const CharacterRecord& record = driver.Record();
    QCOMPARE(character.value(u"name"_s).toString(), uR"(Kim "Q" \ Ким)"_s);
    QCOMPARE(character.value(u"sheet"_s).toString(), driver.Caption("Text4") + u"\r\n"_s);
    // The line above only compares the file with the box; this one shows that the user's added
    // line is really in it.
    QVERIFY(character.value(u"sheet"_s).toString().endsWith(u"ZAS Form 2\r\nNotes: café\r\n"_s));
    QCOMPARE(character.value(u"profile"_s).toString().toStdString(), ProfileCode(record));
    QCOMPARE(character.value(u"characteristics"_s)[u"social"_s].toInt(), record.Social);
    QCOMPARE(character.value(u"service"_s).toString().toStdString(), record.Service);
    QCOMPARE(character.value(u"terms"_s).toInt(), record.Terms);
    QCOMPARE(character.value(u"cash"_s).toInt(), record.Cash);
}

void TestForm1Output::PastedNameStaysOneLineInTheSavedFile()
{
    Form1Driver driver;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ann.TXT"_s);
    driver.AnswerSaves(path);
    driver.PlayToName();
    auto* box = driver.Get<QLineEdit>("Text3");
    box->setFocus();
    // With everything selected the paste replaces the box's text instead of joining it.
    box->selectAll();
    Form1Driver::Paste(box, u"Ann\r\nBob\tCarl"_s);
    driver.Click("Command2");
    driver.Click("Command3");
    const QByteArray bytes = ReadFile(path);
    // The break "\r\n" turns into one blank, not two, and the tab into another: "Ann\r\nBob\tCarl"
    // gives "Ann Bob Carl". A break left in would push the rest of the name onto a line of its own
    // in the sheet.
    QVERIFY2(bytes.startsWith("PERSONAL DATA\r\n\r\nNAME: Ann Bob Carl\r\n\r\nUNIVERSAL PERSONALITY PROFILE\r\n"), bytes.left(80).constData());
    QCOMPARE(driver.Record().CharacterName, std::string("Ann Bob Carl"));
}

// The dialog opens in the working folder at first, then where the last save of this run went, on
// that save's file type, with the character's name offered; a cancelled or failed save changes
// neither.
void TestForm1Output::SaveDialogOpensWhereTheLastSaveWent()
{
    // Answer and Filter are what the user does in one dialog; Offered and OfferedFilter are what
    // the dialog after it must show. That is why the checks below pair offer i with step i - 1.
    struct Step {
        QString Answer;  // relative to the test's folder; "" cancels
        QString Filter;
        QString Offered;  // the path offered by the next dialog, relative to the test's folder
        QString OfferedFilter;
    };
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"work"_s) && QDir(dir.path()).mkpath(u"one"_s) && QDir(dir.path()).mkpath(u"two"_s));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(u"work"_s)));
    const QString text = Form1::TextFilter();
    const QString pdf = Form1::PdfFilter();
    // The first step answers with the text filter but types .pdf, so the next offer is a PDF: the
    // type really written counts, not the filter. The second step cancels and the third fails, and
    // both leave that offer as it was. The fourth moves folder and type together.
    const std::vector<Step> steps{
        {u"one/kim.pdf"_s, text, u"one/Kim Lee.pdf"_s, pdf},
        {QString(), text, u"one/Kim Lee.pdf"_s, pdf},
        {u"missing/kim.TXT"_s, text, u"one/Kim Lee.pdf"_s, pdf},
        {u"two/notes"_s, text, u"two/Kim Lee"_s, text},
        {u"two/sheet"_s, pdf, u"two/Kim Lee.pdf"_s, pdf},
    };
    Form1Driver driver;
    std::vector<Form1::SaveChoice> offers;
    std::size_t next = 0;
    driver.Form().SetSaveChooser([&](QWidget*, const Form1::SaveChoice& offered) {
        offers.push_back(offered);
        // The index stops at the last step: with 5 steps, a sixth dialog would use min(5, 4) = 4
        // instead of reading past the end, and the count of offers below would then report it.
        const Step& step = steps[std::min(next++, steps.size() - 1)];
        return Form1::SaveChoice(step.Answer.isEmpty() ? QString() : dir.filePath(step.Answer), step.Filter);
    });
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim Lee"_s);
    driver.Click("Command2");
    for (std::size_t i = 0; i < steps.size(); ++i) driver.Click("Command3");
    QDir::setCurrent(before);
    QCOMPARE(offers.size(), steps.size());
    // Nothing has been saved yet, so the first offer is the working folder with the character's
    // name and the text filter.
    QCOMPARE(offers[0].Path, dir.filePath(u"work/Kim Lee"_s));
    QCOMPARE(offers[0].Filter, text);
    for (std::size_t i = 1; i < offers.size(); ++i) {
        QCOMPARE(offers[i].Path, dir.filePath(steps[i - 1].Offered));
        QCOMPARE(offers[i].Filter, steps[i - 1].OfferedFilter);
    }
    QCOMPARE(driver.Told().size(), 1);  // the missing folder
    // The last step typed "sheet" under the PDF filter and so wrote sheet.pdf. The outer
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(QDir(dir.filePath(u"two"_s)).entryList(QDir::Files), (QStringList{u"notes"_s, u"sheet.pdf"_s}));
}

void TestForm1Output::OfferedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("offered");
    QTest::newRow("text: the name alone") << u"Kim"_s << false << u"Kim"_s;
    QTest::newRow("PDF: with .pdf") << u"Kim"_s << true << u"Kim.pdf"_s;
    QTest::newRow("PDF: a name ending in .pdf keeps one") << u"kim.pdf"_s << true << u"kim.pdf"_s;
    QTest::newRow("blanks round the name go") << u"  Kim Lee "_s << false << u"Kim Lee"_s;
    QTest::newRow("a slash would name a folder") << u"Ann/Bob"_s << true << u"Ann-Bob.pdf"_s;
    QTest::newRow("only blanks: nothing offered") << u"   "_s << true << QString();
    // Used as a file name, ".." would point to the parent folder, so the offer is left empty.
    QTest::newRow("dots that name folders: nothing offered") << u".."_s << false << QString();
    QTest::newRow("any character is kept") << u"Zoë Ångström"_s << false << u"Zoë Ångström"_s;
    // A file system takes 255 bytes at most: the name is cut to leave room for the extension.
    QTest::newRow("2000 letters, PDF: 251 and .pdf") << QString(2000, u'a') << true << QString(251, u'a') + u".pdf"_s;
    QTest::newRow("2000 letters, text: 255") << QString(2000, u'a') << false << QString(255, u'a');
    // 255 bytes is exactly the limit, so nothing is cut; this row guards against cutting one too
    // early.
    QTest::newRow("255 letters, text: all of them") << QString(255, u'a') << false << QString(255, u'a');
    // The extension is set aside before the cut: the 300 letters shrink to 251 and the 4 bytes of
    // .pdf bring the name back to 255.
    QTest::newRow("a long name ending in .pdf keeps it") << QString(300, u'x') + u".pdf"_s << true << QString(251, u'x') + u".pdf"_s;
    // The limit counts bytes, not letters: 251 bytes hold 125 letters of two bytes each, 250 in
    // all, and the odd byte stays unused.
    QTest::newRow("two-byte letters: cut between two") << QString(1000, u'é') << true << QString(125, u'é') + u".pdf"_s;
    // An e with its combining accent takes 1 + 2 = 3 bytes, and 251 / 3 leaves 83 whole pairs, or
    // 249 bytes. One more e would fit, but without its accent.
    QTest::newRow("a letter and its accent stay together")
        << u"e\u0301"_s.repeated(100) << true << u"e\u0301"_s.repeated(83) + u".pdf"_s;
    // Without an extension 255 bytes are free, and 255 / 4 leaves 63 whole characters, or 252
    // bytes.
    QTest::newRow("four-byte characters: cut between two") << u"😀"_s.repeated(100) << false << u"😀"_s.repeated(63);
    // The cut at 251 bytes falls just after the blank, which is then dropped, leaving 250 letters
    // before .pdf.
    QTest::newRow("a cut that ends in a blank drops it") << QString(250, u'a') + u" bcdefgh"_s << true << QString(250, u'a') + u".pdf"_s;
}

void TestForm1Output::OfferedFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, pdf);
    QFETCH(QString, offered);
    // Works on a Task directly, without a window, so these rows check only how the name is made.
    Task save;
    save.SuggestedName = name.toStdString();
    QCOMPARE(QString::fromStdString(save.OfferedName(SaveTypeNamed(pdf ? "pdf" : "text"))), offered);
}

void TestForm1Output::BlankNamesAreRefusedWithWhy_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pdf");       // the filter; else JSON
    QTest::addColumn<QString>("written");  // "" when refused
    QTest::newRow("spaces under JSON") << u"   "_s << false << QString();
    // Taking off the typed extension leaves only blanks, so this is refused, although ".pdf" alone
    // is accepted under the PDF filter in TypedExtensionPicksTheFileType_data.
    QTest::newRow("spaces and the extension") << u"  .pdf"_s << false << QString();
    QTest::newRow("spaces and a dot under PDF") << u"  ."_s << true << QString();
    QTest::newRow("no-break and ideographic spaces") << u"\u00a0\u3000"_s << true << QString();
    // Blanks around a real name are kept as typed, unlike in the offered name, where they are
    // trimmed.
    QTest::newRow("a name among blanks is a name") << u"  kim "_s << true << u"  kim .pdf"_s;
}

// A name of only blanks is not saved: the user is told why, nothing is written, and the next
// save opens where the last good one went.
void TestForm1Output::BlankNamesAreRefusedWithWhy()
{
    QFETCH(QString, typed);
    QFETCH(bool, pdf);
    QFETCH(QString, written);
    Form1Driver driver;
    QTemporaryDir dir;
    driver.Form().SetSaveChooser([&](QWidget*) {
        return Form1::SaveChoice(dir.filePath(typed), pdf ? Form1::PdfFilter() : Form1::JsonFilter());
    });
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    driver.Click("Command3");
    const QStringList files = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (!written.isEmpty()) {
        QCOMPARE(driver.Told(), QStringList());
        QCOMPARE(files, QStringList{written});
        return;
    }
    QCOMPARE(files, QStringList());
    QCOMPARE(driver.Told().size(), 1);
    const QString told = driver.Told().first();
    // Checks the start and the reason but not the quoted name between them, which differs from row
    // to row.
    QVERIFY2(told.startsWith(u"The sheet was not saved: the file name \""_s) && told.contains(u"is only blanks"_s), qPrintable(told));
    // Save stays on, so the user can try again with another name.
    QVERIFY(driver.Enabled("Command3"));
}

// The folder and the file type of the last save are the user's settings: a later run opens the
// dialog there, or in the home folder once that folder has gone.
void TestForm1Output::SaveDialogOpensWhereAnEarlierRunSaved()
{
    QTemporaryDir config, home, dir;
    // HOME is kept and put back after the last run, before the comparisons, so that a failing one
    // cannot leave the changed value to later tests.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QVERIFY(QDir(dir.path()).mkpath(u"sheets"_s));
    std::vector<Form1::SaveChoice> offers;
    // Each call builds a new window, as a new start of the program would, while the config folder
    // stays the same, so a later call can find what an earlier one stored. The offers are gathered
    // outside to outlive the windows.
    const auto run = [&](const QString& answer) {
        Form1Driver driver;
        Form1Driver::UseConfigFolder(config.path());
        driver.Form().SetSaveChooser([&](QWidget*, const Form1::SaveChoice& offered) {
            offers.push_back(offered);
            return Form1::SaveChoice(answer, Form1::PdfFilter());
        });
        driver.KeepMessages();
        driver.PlayToName();
        driver.TypeName(u"Kim"_s);
        driver.Click("Command2");
        driver.Click("Command3");
        QCOMPARE(driver.Told(), QStringList());
    };
    run(dir.filePath(u"sheets/kim"_s));
    run(QString());  // a cancelled dialog keeps what was stored
    // The second cancelled run shows that the first one stored nothing new: its offer must equal
    // the one before.
    run(QString());
    QVERIFY(QDir(dir.filePath(u"sheets"_s)).removeRecursively());
    run(QString());
    qputenv("HOME", oldHome);
    QCOMPARE(offers.size(), std::size_t(4));
    // The folder and the type come from the stored save, but the name comes from the character:
    // the file was saved as kim and Kim is offered.
    QCOMPARE(offers[1].Path, dir.filePath(u"sheets/Kim.pdf"_s));
    QCOMPARE(offers[1].Filter, Form1::PdfFilter());
    QCOMPARE(offers[2].Path, offers[1].Path);
    // Only the folder falls back to home once sheets is gone; the PDF type is still remembered.
    QCOMPARE(offers[3].Path, home.filePath(u"Kim.pdf"_s));
    QCOMPARE(offers[3].Filter, Form1::PdfFilter());
    // Nothing but the program's own settings file.
    QCOMPARE(QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"zenovaris"_s});
}

// While a print is out, the window shows it is busy and holds Print, and the rest of it goes on:
// keys go into the sheet box, Save saves, and the print's message comes once it is back.
void TestForm1Output::PrintUnderWayLeavesTheWindowOpen()
{
    Form1Driver driver;
    QTemporaryDir dir;
    driver.AnswerSaves(dir.filePath(u"kim.TXT"_s));
    driver.KeepMessages();
    // A held print stays out until EndPrint brings it back, which gives the test time to use the
    // window in between.
    driver.HoldPrints();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    // Focus is put on the button that the click turns off, so the check below can tell where it
    // moves.
    driver.Get("Command4")->setFocus();
    driver.Click("Command4");
    QCOMPARE(driver.PrintsOut(), 1);
    QVERIFY(!driver.Enabled("Command4"));
    // The null check comes first because the next line reads through the pointer.
    QVERIFY(QGuiApplication::overrideCursor() != nullptr);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QCOMPARE(driver.Form().focusWidget(), driver.Get("Command3"));  // the next choice, not Quit
    // A click on the button while it is off must not send a second print.
    driver.Click("Command4");
    QCOMPARE(driver.PrintsOut(), 1);

    auto* sheet = driver.Get<QPlainTextEdit>("Text4");
    sheet->setFocus();
    sheet->moveCursor(QTextCursor::End);
    Form1Driver::Type(sheet, u" typed"_s);
    QVERIFY(driver.Caption("Text4").endsWith(u"ZAS Form 2 typed"_s));
    driver.Click("Command3");
    // Save writes the box as it stands now, with the words typed after the print was sent.
    QCOMPARE(ReadFile(dir.filePath(u"kim.TXT"_s)), (driver.Caption("Text4") + u"\r\n"_s).toUtf8());

    driver.EndPrint(u"The printer is out of paper."_s);
    QCOMPARE(driver.Told(), QStringList{u"The printer is out of paper."_s});
    QVERIFY(driver.Enabled("Command4"));
    // Override cursors form a stack, so none left means that the busy cursor set for the print was
    // taken off again.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(driver.Form().focusWidget(), driver.Get("Command3"));  // where the user's last click left it
    QCOMPARE(driver.Printed().size(), 1);
}

void TestForm1Output::PrintBackAfterTheWindowMovedOn_data()
{
    QTest::addColumn<QString>("meanwhile");  // new character, save dialog
    QTest::newRow("New Character: Print stays off, the message is told") << u"new character"_s;
    QTest::newRow("the save dialog open: the message waits for it to close") << u"save dialog"_s;
}

void TestForm1Output::PrintBackAfterTheWindowMovedOn()
{
    QFETCH(QString, meanwhile);
    Form1Driver driver;
    driver.KeepMessages();
    driver.HoldPrints();
    driver.PlayToName();
    driver.TypeName(u"Kim"_s);
    driver.Click("Command2");
    driver.Click("Command4");
    QStringList toldInDialog;
    if (meanwhile == u"new character") {
        // Starting over while the print is out takes the viewed sheet away, so the returning print
        // finds a window with nothing to print.
        driver.NewCharacter(7, 7, 7, 7, 7, 7);
        driver.EndPrint(u"The printer is out of paper."_s);
        // The end of a print turns Print back on only if there is still a sheet; the new
        // character's prompt must also be left alone.
        QVERIFY(!driver.Enabled("Command4"));
        QCOMPARE(driver.Prompt(), u"Select service in which you wish to enlist."_s);
    } else {
        driver.Form().SetSaveChooser([&](QWidget*) {
            // Ends the print while the dialog is still open, then copies what has been told so
            // far. That must be nothing: the message waits until the chooser has returned.
            driver.EndPrint(u"The printer is out of paper."_s);
            toldInDialog = driver.Told();
            // The empty choice cancels the save, so no file or save message mixes with the
            // print's.
            return Form1::SaveChoice();
        });
        driver.Click("Command3");
        QCOMPARE(toldInDialog, QStringList());
        QVERIFY(driver.Enabled("Command4"));
    }
    // Both ways end alike: the message is told exactly once and the busy cursor is gone.
    QCOMPARE(driver.Told(), QStringList{u"The printer is out of paper."_s});
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

// Makes the main function, with the application object that widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestForm1Output)
#include "TestForm1Output.moc"
