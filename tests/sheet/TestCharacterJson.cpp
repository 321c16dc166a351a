// The character's JSON object, read back by Qt's JSON reader: a reader that shares nothing with
// the writer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "Benefits.h"
#include "Career.h"
#include "CharacterJson.h"
#include "CharacterSheet.h"
#include "JsonWriter.h"
#include "ScriptedSource.h"
#include "SheetExample.h"
#include "SkillCatalogue.h"
#include "SkillTables.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

using Change = std::function<void(CharacterRecord& record)>;
// A std::function can travel in a QTest data column only as a declared metatype, so a row can
// carry code as well as values. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(Change)
// A rule step played with scripted dice on a record set up for it.
using Step = std::function<void(CharacterRecord& record, ScriptedSource& dice)>;
Q_DECLARE_METATYPE(Step)

namespace {

// Reads the object back; a null object when it is not one well-formed JSON object.
QJsonObject Read(const std::string& json, QString* error = nullptr)
{
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parse);
    // Qt gives a text on success too. Well-formed JSON with an array at its root returns an empty
    // object while the text reports no error.
    if (error) *error = parse.errorString();
    return document.isObject() ? document.object() : QJsonObject();
}

// Anna with three skills at level 1, written and read back. The change runs after the skills are
// set, so a row can overwrite or clear them. The sheet text stays kAnnaSheet whatever the change
// does, so only members taken from the record follow it.
QJsonObject AnnaJson(const Change& change = {})
{
    CharacterRecord record = AnnaRecord();
    record.SkillLevel[SkillIndex("Pilot") - 1] = 1;
    record.SkillLevel[SkillIndex("Vacc Suit") - 1] = 1;
    record.SkillLevel[SkillIndex("Body Pistol") - 1] = 1;
    if (change) change(record);
    return Read(CharacterJson(record, kAnnaSheet + "\r\n"));
}

}  // namespace

// A slot whose name ends in _data fills a table, and the slot without the suffix runs once for
// each row. It fetches columns by name and type, so a QFETCH must match its addColumn.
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
    void StringsAreEscapedAsTheJsonLibraryDoes_data();
    void StringsAreEscapedAsTheJsonLibraryDoes();
    void AnyBytesAreEscapedAsTheJsonLibraryDoes();
    void LogEntries_data();
    void LogEntries();
    void ReplayCodeAndLogFollowTheSheet();
};

void TestCharacterJson::ProfileDigit_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("digit");
    const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B",
                                  "C", "D", "E", "F", "G", "H", "J", "K", "L", "M", "N", "P",
                                  "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int value = 0; value <= 33; ++value)
        QTest::addRow("%d gives %s", value, digits[value]) << value << QString::fromLatin1(digits[value]);
    QTest::newRow("-1, aged below 0, has no digit") << -1 << u"?"_s;
    QTest::newRow("34 has no digit") << 34 << u"?"_s;
}

void TestCharacterJson::ProfileDigit()
{
    QFETCH(int, value);
    QFETCH(QString, digit);
    // The qualifier is needed: inside this class the plain name finds the test slot, which hides
    // the function under test.
    QCOMPARE(QString(QChar::fromLatin1(zenovaris::ProfileDigit(value))), digit);
}

void TestCharacterJson::ProfileDigitsSkipIAndO()
{
    // Each digit is the next of 0-9 and A-Z after the one before, passing over I and O only.
    for (int value = 1; value <= 33; ++value) {
        const char before = zenovaris::ProfileDigit(value - 1), digit = zenovaris::ProfileDigit(value);
        const char expected = before == '9' ? 'A' : before == 'H' ? 'J' : before == 'N' ? 'P' : static_cast<char>(before + 1);
        QCOMPARE(digit, expected);
    }
}

