// zenovaris-batch --json as a user runs it: real processes and files, the lines read back by
// Qt's JSON reader and held against the text sheets and the PDF of the same run.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

#include "BatchProgramRun.h"
#include "ToolRun.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

// What a row reads from a character's JSON object, and what it reads from the same character's
// text file (its lines without their breaks, and the whole file); the two must agree.
using FromJson = std::function<QString(const QJsonObject& character)>;
using FromSheet = std::function<QString(const QStringList& lines, const QString& file)>;
// QTest columns keep their values in a QVariant, so addColumn and QFETCH need both function types
// registered. The macro specialises a Qt template, which is why it stands at global scope, before
// the unnamed namespace.
Q_DECLARE_METATYPE(FromJson)
Q_DECLARE_METATYPE(FromSheet)

namespace {

// The messages checked in initTestCase and SameLinesWhateverTheJobs spell out "1000 sheets", so
// they must change together with this number.
constexpr int kCount = 1000;
// Both sides of a row return this same text for a field that is not there, so absence on one side
// matches absence on the other, and a line present but empty still differs from a missing one.
const QString kAbsent = u"<no such line>"_s;

// Hidden and system entries are listed too, so comparing the result with an exact list also
// catches leftover temporary files. Sorting by name makes that comparison stable.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The rest of the sheet's line that starts with `label`, or kAbsent.
QString After(const QStringList& lines, const QString& label)
{
    // The first match wins and the label is cut off with its blank: "AGE: 34 years" with the label
    // "AGE: " gives "34 years".
    for (const QString& line : lines)
        if (line.startsWith(label)) return line.mid(label.size());
    return kAbsent;
}

// The whole line must be equal; a line that merely contains the text counts as "no".
QString Has(const QStringList& lines, const QString& line) { return lines.contains(line) ? u"yes"_s : u"no"_s; }

// A missing key or a value that is not a whole number reads as "0", so absence shows up as a wrong
// number, not as an error.
QString Number(const QJsonObject& object, const QString& key) { return QString::number(object.value(key).toInteger()); }

// The lines of the sheet's SKILLS block, headings included.
QString SkillsBlock(const QStringList& lines)
{
    // The heading must be the entire line. A sheet without it gives an empty string, which equals
    // what a JSON object without skills gives in the other overload.
    const qsizetype start = lines.indexOf(u"SKILLS"_s);
    if (start < 0) return {};
    QStringList block;
    // Starting at start + 2 passes over the heading and the one line below it; the block then runs
    // to the first empty line or the end of the file.
    for (qsizetype i = start + 2; i < lines.size() && !lines[i].isEmpty(); ++i) block << lines[i];
    return block.join(u'|');
}

// The same block as the JSON's skills make it: a heading for each group held, then its skills.
QString SkillsBlock(const QJsonObject& character)
{
    QStringList block;
    QString group;
    for (const QJsonValue& value : character.value(u"skills"_s).toArray()) {
        const QJsonObject skill = value.toObject();
        // A heading is added whenever the group differs from that of the skill before. Skills of
        // one group must therefore be adjacent in the array: a group that came back later would
        // get a second heading and no longer match the sheet.
        if (skill.value(u"group"_s).toString() != group) {
            group = skill.value(u"group"_s).toString();
            block << group.toUpper() + u" SKILLS:"_s;
        }
        block << skill.value(u"name"_s).toString() + u'-' + Number(skill, u"level"_s);
    }
    return block.join(u'|');
}

// The profile code players write, from the six numbers on the sheet.
QString ProfileOf(const QStringList& lines)
{
    const QString digits = u"0123456789ABCDEFGHJKLMNPQRSTUVWXYZ"_s;
    QString code;
    for (const char* label : {"Strength: ", "Dexterity: ", "Endurance: ", "Intelligence: ", "Education: ", "Social: "}) {
        // A missing line becomes 0 here, because kAbsent does not parse as a number. Values
        // outside 0 to 33 become '?', so they cannot index past the string.
        const int value = After(lines, QString::fromLatin1(label)).toInt();
        code += value >= 0 && value < digits.size() ? digits[value] : u'?';
    }
    return code;
}

// Reads JSON Lines: one object per line, every line ended by LF. Empty when any line is not one.
QList<QJsonObject> ReadLines(const QByteArray& bytes)
{
    QList<QJsonObject> objects;
    // This also turns away empty input. With the last LF chopped off, "{}\n{}\n" splits into two
    // pieces; left on, it would add an empty third piece that fails to parse.
    if (!bytes.endsWith('\n')) return {};
    for (const QByteArray& line : bytes.chopped(1).split('\n')) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A line that does not parse gives a null document, so this one test covers broken JSON,
        // blank lines and arrays alike. One such line discards the whole result, which callers
        // notice by the size.
        if (!document.isObject()) return {};
        objects << document.object();
    }
    return objects;
}

}  // namespace

