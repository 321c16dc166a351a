/*
 * Checks the text of the character sheet byte by byte, line breaks included. One test compares the
 * whole sheet of the worked example; the other takes a table of small changes to that same
 * character and looks for the fragment of the sheet each one should produce. Each row starts from
 * a fresh record and skills text, applies its change, has the title worked out from Social and
 * only then builds the sheet. The fragments reach into the neighbouring lines, so they also prove
 * that a line or an empty line is absent.
 */
#include <QtTest>

#include <functional>
#include <string>

#include "Career.h"
#include "CharacterSheet.h"
#include "SheetExample.h"

// Changes Anna's record or skills box into the case a row is about.
using Change = std::function<void(CharacterRecord& record, std::string& skills)>;
// Needed for the change column: QtTest keeps row values as Qt meta-types, and a std::function is
// not one by itself.
Q_DECLARE_METATYPE(Change)

class TestCharacterSheet : public QObject {
    Q_OBJECT
private slots:
    void WorkedExample();
    void Conditions_data();
    void Conditions();
};

void TestCharacterSheet::WorkedExample()
{
    const std::string sheet = BuildCharacterSheet(AnnaRecord(), kAnnaSkills);
    // Compared as byte arrays, so a lone line feed in place of CRLF counts as a difference.
    QCOMPARE(QByteArray::fromStdString(sheet), QByteArray::fromStdString(kAnnaSheet));
}

void TestCharacterSheet::Conditions_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("expected");  // bytes the sheet must hold, breaks included

    // The fragment runs from Social straight to AGE, which leaves no room for a title line between
    // them.
    QTest::newRow("Social 10 gives no title line")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 10; })
        << QByteArray("Social: 10\r\n\r\nAGE: 30 years\r\n\r\n");
    QTest::newRow("Social 11 gives Knight")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 11; })
        << QByteArray("Social: 11\r\n\r\nTITLE: Knight\r\n\r\nAGE: 30 years\r\n");
    QTest::newRow("Social 12 gives Baron")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 12; })
        << QByteArray("\r\n\r\nTITLE: Baron\r\n\r\nAGE:");
    QTest::newRow("Social 13 gives Marquis")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 13; })
        << QByteArray("\r\n\r\nTITLE: Marquis\r\n\r\nAGE:");
    QTest::newRow("Social 14 gives Count")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 14; })
        << QByteArray("Social: 14\r\n\r\nTITLE: Count\r\n\r\nAGE:");
    QTest::newRow("Social 15 gives Duke")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 15; })
        << QByteArray("Social: 15\r\n\r\nTITLE: Duke\r\n\r\nAGE:");
    // Titles stop rising at 15, so any higher value shows the same one.
    QTest::newRow("Social 20 still gives Duke")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 20; })
        << QByteArray("Social: 20\r\n\r\nTITLE: Duke\r\n\r\nAGE:");
    // Anna's own Social is left alone here, which is why Knight stands before the rank.
    QTest::newRow("a rank other than None gets its line after the title")
        << Change([](CharacterRecord& r, std::string&) { r.Rank = "Lieutenant"; })
        << QByteArray("TITLE: Knight\r\n\r\nRANK: Lieutenant\r\n\r\nAGE: 30 years\r\n");
    QTest::newRow("a characteristic below 0 shows its minus sign")
        << Change([](CharacterRecord& r, std::string&) { r.Strength = -1; })
        << QByteArray("PROFILE\r\nStrength: -1\r\nDexterity: 8\r\n");
    // Three blanks follow the colon: one belongs to the label and two are the name.
    QTest::newRow("a name of blanks is shown as typed")
        << Change([](CharacterRecord& r, std::string&) { r.CharacterName = "  "; })
        << QByteArray("PERSONAL DATA\r\n\r\nNAME:   \r\n\r\nUNIVERSAL");
    QTest::newRow("RetirementPay 0 gives no pay line")
        << Change([](CharacterRecord& r, std::string&) { r.RetirementPay = 0; })
        << QByteArray("TERMS SERVED: 3\r\n\r\nSKILLS\r\n");
    QTest::newRow("RetirementPay 4000 gives the pay line")
        << Change([](CharacterRecord& r, std::string&) { r.RetirementPay = 4000; })
        << QByteArray("TERMS SERVED: 3\r\n\r\nRETIREMENT PAY: 4000 credits/year\r\n\r\nSKILLS\r\n");
    QTest::newRow("an empty skills box gives no skills block")
        << Change([](CharacterRecord&, std::string& skills) { skills.clear(); })
        << QByteArray("TERMS SERVED: 3\r\n\r\nOTHER DETAILS\r\n");
    // The sheet puts one CRLF after the skills text. When the text already ends in a break, as in
    // the rows showing Body Pistol-1, that gives an empty line; this text does not, so OTHER
    // DETAILS follows at once.
    QTest::newRow("skills edited to end without a break: no empty line after them")
        << Change([](CharacterRecord&, std::string& skills) { skills = "BASIC SKILLS:\r\nPilot-1"; })
        << QByteArray("SKILLS\r\n\r\nBASIC SKILLS:\r\nPilot-1\r\nOTHER DETAILS\r\n\r\n");
    QTest::newRow("cash 0 with only the scout ship: the block holds only the ship")
        << Change([](CharacterRecord& r, std::string&) { r.Cash = 0; })
        << QByteArray("Body Pistol-1\r\n\r\nOTHER DETAILS\r\n\r\nOwns Scout Starship (type S).\r\n\r\nZAS Form 2");
    // Anna owns the scout ship to begin with, so it has to be taken away as well as the cash
    // before the block disappears.
    QTest::newRow("cash 0 and no benefit: no other details block")
        << Change([](CharacterRecord& r, std::string&) { r.Cash = 0; r.ScoutShip = 0; })
        << QByteArray("Body Pistol-1\r\n\r\nZAS Form 2");
    // Only two flags are set because Anna already brings the 20000 credits and the scout ship.
    QTest::newRow("every benefit, in order")
        << Change([](CharacterRecord& r, std::string&) { r.AidSociety = 1; r.FreeTrader = 1; })
        << QByteArray("OTHER DETAILS\r\n\r\nCash: 20000 credits\r\n\r\n"
                      "Zenovaris's Aid Society membership.\r\n\r\n"
                      "Owns Scout Starship (type S).\r\n\r\n"
                      "Owns Free Trader Starship (type A).\r\n\r\nZAS Form 2");
}

void TestCharacterSheet::Conditions()
{
    QFETCH(Change, change);
    QFETCH(QByteArray, expected);
    CharacterRecord record = AnnaRecord();
    std::string skills = kAnnaSkills;
    change(record, skills);
    // This has to follow the change: worked out earlier, the title would still be the one for
    // Anna's original Social and the Social rows would fail.
    record.Title = std::string(TitleFor(record.Social));  // as View Character sets it

    const QByteArray sheet = QByteArray::fromStdString(BuildCharacterSheet(record, skills));
    // The whole sheet is the failure message, since the fragment alone would not show what came
    // out instead.
    QVERIFY2(sheet.contains(expected), sheet.constData());
    // Checked for each row, so no change may disturb the empty line and the form name that close
    // the sheet.
    QVERIFY2(sheet.endsWith("\r\n\r\nZAS Form 2"), sheet.constData());
}

// Building a sheet is plain text work, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestCharacterSheet)
#include "TestCharacterSheet.moc"
