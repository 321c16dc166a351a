/*
 * Checks the plain-text character sheet byte for byte, and the text step that keeps long runs of
 * combining marks within bounds. One test compares Anna's whole sheet with a stored example; a
 * table of cases then changes her record or skills box, sets the title again from Social, builds
 * the sheet and looks for an expected fragment. A second table feeds StreamSafe texts around the
 * limit of 30 marks in a row and runs it again on its own output. The last test holds the table of
 * non-starters against GLib's Unicode data for the whole range of code points.
 */
#include <QtTest>

#include <glib.h>

#include <functional>
#include <string>

#include "Career.h"
#include "CharacterSheet.h"
#include "SheetExample.h"
#include "StreamSafe.h"

using namespace zenovaris;

namespace {

// `count` times the UTF-8 of `mark`.
std::string Times(int count, std::string_view mark)
{
    std::string marks;
    for (int i = 0; i < count; ++i) marks += mark;
    return marks;
}

// This mark and the next three have a class other than 0 and count towards a run. They differ in
// class and in length, so code that counted bytes, or one class alone, would fail the rows that
// mix them.
constexpr std::string_view kAcute = "\xCC\x81";      // U+0301, class 230
constexpr std::string_view kDotBelow = "\xCC\xA3";   // U+0323, class 220
constexpr std::string_view kSheva = "\xD6\xB0";      // U+05B0 HEBREW POINT SHEVA, class 10
constexpr std::string_view kStem = "\xF0\x9D\x85\xA5";  // U+1D165 MUSICAL SYMBOL COMBINING STEM, class 216
constexpr std::string_view kThaiI = "\xE0\xB8\xB4";  // U+0E34 THAI SARA I: a mark of class 0
// A std::string, so that it joins with + to what Times returns. The marks are string_views, hence
// the std::string(kAcute) in the rows.
const std::string kJoiner(kGraphemeJoiner);

}  // namespace

// Changes Anna's record or skills box into the case a row is about.
using Change = std::function<void(CharacterRecord& record, std::string& skills)>;
// It takes two arguments because BuildCharacterSheet gets the skills box apart from the record: an
// edited box need not agree with the levels held there.
Q_DECLARE_METATYPE(Change)

class TestCharacterSheet : public QObject {
    Q_OBJECT
private slots:
    void WorkedExample();
    void Conditions_data();
    void Conditions();
    void StreamSafeText_data();
    void StreamSafeText();
    void NonStartersAreUnicodes();
};

void TestCharacterSheet::WorkedExample()
{
    const std::string sheet = BuildCharacterSheet(AnnaRecord(), kAnnaSkills);
    QCOMPARE(QByteArray::fromStdString(sheet), QByteArray::fromStdString(kAnnaSheet));
}

void TestCharacterSheet::Conditions_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("expected");  // bytes the sheet must hold, breaks included

    // A row expects only the fragment around its change, line breaks included, so a missing or
    // extra line shows. Here the age follows Social directly, which leaves no room for a title.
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
    QTest::newRow("Social 20 still gives Duke")
        << Change([](CharacterRecord& r, std::string&) { r.Social = 20; })
        << QByteArray("Social: 20\r\n\r\nTITLE: Duke\r\n\r\nAGE:");
    QTest::newRow("a rank other than None gets its line after the title")
        << Change([](CharacterRecord& r, std::string&) { r.Rank = "Lieutenant"; })
        << QByteArray("TITLE: Knight\r\n\r\nRANK: Lieutenant\r\n\r\nAGE: 30 years\r\n");
    QTest::newRow("a characteristic below 0 shows its minus sign")
        << Change([](CharacterRecord& r, std::string&) { r.Strength = -1; })
        << QByteArray("PROFILE\r\nStrength: -1\r\nDexterity: 8\r\n");
    // The a is a starter and does not count, so the 31st accent is the first beyond the limit of
    // 30.
    QTest::newRow("a name of 31 accents gets a joiner before the last")
        << Change([](CharacterRecord& r, std::string&) { r.CharacterName = "a" + Times(31, kAcute); })
        << QByteArray::fromStdString("\r\nNAME: a" + Times(30, kAcute) + kJoiner + std::string(kAcute) + "\r\n\r\n");
    QTest::newRow("an edited skills box of 31 accents gets a joiner before the last")
        << Change([](CharacterRecord&, std::string& skills) { skills = "Pilot-1 " + Times(31, kAcute) + "\r\n"; })
        << QByteArray::fromStdString("SKILLS\r\n\r\nPilot-1 " + Times(30, kAcute) + kJoiner + std::string(kAcute) + "\r\n\r\n");
    // Three blanks follow the colon, one from the label and the two typed: nothing is trimmed.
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
    // The sheet adds one line break after the box's text. A box ending in its own break thus gives
    // an empty line before the next block, and this one gives none.
    QTest::newRow("skills edited to end without a break: no empty line after them")
        << Change([](CharacterRecord&, std::string& skills) { skills = "BASIC SKILLS:\r\nPilot-1"; })
        << QByteArray("SKILLS\r\n\r\nBASIC SKILLS:\r\nPilot-1\r\nOTHER DETAILS\r\n\r\n");
    // Cash is left out at 0, but the ship alone keeps the block and its heading.
    QTest::newRow("cash 0 with only the scout ship: the block holds only the ship")
        << Change([](CharacterRecord& r, std::string&) { r.Cash = 0; })
        << QByteArray("Body Pistol-1\r\n\r\nOTHER DETAILS\r\n\r\nOwns Scout Starship (type S).\r\n\r\nZAS Form 2");
    QTest::newRow("cash 0 and no benefit: no other details block")
        << Change([](CharacterRecord& r, std::string&) { r.Cash = 0; r.ScoutShip = 0; })
        << QByteArray("Body Pistol-1\r\n\r\nZAS Form 2");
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
    // This must come after the change: the rows set Social but not Title, and without it Anna
    // would stay a Knight at any Social.
    record.Title = std::string(TitleFor(record.Social));  // as View Character sets it

    const QByteArray sheet = QByteArray::fromStdString(BuildCharacterSheet(record, skills));
    QVERIFY2(sheet.contains(expected), sheet.constData());
    // The form line closes the sheet with nothing behind it, not even a line break.
    QVERIFY2(sheet.endsWith("\r\n\r\nZAS Form 2"), sheet.constData());
}