// Qt Test calls initTestCase first and runs no other test if it fails. The tests after it only
// read the fields it fills, so they do not depend on each other's order.
class TestBatchJson : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void EveryCharacterOnceInOrder();
    void FieldsAgreeWithTheSheet_data();
    void FieldsAgreeWithTheSheet();
    void PdfShowsTheSameCharacters();
    void SameLinesWhateverTheJobs();
    void NamesComeBackUnchanged();
    void OnlyACompleteFileTakesTheName();

private:
    // Holds the shared run's output and is deleted with the test object, so all.pdf is still there
    // when PdfShowsTheSameCharacters reads it.
    QTemporaryDir dir_;
    // The reference for byte comparisons: later runs with seed 23 must give exactly these bytes,
    // or the first part of them.
    QByteArray jsonBytes_;
    // Character n is at index n - 1, here and in sheetFiles_. The list is empty if any line was
    // malformed, so tests compare its size with kCount before indexing.
    QList<QJsonObject> characters_;
    QList<QByteArray> sheetFiles_;
};

void TestBatchJson::initTestCase()
{
    // One run writes all three, as a user asks for them together.
    const Outcome run = Run({u"--count"_s, QString::number(kCount), u"--seed"_s, u"23"_s, u"--out"_s, u"sheets"_s,
                             u"--json"_s, u"all.jsonl"_s, u"--pdf"_s, u"all.pdf"_s},
                            dir_.path());
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.Err.startsWith(u"zenovaris-batch: 1000 sheets written to \"sheets\", \"all.pdf\" and \"all.jsonl\"; "_s),
             qPrintable(run.Err));
    // The exact listing also shows that a finished run leaves nothing but its three results.
    QCOMPARE(Entries(dir_.path()), (QStringList{u"all.jsonl"_s, u"all.pdf"_s, u"sheets"_s}));
    jsonBytes_ = ReadFile(dir_.filePath(u"all.jsonl"_s));
    characters_ = ReadLines(jsonBytes_);
    // Numbers are padded with zeros to four digits, from character-0001.txt to character-1000.txt,
    // and read in that order.
    for (int number = 1; number <= kCount; ++number)
        sheetFiles_ << ReadFile(dir_.filePath(u"sheets/character-%1.txt"_s.arg(number, 4, 10, QChar(u'0'))));
}

void TestBatchJson::EveryCharacterOnceInOrder()
{
    QCOMPARE(characters_.size(), kCount);
    int weapons = 0;
    for (int number = 1; number <= kCount; ++number) {
        const QJsonObject& character = characters_[number - 1];
        QCOMPARE(character.value(u"format"_s).toString(), u"zenovaris-character"_s);
        QCOMPARE(character.value(u"version"_s).toInt(), 2);
        // The run was given no names file, so a name carries the character's number. Finding
        // number n at place n shows that none is missing, repeated or out of order.
        QCOMPARE(character.value(u"name"_s).toString(), u"Character %1"_s.arg(number));
        // A weapon taken as a benefit is a weapons skill the character holds.
        QSet<QString> held;
        for (const QJsonValue& skill : character.value(u"skills"_s).toArray())
            if (skill[u"group"_s] == u"weapons"_s) held.insert(skill[u"name"_s].toString());
        for (const QJsonValue& weapon : character.value(u"benefits"_s)[u"weapons"_s].toArray()) {
            QVERIFY2(held.contains(weapon[u"item"_s].toString()), qPrintable(u"character %1"_s.arg(number)));
            ++weapons;
        }
    }
    // Without this the check above would pass unnoticed if no character in the run had taken a
    // weapon.
    QVERIFY(weapons > 0);
}