void TestCharacterJson::WorkedExample()
{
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
    // The profile spells the six characteristics in order, 10 as A and 11 as B: 7, 8, 6, 9, 10, 11
    // gives 7869AB. The replay member is null because no code was passed.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "format": "zenovaris-character", "version": 2, "name": "Anna", "title": "Knight",
        "characteristics": {"strength": 7, "dexterity": 8, "endurance": 6, "intelligence": 9, "education": 10, "social": 11},
        "profile": "7869AB", "age": 30, "service": "Scouts", "terms": 3, "rank": "None", "commissioned": false,
        "retirementPay": 0, "cash": 20000,
        "benefits": {"passage": 0, "aidSociety": false, "scoutShip": true, "freeTrader": false, "weapons": []},
        "skills": [{"name": "Pilot", "group": "basic", "level": 1}, {"name": "Vacc Suit", "group": "basic", "level": 1},
                   {"name": "Body Pistol", "group": "weapons", "level": 1}],
        "sheet": "", "replay": null, "log": []})").object();
    // The sheet is blank in the expected object and is compared with kAnnaSheet further down.
    // Going key by key lets a failure name the member that differs.
    for (const QString& key : expected.keys()) {
        if (key == u"sheet"_s) continue;
        QVERIFY2(anna.value(key) == expected.value(key), qPrintable(key));
    }
    // The loop cannot see a member that only the writer has, so the key lists are compared too. Qt
    // keeps object keys sorted, so this says nothing about the order in which they are written.
    QCOMPARE(anna.keys(), expected.keys());
    QCOMPARE(anna.value(u"sheet"_s).toString().toStdString(), kAnnaSheet + "\r\n");
    // The format tag opens the object, so a reader of lines can tell what a line is at once.
    QVERIFY(json.starts_with(R"({"format":"zenovaris-character","version":2,)"));
}

