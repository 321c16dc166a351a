// The character's JSON object, read back by Qt's JSON reader: a reader that shares nothing with
// the writer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <string>

#include "CharacterJson.h"
#include "CharacterSheet.h"
#include "SheetExample.h"
#include "SkillCatalogue.h"

using namespace Qt::StringLiterals;

using Change = std::function<void(CharacterRecord& record)>;
// Makes the function type known to Qt's meta-type system, so that a column of a data table can
// hold one and QFETCH can take it out again in Values. The macro has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(Change)

namespace {

// Reads the object back; a null object when it is not one well-formed JSON object.
QJsonObject Read(const std::string& json, QString* error = nullptr)
{
    QJsonParseError parse{};
    // fromJson gives a null document on any syntax error or on bytes that are not UTF-8, and the
    // offset and reason go into the parse error.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parse);
    if (error) *error = parse.errorString();
    // A top-level array also ends as an empty object, although the error then reports no error;
    // callers that test isEmpty() catch both cases.
    return document.isObject() ? document.object() : QJsonObject();
}

// The change runs last, so a row can override the three skills set here, even clear them. The
// sheet text passed on stays the fixed one whatever the change does to the record. A failed parse
// gives an empty object, in which every lookup is undefined.
QJsonObject AnnaJson(const Change& change = {})
{
    CharacterRecord record = AnnaRecord();
    // SkillIndex counts from 1 and the array from 0, hence the minus one here and wherever a level
    // is set.
    record.SkillLevel[SkillIndex("Pilot") - 1] = 1;
    record.SkillLevel[SkillIndex("Vacc Suit") - 1] = 1;
    record.SkillLevel[SkillIndex("Body Pistol") - 1] = 1;
    if (change) change(record);
    return Read(CharacterJson(record, kAnnaSheet + "\r\n"));
}

}  // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestCharacterJson : public QObject {
    Q_OBJECT
private slots:
    void ProfileDigit_data();
    void ProfileDigit();
    void ProfileDigitsSkipIAndO();
    void WorkedExample();
    void Values_data();
    void Values();
    void TextsComeBackUnchanged_data();
    void TextsComeBackUnchanged();
    void BytesThatAreNotUtf8StillGiveJson();
};

void TestCharacterJson::ProfileDigit_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("digit");
    // The position in the array is the value: A is 10, H is 17, J is 18, N is 22, P is 23 and Z is
    // 33.
    const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B",
                                  "C", "D", "E", "F", "G", "H", "J", "K", "L", "M", "N", "P",
                                  "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // The bound is the last position of the array above, and the two must change together, since
    // reading past the end is not checked.
    for (int value = 0; value <= 33; ++value)
        QTest::addRow("%d gives %s", value, digits[value]) << value << QString::fromLatin1(digits[value]);
    // This row and the next sit just outside both ends of the range 0 to 33.
    QTest::newRow("-1, aged below 0, has no digit") << -1 << u"?"_s;
    QTest::newRow("34 has no digit") << 34 << u"?"_s;
}

void TestCharacterJson::ProfileDigit()
{
    QFETCH(int, value);
    QFETCH(QString, digit);
    // The leading :: picks the free function; without it the name would find this test slot, which
    // takes no argument.
    QCOMPARE(QString(QChar::fromLatin1(::ProfileDigit(value))), digit);
}

void TestCharacterJson::ProfileDigitsSkipIAndO()
{
    // Each digit is the next of 0-9 and A-Z after the one before, passing over I and O only.
    for (int value = 1; value <= 33; ++value) {
        const char before = ::ProfileDigit(value - 1), digit = ::ProfileDigit(value);
        // The three jumps come at 9 to 10 (9 to A), 17 to 18 (H to J) and 22 to 23 (N to P). This
        // checks steps only; the first digit itself is pinned by the table in ProfileDigit_data.
        const char expected = before == '9' ? 'A' : before == 'H' ? 'J' : before == 'N' ? 'P' : static_cast<char>(before + 1);
        QCOMPARE(digit, expected);
    }
}