void TestBatchJson::FieldsAgreeWithTheSheet_data()
{
    QTest::addColumn<FromJson>("fromJson");
    QTest::addColumn<FromSheet>("fromSheet");
    // The parameter types turn each lambda into the declared std::function; streamed directly, a
    // lambda would not have the type its column expects.
    auto row = [](const char* name, FromJson fromJson, FromSheet fromSheet) { QTest::newRow(name) << fromJson << fromSheet; };
    auto line = [](const char* label) {
        return FromSheet([label](const QStringList& l, const QString&) { return After(l, QString::fromLatin1(label)); });
    };

    row("name", [](const QJsonObject& c) { return c.value(u"name"_s).toString(); }, line("NAME: "));
    const std::pair<const char*, const char*> characteristics[] = {
        {"strength", "Strength: "},         {"dexterity", "Dexterity: "}, {"endurance", "Endurance: "},
        {"intelligence", "Intelligence: "}, {"education", "Education: "}, {"social", "Social: "}};
    for (const auto& [key, label] : characteristics)
        QTest::addRow("%s", key) << FromJson([key](const QJsonObject& c) {
            return Number(c.value(u"characteristics"_s).toObject(), QString::fromLatin1(key));
        }) << line(label);
    // The JSON carries the finished code, while the other side is worked out afresh from the six
    // numbers on the sheet, so this also checks the code against the characteristics.
    row("profile", [](const QJsonObject& c) { return c.value(u"profile"_s).toString(); },
        [](const QStringList& l, const QString&) { return ProfileOf(l); });
    row("title, no line when none",
        [](const QJsonObject& c) { return c.value(u"title"_s).toString().isEmpty() ? kAbsent : c.value(u"title"_s).toString(); },
        line("TITLE: "));
    row("rank, no line for None",
        [](const QJsonObject& c) { return c.value(u"rank"_s).toString() == u"None"_s ? kAbsent : c.value(u"rank"_s).toString(); },
        line("RANK: "));
    // The sheet has no line for the commission itself, so the flag is held against whether a RANK
    // line exists.
    row("commissioned exactly when a rank is shown",
        [](const QJsonObject& c) { return c.value(u"commissioned"_s).toBool() ? u"yes"_s : u"no"_s; },
        [](const QStringList& l, const QString&) { return After(l, u"RANK: "_s) == kAbsent ? u"no"_s : u"yes"_s; });
    row("age", [](const QJsonObject& c) { return Number(c, u"age"_s) + u" years"_s; }, line("AGE: "));
    row("service", [](const QJsonObject& c) { return c.value(u"service"_s).toString(); }, line("SERVICE: "));
    row("terms", [](const QJsonObject& c) { return Number(c, u"terms"_s); }, line("TERMS SERVED: "));
    // The limit is applied here, on the JSON side: 4000 must appear as "4000 credits/year", while
    // 3999 must have no line.
    row("retirement pay, no line below 4000",
        [](const QJsonObject& c) {
            return c.value(u"retirementPay"_s).toInt() > 3999 ? Number(c, u"retirementPay"_s) + u" credits/year"_s : kAbsent;
        },
        line("RETIREMENT PAY: "));
    row("cash, no line for none",
        [](const QJsonObject& c) { return c.value(u"cash"_s).toInt() > 0 ? Number(c, u"cash"_s) + u" credits"_s : kAbsent; },
        line("Cash: "));
    const std::pair<const char*, const char*> benefits[] = {{"aidSociety", "Zenovaris's Aid Society membership."},
                                                            {"scoutShip", "Owns Scout Starship (type S)."},
                                                            {"freeTrader", "Owns Free Trader Starship (type A)."}};
    for (const auto& [key, text] : benefits)
        QTest::addRow("%s", key) << FromJson([key](const QJsonObject& c) {
            return c.value(u"benefits"_s).toObject().value(QString::fromLatin1(key)).toBool() ? u"yes"_s : u"no"_s;
        }) << FromSheet([text](const QStringList& l, const QString&) { return Has(l, QString::fromLatin1(text)); });
    row("skills, in the sheet's order under its headings", [](const QJsonObject& c) { return SkillsBlock(c); },
        [](const QStringList& l, const QString&) { return SkillsBlock(l); });
    // Compares the whole decoded file, CRLF breaks included, not the split lines.
    row("sheet, byte for byte as the text file", [](const QJsonObject& c) { return c.value(u"sheet"_s).toString(); },
        [](const QStringList&, const QString& file) { return file; });
}