// Each row changes Anna's record and states the JSON value expected at one path. Nothing off the
// path is looked at, which is why Strength -1 has one row for the number and another for the
// profile.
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
    row("... the profile", [](CharacterRecord& r) { r.Strength = -1; }, u"profile"_s, u"\"?869AB\""_s);
    row("Social 20 is K", [](CharacterRecord& r) { r.Social = 20; }, u"profile"_s, u"\"7869AL\""_s);
    // Social is still 11, which would make her a Knight, yet the title must be empty: the writer
    // gives the title the record holds and does not work it out from Social.
    row("no title is an empty text", [](CharacterRecord& r) { r.Title.clear(); }, u"title"_s, u"\"\""_s);
    row("a commissioned rank",
        [](CharacterRecord& r) { r.Rank = "Captain", r.Commissioned = 1; }, u"commissioned"_s, u"true"_s);
    row("the rank as held", [](CharacterRecord& r) { r.Rank = "Captain", r.Commissioned = 1; }, u"rank"_s, u"\"Captain\""_s);
    row("retirement pay", [](CharacterRecord& r) { r.RetirementPay = 4000; }, u"retirementPay"_s, u"4000"_s);
    row("passage, which the sheet never shows", [](CharacterRecord& r) { r.Passage = 3; }, u"benefits/passage"_s, u"3"_s);
    row("aid society", [](CharacterRecord& r) { r.AidSociety = 1; }, u"benefits/aidSociety"_s, u"true"_s);
    row("free trader", [](CharacterRecord& r) { r.FreeTrader = 1; }, u"benefits/freeTrader"_s, u"true"_s);
    row("weapons with their list and item, in the order chosen",
        [](CharacterRecord& r) { r.BenefitWeapons = {SkillIndex("Laser Rifle"), SkillIndex("Dagger")}; }, u"benefits/weapons"_s,
        uR"([{"list":"gun","item":"Laser Rifle"},{"list":"blade","item":"Dagger"}])"_s);
    row("skills in catalogue order whatever the order gained, named without the hyphen",
        [](CharacterRecord& r) {
            // Clearing removes Anna's own three skills. The new levels are set from last to first
            // yet must come out in catalogue order, since SkillLevel is indexed by skill and keeps
            // no trace of when each was gained.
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
    // Walks down from the whole object: benefits/passage takes the benefits object, then its
    // passage, 3. A step that reads as a number picks an array element instead. A missing key
    // gives an undefined value, which reaches the comparison below.
    QJsonValue found = AnnaJson(change);
    for (const QString& step : path.split(u'/')) {
        bool isIndex = false;
        const int index = step.toInt(&isIndex);
        found = isIndex ? found.toArray().at(index) : found.toObject().value(step);
    }
    // Compared as values, so the order of keys does not count and the order of a list does.
    const QJsonValue expected = QJsonDocument::fromJson(u"[%1]"_s.arg(value).toUtf8()).array().at(0);
    // The value was wrapped in [ ] because a QJsonDocument has an object or an array at its root,
    // and a row may hold a bare number or text. Broken JSON in a row would come out undefined, as
    // a wrong path does, and the two would compare equal without this check.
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
    // The sheet is built from the changed record, so the text under test passes through the writer
    // twice: as the name, and inside a longer text with line breaks.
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
    // 0xEB opens a three-byte sequence in UTF-8, but the text ends there. Qt's reader refuses
    // invalid UTF-8, so a byte copied as it is would make the whole object read back empty.
    record.CharacterName = "Zo\xEB";  // Latin-1, not UTF-8
    const QJsonObject read = Read(CharacterJson(record, "NAME: Zo\xEB"));
    QCOMPARE(read.value(u"name"_s).toString(), u"Zo\uFFFD"_s);
    QCOMPARE(read.value(u"sheet"_s).toString(), u"NAME: Zo\uFFFD"_s);
}

namespace {

// What the JSON library writes for a string with its "replace" handler, the reference the
// writer's own escaping is held to.
std::string LibraryQuoted(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void TestCharacterJson::StringsAreEscapedAsTheJsonLibraryDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("Anna O'Hara");
    QTest::newRow("short escapes") << QByteArray("\"\\\b\f\n\r\t/");
    QTest::newRow("other control characters and DEL") << QByteArray("\x01\x1f\x7f", 3);
    // The length is given because a QByteArray made from a plain literal ends at the first NUL.
    QTest::newRow("a NUL") << QByteArray("a\0b", 3);
    QTest::newRow("two, three and four bytes") << QByteArray("Zo\xC3\xAB \xE6\x9D\x8E \xF0\x9F\x9A\x80");
    QTest::newRow("Latin-1") << QByteArray("Zo\xEB");
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80" "b");
    // All three spell the slash, 0x2F, in more bytes than it needs. UTF-8 forbids that, so they
    // count as invalid bytes and not as a slash.
    QTest::newRow("overlong forms") << QByteArray("\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF");
    QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80");
    // F4 90 80 80 would be U+110000, one past the last code point, and F5 can begin no character.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80 \xF5\x80");
    // Both sequences lack their last byte. What cuts them short must survive, the A as itself and
    // the quote escaped, since a bare quote would end the JSON string early.
    QTest::newRow("a sequence broken by a character") << QByteArray("\xE2\x82" "A\xF0\x9F\x9A\"");
    QTest::newRow("a sequence cut at the end") << QByteArray("end\xE2\x82");
    QTest::newRow("bytes that lead nothing") << QByteArray("\xFE\xFF\xC1\xBF");
}

void TestCharacterJson::StringsAreEscapedAsTheJsonLibraryDoes()
{
    QFETCH(QByteArray, text);
    const std::string bytes = text.toStdString();
    QCOMPARE(JsonWriter::Quoted(bytes), LibraryQuoted(bytes));
}

void TestCharacterJson::AnyBytesAreEscapedAsTheJsonLibraryDoes()
{
    // Short strings drawn from the bytes where UTF-8's rules change, so that every way a sequence
    // can begin, go on, break and end comes up many times.
    constexpr unsigned char kBytes[] = {0x00, 0x08, 0x1F, 0x22, 0x41, 0x5C, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                        0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                        0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // The fixed seed makes the engine repeat its numbers on every run. How the distributions turn
    // them into indexes is left to the standard library, so another one may draw other strings.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kBytes) - 1), length(0, 8);
    for (int round = 0; round < 200000; ++round) {
        std::string bytes(length(random), '\0');
        for (char& byte : bytes) byte = static_cast<char>(kBytes[pick(random)]);
        const std::string ours = JsonWriter::Quoted(bytes), library = LibraryQuoted(bytes);
        // QFAIL leaves the function, so the first mismatch ends the loop. The input is shown as
        // hex because its bytes may not be printable.
        if (ours != library)
            QFAIL(qPrintable(u"%1: %2 against the library's %3"_s.arg(QString::fromLatin1(QByteArray::fromStdString(bytes).toHex(' ')),
                                                                         QString::fromUtf8(ours), QString::fromUtf8(library))));
    }
}

// A step sets up the record, queues dice in the order the rules will ask for them and plays the
// rules. The expected entries therefore also fix the order of the rolls.
void TestCharacterJson::LogEntries_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("entries");  // the entries the step adds to the log, as JSON

    // A Navy officer in its fourth term with Intelligence 9 and Education 10, unless a row says.
    const auto officer = [](CharacterRecord& r) {
        r = AnnaRecord();
        r.Service = "Navy", r.Rank = "Ensign", r.Commissioned = 1, r.Terms = 3, r.Strength = 7;
    };
    auto row = [](const char* name, Step step, const char* entries) { QTest::newRow(name) << step << QString::fromUtf8(entries); };

    row("New Character and the six characteristics",
        [](CharacterRecord& r, ScriptedSource& d) {
            for (int value : {2, 12, 7, 7, 8, 11}) d.TwoToTwelve(value);
            Dice dice(d);
            StartCharacter(r, dice);
        },
        R"j([{"term":0,"choice":"new character"},
            {"term":0,"roll":"characteristic","dice":"2-12","rolled":2,"characteristic":"strength"},
            {"term":0,"roll":"characteristic","dice":"2-12","rolled":12,"characteristic":"dexterity"},
            {"term":0,"roll":"characteristic","dice":"2-12","rolled":7,"characteristic":"endurance"},
            {"term":0,"roll":"characteristic","dice":"2-12","rolled":7,"characteristic":"intelligence"},
            {"term":0,"roll":"characteristic","dice":"2-12","rolled":8,"characteristic":"education"},
            {"term":0,"roll":"characteristic","dice":"2-12","rolled":11,"characteristic":"social"}])j");
    // 5 rolled plus 3 makes exactly the 8 needed, so meeting the number is enough. Both entries
    // stand under term 0 although Anna's record comes with 3 terms.
    row("enlisted with both modifiers",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            r.Service.clear();
            d.TwoToTwelve(5);
            Dice dice(d);
            EnlistOrDraft(r, dice, "Navy");
        },
        R"j([{"term":0,"choice":"service","item":"Navy"},
            {"term":0,"roll":"enlistment","dice":"2-12","rolled":5,"modifier":3,"needed":8,"success":true,"service":"Navy"}])j");
    // 2 plus 1 is 3, short of 9, so a die of 1 to 6 follows, and its 3 means the Army. The draft
    // entry has no modifier or needed number because the die alone decides.
    row("refused and drafted",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            r.Service.clear();
            d.TwoToTwelve(2).OneToSix(3);
            Dice dice(d);
            EnlistOrDraft(r, dice, "Marines");
        },
        R"j([{"term":0,"choice":"service","item":"Marines"},
            {"term":0,"roll":"enlistment","dice":"2-12","rolled":2,"modifier":1,"needed":9,"success":false,"service":"Marines"},
            {"term":0,"roll":"draft","dice":"1-6","rolled":3,"service":"Army"}])j");
    // Three terms served make this the fourth. The commission entry has neither needed nor success
    // even on a 12. Then comes aging: 7 misses Strength's 8 and costs 1, 7 meets Dexterity's 7 and
    // 8 meets Endurance's 8.
    row("a Scout's commission roll meets no number, and aging takes Strength",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();  // Scouts, 3 terms, Endurance 6
            d.TwoToTwelve(7).TwoToTwelve(12).TwoToTwelve(7).TwoToTwelve(7).TwoToTwelve(8);
            Dice dice(d);
            ServeTerm(r, dice);
        },
        R"j([{"term":4,"roll":"survival","dice":"2-12","rolled":7,"modifier":0,"needed":7,"success":true},
            {"term":4,"roll":"commission","dice":"2-12","rolled":12,"modifier":0},
            {"term":4,"roll":"aging","dice":"2-12","rolled":7,"needed":8,"success":false,"characteristic":"strength","loss":1},
            {"term":4,"roll":"aging","dice":"2-12","rolled":7,"needed":7,"success":true,"characteristic":"dexterity","loss":0},
            {"term":4,"roll":"aging","dice":"2-12","rolled":8,"needed":8,"success":true,"characteristic":"endurance","loss":0}])j");
    // The lambda copies officer because QTest runs the step after LogEntries_data has returned.
    // Already commissioned, the record gets a promotion roll in place of a commission roll; 10
    // plus 1 passes 10, and the entry names the new rank.
    row("promoted to the rung above, then aged",
        [officer](CharacterRecord& r, ScriptedSource& d) {
            officer(r);
            d.TwoToTwelve(5).TwoToTwelve(10).TwoToTwelve(12).TwoToTwelve(12).TwoToTwelve(12);
            Dice dice(d);
            ServeTerm(r, dice);
        },
        R"j([{"term":4,"roll":"survival","dice":"2-12","rolled":5,"modifier":2,"needed":5,"success":true},
            {"term":4,"roll":"promotion","dice":"2-12","rolled":10,"modifier":1,"needed":10,"success":true,"rank":"Lieutenant"},
            {"term":4,"roll":"aging","dice":"2-12","rolled":12,"needed":8,"success":true,"characteristic":"strength","loss":0},
            {"term":4,"roll":"aging","dice":"2-12","rolled":12,"needed":7,"success":true,"characteristic":"dexterity","loss":0},
            {"term":4,"roll":"aging","dice":"2-12","rolled":12,"needed":8,"success":true,"characteristic":"endurance","loss":0}])j");
    row("a promotion roll at the top rank reaches its number and moves nothing",
        [officer](CharacterRecord& r, ScriptedSource& d) {
            officer(r);
            // After 1 term the record serves its second, where no aging roll is expected, so two
            // dice are enough. 12 plus 1 passes 10, but the entry has no rank member because the
            // rank does not change.
            r.Rank = "Admiral", r.Terms = 1;
            d.TwoToTwelve(12).TwoToTwelve(12);
            Dice dice(d);
            ServeTerm(r, dice);
        },
        R"j([{"term":2,"roll":"survival","dice":"2-12","rolled":12,"modifier":2,"needed":5,"success":true},
            {"term":2,"roll":"promotion","dice":"2-12","rolled":12,"modifier":1,"needed":10,"success":true}])j");
    row("aged to 0 and below 0: only the 0 is in crisis",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            // Term 12 asks 9 of four characteristics, Intelligence among them. Two failed rolls
            // cost 2 each: Strength goes from 2 to 0, Dexterity from 1 to -1. The crisis roll
            // comes after all four aging rolls.
            r.Terms = 11, r.Strength = 2, r.Dexterity = 1;
            d.TwoToTwelve(12).TwoToTwelve(12);                                // survival, commission
            d.TwoToTwelve(2).TwoToTwelve(2).TwoToTwelve(12).TwoToTwelve(12);  // aging: Strength 0, Dexterity -1
            d.OneToEleven(8);                                                 // Strength's crisis, survived
            Dice dice(d);
            ServeTerm(r, dice);
        },
        R"j([{"term":12,"roll":"survival","dice":"2-12","rolled":12,"modifier":0,"needed":7,"success":true},
            {"term":12,"roll":"commission","dice":"2-12","rolled":12,"modifier":0},
            {"term":12,"roll":"aging","dice":"2-12","rolled":2,"needed":9,"success":false,"characteristic":"strength","loss":2},
            {"term":12,"roll":"aging","dice":"2-12","rolled":2,"needed":9,"success":false,"characteristic":"dexterity","loss":2},
            {"term":12,"roll":"aging","dice":"2-12","rolled":12,"needed":9,"success":true,"characteristic":"endurance","loss":0},
            {"term":12,"roll":"aging","dice":"2-12","rolled":12,"needed":9,"success":true,"characteristic":"intelligence","loss":0},
            {"term":12,"roll":"aging crisis","dice":"1-11","rolled":8,"needed":8,"success":true,"characteristic":"strength"}])j");
    row("a Merchant's Personal Development 2 and a cascade",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            // Two skill rolls, one for each table roll below. The first raises Dexterity; the
            // second lands on the blade cascade, which ChooseCascade settles with the Cudgel. That
            // choice uses no die but gets its own entry.
            r.Service = "Merchants", r.SkillRolls = 2, r.Terms = 2;
            d.OneToSix(2).OneToSix(5);
            Dice dice(d);
            RollOnSkillTable(r, dice, kPersonalDevelopment);
            RollOnSkillTable(r, dice, kPersonalDevelopment);
            ChooseCascade(r, "Cudgel");
        },
        R"j([{"term":2,"choice":"skill table","item":"Personal Development"},
            {"term":2,"roll":"skill","dice":"1-6","rolled":2,"table":"Personal Development","characteristic":"dexterity","change":2},
            {"term":2,"choice":"skill table","item":"Personal Development"},
            {"term":2,"roll":"skill","dice":"1-6","rolled":5,"table":"Personal Development","cascade":"blade"},
            {"term":2,"choice":"cascade","list":"blade","item":"Cudgel"}])j");
    row("a skill gained on the fourth table",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            r.SkillRolls = 1;
            d.OneToSix(6);
            Dice dice(d);
            RollOnSkillTable(r, dice, kAdvancedEducation8);
        },
        R"j([{"term":3,"choice":"skill table","item":"Advanced Education(8+)"},
            {"term":3,"roll":"skill","dice":"1-6","rolled":6,"table":"Advanced Education(8+)","skill":"Jack Of All Trades"}])j");
    row("Yes refused, No kept on by a 12, and the retirement roll",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            d.TwoToTwelve(2).TwoToTwelve(12).TwoToTwelve(11);
            Dice dice(d);
            RollReenlistment(r, dice);
            r.MusteredOut = 0;
            RollMandatoryReenlistment(r, dice);
            // In the seventh term the same call logs a retirement roll with no choice before it,
            // where in the third it logged the choice No and a mandatory roll. 11 misses the 12
            // needed.
            r.Terms = 7;
            RollMandatoryReenlistment(r, dice);
        },
        R"j([{"term":3,"choice":"re-enlist","item":"Yes"},
            {"term":3,"roll":"re-enlistment","dice":"2-12","rolled":2,"needed":3,"success":false},
            {"term":3,"choice":"re-enlist","item":"No"},
            {"term":3,"roll":"mandatory re-enlistment","dice":"2-12","rolled":12,"needed":12,"success":true},
            {"term":7,"roll":"retirement","dice":"2-12","rolled":11,"needed":12,"success":false}])j");
    row("benefits with the rank's modifier, and cash with Gambling's",
        [officer](CharacterRecord& r, ScriptedSource& d) {
            officer(r);
            // Four rolls, three for benefits and one for cash. The rank gives the benefits their
            // modifier of 1 and Gambling-1 gives the cash its own, so a 6 counts as 7: Social up
            // by 2 in one case, 50000 credits in the other.
            r.Rank = "Captain", r.BenefitRolls = 4, r.MusteredOut = 1;
            r.SkillLevel[SkillIndex("Gambling") - 1] = 1;
            d.OneToSix(6).OneToSix(4).OneToSix(3).OneToSix(6);
            Dice dice(d);
            RollBenefit(r, dice);
            RollBenefit(r, dice);
            RollBenefit(r, dice);
            // The third benefit left a blade cascade to settle; this call deals with it before the
            // cash roll and adds no entry to the log.
            TakePendingCascade(r);
            RollCash(r, dice);
        },
        R"j([{"term":3,"choice":"mustering out","item":"Benefits"},
            {"term":3,"roll":"benefit","dice":"1-6","rolled":6,"modifier":1,"characteristic":"social","change":2},
            {"term":3,"choice":"mustering out","item":"Benefits"},
            {"term":3,"roll":"benefit","dice":"1-6","rolled":4,"modifier":1,"aidSociety":true},
            {"term":3,"choice":"mustering out","item":"Benefits"},
            {"term":3,"roll":"benefit","dice":"1-6","rolled":3,"modifier":1,"cascade":"blade"},
            {"term":3,"choice":"mustering out","item":"Cash"},
            {"term":3,"roll":"cash","dice":"1-6","rolled":6,"modifier":1,"credits":50000}])j");
    row("a benefit of nothing and a passage",
        [](CharacterRecord& r, ScriptedSource& d) {
            r = AnnaRecord();
            r.Service = "Other", r.BenefitRolls = 2;
            // The modifier is 0 here and is still written. The 6 brings nothing, so its entry ends
            // after the modifier, where the 5 adds a passage member.
            d.OneToSix(6).OneToSix(5);
            Dice dice(d);
            RollBenefit(r, dice);
            RollBenefit(r, dice);
        },
        R"j([{"term":3,"choice":"mustering out","item":"Benefits"},
            {"term":3,"roll":"benefit","dice":"1-6","rolled":6,"modifier":0},
            {"term":3,"choice":"mustering out","item":"Benefits"},
            {"term":3,"roll":"benefit","dice":"1-6","rolled":5,"modifier":0,"passage":3}])j");
}