void TestCharacterJson::WorkedExample()
{
    // The record is built in place instead of through AnnaJson, because the raw text is needed
    // here for the checks on line breaks and on the opening tag.
    const std::string json = CharacterJson([] {
        CharacterRecord record = AnnaRecord();
        record.SkillLevel[SkillIndex("Pilot") - 1] = 1;
        record.SkillLevel[SkillIndex("Vacc Suit") - 1] = 1;
        record.SkillLevel[SkillIndex("Body Pistol") - 1] = 1;
        return record;
    }(), kAnnaSheet + "\r\n");
    // One line, as JSON Lines needs: every break in a text is escaped.
    QVERIFY(json.find('\n') == std::string::npos && json.find('\r') == std::string::npos);
    QString error;
    const QJsonObject anna = Read(json, &error);
    QVERIFY2(!anna.isEmpty(), qPrintable(error));
    // In the profile, education 10 becomes A and social 11 becomes B. The empty sheet only keeps
    // that key in the list of keys; its text is compared separately.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "format": "zenovaris-character", "version": 2, "name": "Anna", "title": "Knight",
        "characteristics": {"strength": 7, "dexterity": 8, "endurance": 6, "intelligence": 9, "education": 10, "social": 11},
        "profile": "7869AB", "age": 30, "service": "Scouts", "terms": 3, "rank": "None", "commissioned": false,
        "retirementPay": 0, "cash": 20000,
        "benefits": {"passage": 0, "aidSociety": false, "scoutShip": true, "freeTrader": false, "weapons": []},
        "skills": [{"name": "Pilot", "group": "basic", "level": 1}, {"name": "Vacc Suit", "group": "basic", "level": 1},
                   {"name": "Body Pistol", "group": "weapons", "level": 1}],
        "sheet": "", "replay": null, "log": []})").object();
    // Comparing key by key lets a failure name the key. A missing key reads as undefined, which
    // differs from null, so even "replay" has to be present.
    for (const QString& key : expected.keys()) {
        if (key == u"sheet"_s) continue;
        QVERIFY2(anna.value(key) == expected.value(key), qPrintable(key));
    }
    // The loop sees expected keys only, so this is what catches an extra one. QJsonObject sorts
    // its keys, so their order in the text plays no part.
    QCOMPARE(anna.keys(), expected.keys());
    QCOMPARE(anna.value(u"sheet"_s).toString().toStdString(), kAnnaSheet + "\r\n");
    // The format tag opens the object, so a reader of lines can tell what a line is at once.
    QVERIFY(json.starts_with(R"({"format":"zenovaris-character","version":2,)"));
}

void TestCharacterJson::Values_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("path");   // key, or key/key, or key/index/key
    QTest::addColumn<QString>("value");  // the value as JSON

    auto row = [](const char* name, Change change, const QString& path, const QString& value) {
        QTest::newRow(name) << change << path << value;
    };
    row("a characteristic aged below 0 keeps its sign, and its digit is ?",
        [](CharacterRecord& r) { r.Strength = -1; }, u"characteristics/strength"_s, u"-1"_s);
    // Only the first digit changes: Strength leads the profile, and the other five stay 869AB.
    row("... the profile", [](CharacterRecord& r) { r.Strength = -1; }, u"profile"_s, u"\"?869AB\""_s);
    row("Social 20 is K", [](CharacterRecord& r) { r.Social = 20; }, u"profile"_s, u"\"7869AL\""_s);
    row("no title is an empty text", [](CharacterRecord& r) { r.Title.clear(); }, u"title"_s, u"\"\""_s);
    // The record holds a number, while the JSON must hold a true boolean, not 1.
    row("a commissioned rank",
        [](CharacterRecord& r) { r.Rank = "Captain", r.Commissioned = 1; }, u"commissioned"_s, u"true"_s);
    row("the rank as held", [](CharacterRecord& r) { r.Rank = "Captain", r.Commissioned = 1; }, u"rank"_s, u"\"Captain\""_s);
    row("retirement pay", [](CharacterRecord& r) { r.RetirementPay = 4000; }, u"retirementPay"_s, u"4000"_s);
    row("passage, which the sheet never shows", [](CharacterRecord& r) { r.Passage = 3; }, u"benefits/passage"_s, u"3"_s);
    row("aid society", [](CharacterRecord& r) { r.AidSociety = 1; }, u"benefits/aidSociety"_s, u"true"_s);
    row("free trader", [](CharacterRecord& r) { r.FreeTrader = 1; }, u"benefits/freeTrader"_s, u"true"_s);
    // The gun comes before the blade because it was chosen first; the writer must not sort this
    // list.
    row("weapons with their list and item, in the order chosen",
        [](CharacterRecord& r) { r.BenefitWeapons = {SkillIndex("Laser Rifle"), SkillIndex("Dagger")}; }, u"benefits/weapons"_s,
        uR"([{"list":"gun","item":"Laser Rifle"},{"list":"blade","item":"Dagger"}])"_s);
    row("skills in catalogue order whatever the order gained, named without the hyphen",
        [](CharacterRecord& r) {
            // Clears the three skills AnnaJson has set, so that only the ones below are expected.
            r.SkillLevel = {};
            r.SkillLevel[SkillIndex("Large watercraft") - 1] = 1;
            r.SkillLevel[SkillIndex("Vacc Suit") - 1] = 10;
            r.SkillLevel[SkillIndex("Administration") - 1] = 2;
        },
        u"skills"_s,
        uR"([{"name":"Administration","group":"basic","level":2},{"name":"Vacc Suit","group":"basic","level":10},)"
        R"({"name":"Large watercraft","group":"transport","level":1}])"_s);
    row("no skills, an empty list", [](CharacterRecord& r) { r.SkillLevel = {}; }, u"skills"_s, u"[]"_s);
    row("cash of six digits", [](CharacterRecord& r) { r.Cash = 180000; }, u"cash"_s, u"180000"_s);
}