void TestBatchJson::FieldsAgreeWithTheSheet()
{
    QFETCH(FromJson, fromJson);
    QFETCH(FromSheet, fromSheet);
    QCOMPARE(characters_.size(), kCount);
    QSet<QString> seen;  // the values met, so a row that only ever sees one value shows up
    for (int number = 1; number <= kCount; ++number) {
        const QString file = QString::fromUtf8(sheetFiles_[number - 1]);
        // Sheets end their lines with CRLF. Splitting at LF alone would leave a CR on every value
        // and make the comparisons fail.
        const QStringList lines = file.split(u"\r\n"_s);
        const QString json = fromJson(characters_[number - 1]);
        const QString sheet = fromSheet(lines, file);
        // Passing both texts in one arg call keeps a "%3" inside the JSON value from being taken
        // for a placeholder.
        QVERIFY2(json == sheet, qPrintable(u"character %1: the JSON has \"%2\", the sheet \"%3\""_s.arg(number).arg(json, sheet)));
        seen.insert(json);
    }
    // If no character had any cash, for instance, every comparison would be kAbsent against
    // kAbsent and pass without testing the amount.
    QVERIFY2(seen.size() > 1, "every character gave the same value: the run shows nothing of this field");
}

void TestBatchJson::PdfShowsTheSameCharacters()
{
    const QStringList pages = PdfPages(dir_.filePath(u"all.pdf"_s));
    QCOMPARE(pages.size(), kCount);
    QCOMPARE(characters_.size(), kCount);
    for (int number = 1; number <= kCount; ++number) {
        QString sheet = characters_[number - 1].value(u"sheet"_s).toString();
        // The page text has plain LF breaks, the sheet in the JSON has CRLF; this is the one
        // difference allowed.
        sheet.replace(u"\r\n"_s, u"\n"_s);
        QCOMPARE(pages[number - 1], sheet);
    }
}

void TestBatchJson::SameLinesWhateverTheJobs()
{
    QTemporaryDir dir;
    const QStringList common{u"--count"_s, QString::number(kCount), u"--seed"_s, u"23"_s};
    // The reference run set no --jobs and wrote sheets and a PDF as well, so equal bytes show that
    // neither the job count nor the other outputs affect the lines.
    const Outcome one = Run(common + QStringList{u"--jobs"_s, u"1"_s, u"--json"_s, u"one.jsonl"_s}, dir.path());
    const Outcome eight = Run(common + QStringList{u"--jobs"_s, u"8"_s, u"--json"_s, u"eight.jsonl"_s}, dir.path());
    const Outcome out = Run(common + QStringList{u"--jobs"_s, u"3"_s, u"--json"_s, u"-"_s}, dir.path());
    QCOMPARE(one.ExitCode, 0);
    QCOMPARE(eight.ExitCode, 0);
    QCOMPARE(out.ExitCode, 0);
    QCOMPARE(ReadFile(dir.filePath(u"one.jsonl"_s)), jsonBytes_);
    QCOMPARE(ReadFile(dir.filePath(u"eight.jsonl"_s)), jsonBytes_);
    // Standard output holds the lines alone, no sheets.
    QCOMPARE(out.Out, jsonBytes_);
    QVERIFY2(out.Err.startsWith(u"zenovaris-batch: 1000 sheets written to standard output; "_s), qPrintable(out.Err));
    // A shorter run gives the first lines of a longer one.
    const Outcome shorter = Run({u"--count"_s, u"12"_s, u"--seed"_s, u"23"_s, u"--json"_s, u"-"_s});
    QCOMPARE(shorter.ExitCode, 0);
    QVERIFY(jsonBytes_.startsWith(shorter.Out));
    // An empty output would also pass as a beginning of jsonBytes_, so the lines are counted too.
    QCOMPARE(shorter.Out.count('\n'), 12);
}