void TestCharacterJson::LogEntries()
{
    QFETCH(Step, step);
    QFETCH(QString, entries);
    CharacterRecord record;
    ScriptedSource dice;
    step(record, dice);
    // A step that asks for fewer dice than its row queued fails here, before the log is looked at.
    QCOMPARE(dice.Pending(), 0);
    std::string json;
    AppendLogJson(json, record);
    QString error;
    QJsonParseError parse{};
    const QJsonDocument got = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parse);
    QVERIFY2(got.isArray(), qPrintable(parse.errorString()));
    const QJsonDocument expected = QJsonDocument::fromJson(entries.toUtf8());
    QVERIFY2(expected.isArray(), "the row's entries are JSON");
    // Entry by entry, so a failure names the first that differs.
    QCOMPARE(got.array().size(), expected.array().size());
    // Qt writes both sides out again with sorted keys, so the order of members inside an entry is
    // not tested here. ReplayCodeAndLogFollowTheSheet compares exact bytes.
    for (qsizetype i = 0; i < got.array().size(); ++i)
        QCOMPARE(QJsonDocument(got.array()[i].toObject()).toJson(QJsonDocument::Compact),
                 QJsonDocument(expected.array()[i].toObject()).toJson(QJsonDocument::Compact));
}

// The new members come after every member of version 1, whose bytes stay as they were.
void TestCharacterJson::ReplayCodeAndLogFollowTheSheet()
{
    CharacterRecord record = AnnaRecord();
    ScriptedSource dice;
    dice.TwoToTwelve(2).TwoToTwelve(12);
    Dice rolls(dice);
    RollReenlistment(record, rolls);
    const std::string sheet = kAnnaSheet + "\r\n";
    const std::string json = CharacterJson(record, sheet, "BKg8CAEYQz");
    // Anna untouched by any step and written without a code. Up to its replay member it must match
    // the object above byte for byte, so neither the code nor the log may disturb an earlier
    // member.
    const std::string before = CharacterJson(AnnaRecord(), sheet);
    const std::size_t cut = before.find(",\"replay\":");
    QVERIFY(cut != std::string::npos);
    QCOMPARE(json.substr(0, cut), before.substr(0, cut));
    // Compared as bytes to the end, so this pins the order of members in an entry and that only
    // the closing brace follows the log.
    QCOMPARE(json.substr(cut), std::string(R"j(,"replay":"BKg8CAEYQz","log":[{"term":3,"choice":"re-enlist","item":"Yes"},)j"
                                           R"j({"term":3,"roll":"re-enlistment","dice":"2-12","rolled":2,"needed":3,"success":false}]})j"));
    QCOMPARE(Read(before).value(u"replay"_s), QJsonValue(QJsonValue::Null));
}

// APPLESS means no QCoreApplication is created. The .moc include has to follow because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestCharacterJson)
#include "TestCharacterJson.moc"