void TestCharacterJson::Values()
{
    QFETCH(Change, change);
    QFETCH(QString, path);
    QFETCH(QString, value);
    QJsonValue found = AnnaJson(change);
    // Walks one level per step: "benefits/passage" takes the object under benefits, then its
    // passage. A step that reads as a number indexes a list. A wrong step gives an undefined value
    // instead of a crash.
    for (const QString& step : path.split(u'/')) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        found = isIndex ? found.toArray().at(index) : found.toObject().value(step);
    }
    // Compared as values, so the order of keys does not count and the order of a list does.
    const QJsonValue expected = QJsonDocument::fromJson(u"[%1]"_s.arg(value).toUtf8()).array().at(0);
    // Without this, a mistyped expected value and a missing key would both be undefined and
    // compare equal.
    QVERIFY2(!expected.isUndefined(), "the row's value is JSON");
    QCOMPARE(found, expected);
}

void TestCharacterJson::TextsComeBackUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << uR"(Anna "the Blade" O'Hara)"_s;
    QTest::newRow("backslashes") << uR"(C:\Users\anna \\ \" \u0041 \n)"_s;
    QTest::newRow("Cyrillic and Greek") << u"Анна Каренина Ἀθηνᾶ"_s;
    QTest::newRow("Chinese, Arabic and Devanagari") << u"李小龙 عائشة देवनागरी"_s;
    // These characters take four bytes in UTF-8 and a surrogate pair in QString.
    QTest::newRow("beyond the basic plane") << u"Zoë 🚀 𝔄𝔫𝔫𝔞"_s;
    QTest::newRow("a tab, which names may hold") << u"Anna\tTab"_s;
    QTest::newRow("blanks only") << u"   "_s;
    QTest::newRow("markup") << u"</script><b>&amp;</b>"_s;
}

void TestCharacterJson::TextsComeBackUnchanged()
{
    QFETCH(QString, name);
    CharacterRecord record = AnnaRecord();
    record.CharacterName = name.toStdString();
    // The sheet is built from the changed record, so both texts belong to the same character, and
    // its line breaks put the escaping to work.
    const std::string sheet = BuildCharacterSheet(record, kAnnaSkills) + "\r\n";
    const std::string json = CharacterJson(record, sheet);
    QString error;
    const QJsonObject read = Read(json, &error);
    QVERIFY2(!read.isEmpty(), qPrintable(error));
    QCOMPARE(read.value(u"name"_s).toString(), name);
    QCOMPARE(read.value(u"sheet"_s).toString().toStdString(), sheet);
    QVERIFY(json.find('\n') == std::string::npos);
}

void TestCharacterJson::BytesThatAreNotUtf8StillGiveJson()
{
    CharacterRecord record = AnnaRecord();
    // As UTF-8, EB opens a three-byte sequence, and nothing follows it here.
    record.CharacterName = "Zo\xEB";  // Latin-1, not UTF-8
    const QJsonObject read = Read(CharacterJson(record, "NAME: Zo\xEB"));
    // The bad byte must already be replaced in the output: Qt's reader rejects invalid UTF-8, and
    // Read would then return an empty object.
    QCOMPARE(read.value(u"name"_s).toString(), u"Zo\uFFFD"_s);
    QCOMPARE(read.value(u"sheet"_s).toString(), u"NAME: Zo\uFFFD"_s);
}

// Runs the tests without creating an application object, as nothing here needs an event loop. The
// moc file is included after it because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestCharacterJson)
#include "TestCharacterJson.moc"