void TestBatchJson::NamesComeBackUnchanged()
{
    // These are raw strings, so the \n and \t in the path are a backslash and a letter that must
    // not come back as a line break or tab. "Tab\there" does hold a real tab, the emoji lies
    // outside the 16-bit range, and the last name has blanks at both ends.
    const QStringList names{uR"(Anna "the Blade")"_s, uR"(C:\new\table \\ \")"_s, u"Анна Каренина"_s, u"李小龙"_s,
                            u"عائشة"_s,                u"Zoë 🚀"_s,                   u"Tab\there"_s,       u"  blanks  "_s};
    QTemporaryDir dir;
    QFile file(dir.filePath(u"names.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // No LF follows the last name, so a final line without a break must count as a name too.
    file.write(names.join(u'\n').toUtf8());
    // Closing flushes the buffer; the program started next could otherwise find the file empty.
    file.close();
    const Outcome run = Run({u"--count"_s, QString::number(names.size()), u"--seed"_s, u"4"_s, u"--names"_s, u"names.txt"_s,
                             u"--json"_s, u"-"_s},
                            dir.path());
    QCOMPARE(run.ExitCode, 0);
    const QList<QJsonObject> characters = ReadLines(run.Out);
    QCOMPARE(characters.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        QCOMPARE(characters[i].value(u"name"_s).toString(), names[i]);
        // The breaks on both sides make the name fill the rest of its line, so trimmed blanks
        // would be noticed.
        QVERIFY(characters[i].value(u"sheet"_s).toString().contains(u"\r\nNAME: "_s + names[i] + u"\r\n"_s));
    }
}

void TestBatchJson::OnlyACompleteFileTakesTheName()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"all.jsonl"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older file\n");
    old.close();

    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    // The count is large so that the run is still going when the signal comes; a run that had
    // already ended would not exit with 130.
    batch.start(BatchProgram(), {u"--count"_s, u"5000000"_s, u"--seed"_s, u"1"_s, u"--json"_s, u"all.jsonl"_s});
    QVERIFY(batch.waitForStarted());
    // Lines are being written (a megabyte of them), not under the name.
    const auto written = [&] {
        // The kernel counts in wchar the bytes a process has passed to write calls, wherever they
        // go, so progress shows without knowing the name of the unfinished file.
        QFile io(u"/proc/%1/io"_s.arg(batch.processId()));
        if (!io.open(QIODevice::ReadOnly)) return 0LL;
        // "wchar: " is seven bytes long, so "wchar: 1048576" gives 1048576.
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("wchar: ")) return line.mid(7).toLongLong();
        return 0LL;
    };
    QTRY_VERIFY_WITH_TIMEOUT(written() > 1000000, 20000);
    // With over a megabyte written, the old content must still be whole under the final name.
    QCOMPARE(ReadFile(path), QByteArray("an older file\n"));
    ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
    // The exit code and the complete error text can be read only once the process has ended.
    QVERIFY(batch.waitForFinished(30000));
    QCOMPARE(batch.exitCode(), 130);
    const QString told = QString::fromUtf8(batch.readAllStandardError());
    QVERIFY2(told.endsWith(u"interrupted; no JSON file was written, and nothing partial is left\n"_s), qPrintable(told));
    // The exact listing would reveal a temporary file left behind, hidden ones included.
    QCOMPARE(Entries(dir.path()), QStringList{u"all.jsonl"_s});
    QCOMPARE(ReadFile(path), QByteArray("an older file\n"));

    // A run that ends replaces it whole.
    QCOMPARE(Run({u"--count"_s, u"12"_s, u"--seed"_s, u"23"_s, u"--json"_s, u"all.jsonl"_s}, dir.path()).ExitCode, 0);
    QVERIFY(jsonBytes_.startsWith(ReadFile(path)));
    // Needed beside the check above, which an empty file would pass as well.
    QCOMPARE(ReadLines(ReadFile(path)).size(), 12);
}

// Builds a main without a GUI application, so the test needs no display. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBatchJson)
#include "TestBatchJson.moc"