void TestCharacterSheet::StreamSafeText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    const auto row = [](const char* name, const std::string& text, const std::string& expected) {
        QTest::newRow(name) << QByteArray::fromStdString(text) << QByteArray::fromStdString(expected);
    };
    const std::string acute(kAcute);
    row("30 marks in a row are kept", "a" + Times(30, kAcute), "a" + Times(30, kAcute));
    row("the 31st gets a joiner before it", "a" + Times(31, kAcute) + "b", "a" + Times(30, kAcute) + kJoiner + acute + "b");
    // 61 marks split into 30, 30 and 1, so there are two joiners: the count starts again after
    // each.
    row("and every 30 marks after", "a" + Times(61, kAcute),
        "a" + Times(30, kAcute) + kJoiner + Times(30, kAcute) + kJoiner + acute);
    row("a run with nothing before it counts the same", Times(31, kAcute), Times(30, kAcute) + kJoiner + acute);
    // There are 40 accents in all, but no run is longer than 20.
    row("a starter ends the run", "a" + Times(20, kAcute) + "b" + Times(20, kAcute), "a" + Times(20, kAcute) + "b" + Times(20, kAcute));
    row("a line break ends the run", Times(20, kAcute) + "\r\n" + Times(20, kAcute), Times(20, kAcute) + "\r\n" + Times(20, kAcute));
    // Ten marks of each of three classes make 30, so the four-byte stem is the 31st and gets the
    // joiner in front of its first byte.
    row("marks of other classes and lengths count together",
        "e" + Times(10, kAcute) + Times(10, kDotBelow) + Times(10, kSheva) + std::string(kStem) + "!",
        "e" + Times(10, kAcute) + Times(10, kDotBelow) + Times(10, kSheva) + kJoiner + std::string(kStem) + "!");
    row("a mark of class 0 is a starter", "a" + Times(20, kAcute) + std::string(kThaiI) + Times(20, kAcute),
        "a" + Times(20, kAcute) + std::string(kThaiI) + Times(20, kAcute));
    // The joiner ends a run like any starter, which is also why a second pass finds nothing to
    // add.
    row("a joiner already there ends the run", "a" + Times(30, kAcute) + kJoiner + Times(30, kAcute),
        "a" + Times(30, kAcute) + kJoiner + Times(30, kAcute));
    row("a stray byte is kept and ends the run", "a" + Times(20, kAcute) + "\xFF" + Times(20, kAcute),
        "a" + Times(20, kAcute) + "\xFF" + Times(20, kAcute));
    row("an accent cut short is kept and ends the run", "a" + Times(20, kAcute) + "\xCC" + Times(20, kAcute),
        "a" + Times(20, kAcute) + "\xCC" + Times(20, kAcute));
    // E0 8C 81 is U+0301 written in three bytes instead of two. Decoded leniently, it would be the
    // 31st mark and get a joiner.
    row("an overlong accent is no mark", "a" + Times(30, kAcute) + "\xE0\x8C\x81", "a" + Times(30, kAcute) + "\xE0\x8C\x81");
    // The stray byte ends the run, so the accent after it is the first of a new one.
    row("a stray continuation byte among the marks", "a" + Times(30, kAcute) + "\x81" + acute, "a" + Times(30, kAcute) + "\x81" + acute);
    row("an empty text", "", "");
}

void TestCharacterSheet::StreamSafeText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const std::string safe = StreamSafe(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(safe), expected);
    QCOMPARE(QByteArray::fromStdString(StreamSafe(safe)), expected);  // a second pass changes nothing
}

// The table of non-starters against GLib's, for every code point: a newer Unicode in GLib shows
// here, and its ranges go into StreamSafe.h.
void TestCharacterSheet::NonStartersAreUnicodes()
{
    QStringList differ;
    // The loop runs to the last code point, but the list stops at 20 entries, which keeps the
    // failure message short when whole ranges differ.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        if (streamsafe::IsNonStarter(c) != (g_unichar_combining_class(c) != 0) && differ.size() < 20)
            differ << QString::number(c, 16).toUpper();
    QVERIFY2(differ.isEmpty(), qPrintable("the table and GLib differ at U+" + differ.join(u", U+"_qs)));
}

QTEST_APPLESS_MAIN(TestCharacterSheet)
#include "TestCharacterSheet.moc"
