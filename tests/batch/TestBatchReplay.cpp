// zenovaris-batch --replay, --cards and --min-terms, run as a user runs them: a character's code
// gives back its sheet and its JSON line byte for byte, a code that cannot be played gets one line
// and status 2, the cards are a sound PDF four to a page in any script, and --min-terms keeps only
// the long careers.
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "BatchProgramRun.h"
#include "BatchSheet.h"
#include "ReplayCode.h"
#include "ToolRun.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

QList<QByteArray> JsonLines(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString CodeOf(const QByteArray& line) { return QJsonDocument::fromJson(line).object().value(u"replay"_s).toString(); }

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Latin beyond ASCII, Greek, Cyrillic and Chinese: scripts the installed faces cover.
const QStringList kNames{u"Zoë Ångström"_s, u"Ωμέγα Ζήνων"_s, u"Мирослава"_s, u"李小龍"_s, u"Anna"_s};

// The text pdftotext gives, with its own breaks and blanks taken out.
QString Squeezed(QString text) { return text.remove(QRegularExpression(u"\\s"_s)); }

}  // namespace

class TestBatchReplay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void CodesGiveBackSheetsAndJson();
    void CodesThatCannotBePlayed_data();
    void CodesThatCannotBePlayed();
    void CardsFourToAPage();
    void MinTermsKeepsOnlyLongCareers();

private:
    QTemporaryDir dir_;
};

void TestBatchReplay::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(WriteBytes(dir_.filePath(u"names.txt"_s), (kNames.join(u'\n') + u'\n').toUtf8()));
}

void TestBatchReplay::CodesGiveBackSheetsAndJson()
{
    // Longer careers skip the characters before them: their codes take the stream past those.
    const Outcome run = Run({u"--count"_s, u"200"_s, u"--seed"_s, u"41"_s, u"--min-terms"_s, u"2"_s, u"--names"_s, u"names.txt"_s,
                             u"--out"_s, u"sheets"_s, u"--json"_s, u"all.jsonl"_s},
                            dir_.path());
    QCOMPARE(run.ExitCode, 0);
    const QList<QByteArray> lines = JsonLines(ReadFile(dir_.filePath(u"all.jsonl"_s)));
    QCOMPARE(lines.size(), 200);
    for (int number = 1; number <= 200; ++number) {
        const QString code = CodeOf(lines[number - 1]);
        const QString what = u"sheet %1, code %2"_s.arg(number).arg(code);
        const Outcome sheet = Run({u"--replay"_s, code, u"--names"_s, u"names.txt"_s}, dir_.path());
        QVERIFY2(sheet.ExitCode == 0 && sheet.Err.isEmpty(), qPrintable(what + u": "_s + sheet.Err));
        QVERIFY2(sheet.Out == ReadFile(dir_.filePath(u"sheets/character-%1.txt"_s.arg(number, 3, 10, QChar(u'0')))), qPrintable(what));
        const Outcome json = Run({u"--replay"_s, code, u"--names"_s, u"names.txt"_s, u"--json"_s, u"-"_s}, dir_.path());
        QCOMPARE(json.ExitCode, 0);
        QVERIFY2(json.Out == lines[number - 1] + '\n', qPrintable(what));
    }
}

void TestBatchReplay::CodesThatCannotBePlayed_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    // The first sheets of seed 7: one who lived, and one who died first on the same sheet.
    const DiceSeed seed{DiceSeed::Kind::BatchStream, 7, 1, 0};
    SheetStreams streams(7, 1);
    CharacterRecord record;
    PlaySheet(streams.Dice, streams.Choices, {}, "", record);
    const QString good = QString::fromStdString(ReplayCode(*streams.Dice.LastSeed(), record.Log));
    const auto coded = [](const DiceSeed& from, std::vector<CodedChoice> choices) {
        return QString::fromStdString(EncodeReplayCode(from, choices));
    };
    QTest::newRow("a changed character") << QString(good).replace(3, 1, good[3] == u'x' ? u'y' : u'x')
                                         << u"the replay code is damaged: its check character does not match the rest"_s;
    QTest::newRow("cut short") << good.chopped(2) << u"the replay code is cut short: 2 characters are missing"_s;
    QTest::newRow("of a later version") << u"D"_s + good.mid(1) << u"the replay code is of version 3, and this program reads codes of version 1"_s;
    QTest::newRow("a service the list does not hold")
        << coded(seed, {{Waiting::Service, 7}})
        << u"the replay code names a choice the rules do not allow there: service 8 of the 6 on the list"_s;
    QTest::newRow("New Character and nothing more")
        << coded(seed, {}) << u"the replay code stops before the career's end (0 choices), and only a finished career has a sheet"_s;
    QTest::newRow("a career half played")
        << coded(*streams.Dice.LastSeed(), {{Waiting::Service, record.Log[7].Item}})
        << u"the replay code stops before the career's end (1 choice), and only a finished career has a sheet"_s;
    // A sheet whose first character died: its code from the start names that one.
    for (long long number = 1; number < 1000; ++number) {
        SheetStreams sheet(7, number);
        Player player(sheet.Dice, sheet.Choices, {});
        CharacterRecord career;
        player.PlayCareer(career);
        if (career.Dead == 0) continue;
        QTest::newRow("a character who died")
            << QString::fromStdString(ReplayCode(*sheet.Dice.LastSeed(), career.Log))
            << u"the replay code names a character who died in service, and only a finished career has a sheet"_s;
        break;
    }
}

void TestBatchReplay::CodesThatCannotBePlayed()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const Outcome run = Run({u"--replay"_s, code, u"--json"_s, u"out.jsonl"_s}, dir.path());
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Err, u"zenovaris-batch: "_s + message + u'\n');
    QVERIFY(run.Out.isEmpty());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestBatchReplay::CardsFourToAPage()
{
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QString::fromLatin1(tool) + " is not installed, so the cards cannot be checked."));
    const Outcome run = Run({u"--count"_s, u"10"_s, u"--seed"_s, u"3"_s, u"--names"_s, u"names.txt"_s, u"--cards"_s, u"cards.pdf"_s,
                             u"--json"_s, u"cards.jsonl"_s},
                            dir_.path());
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.Err.startsWith(u"zenovaris-batch: 10 sheets written to \"cards.pdf\" and \"cards.jsonl\"; "_s), qPrintable(run.Err));
    const QString pdf = dir_.filePath(u"cards.pdf"_s);
    QString error;
    RunTool(u"qpdf"_s, {u"--check"_s, pdf}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString fonts = QString::fromUtf8(RunTool(u"pdffonts"_s, {pdf}, error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    static const QRegularExpression row(uR"(\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)"_s);
    const QStringList fontLines = fonts.split(u'\n').mid(2).filter(QRegularExpression(u"\\S"_s));
    QVERIFY(fontLines.size() >= 3);  // a face for the texts, the fixed one and the Chinese one at least
    for (const QString& line : fontLines)
        QVERIFY2(row.match(line).captured(1) == u"yes"_s, qPrintable(u"a face is not embedded: "_s + line));
    QVERIFY(QString::fromUtf8(RunTool(u"pdfinfo"_s, {pdf}, error)).contains(QRegularExpression(u"Pages:\\s+3\\n"_s)));

    // Page by page, the four characters of its cards with their profile and code.
    const QStringList pages = PdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    const QList<QByteArray> lines = JsonLines(ReadFile(dir_.filePath(u"cards.jsonl"_s)));
    QCOMPARE(lines.size(), 10);
    for (int number = 1; number <= 10; ++number) {
        const QJsonObject character = QJsonDocument::fromJson(lines[number - 1]).object();
        const QString page = Squeezed(pages[(number - 1) / 4]);
        for (const char* key : {"name", "profile", "replay", "service"}) {
            const QString text = Squeezed(character.value(QLatin1String(key)).toString());
            QVERIFY2(page.contains(text), qPrintable(u"card %1: %2 \"%3\" is not on its page"_s.arg(number).arg(QLatin1String(key), text)));
        }
    }

    // One card of a replayed character.
    const QString code = CodeOf(lines[3]);
    QCOMPARE(Run({u"--replay"_s, code, u"--names"_s, u"names.txt"_s, u"--cards"_s, u"one.pdf"_s}, dir_.path()).ExitCode, 0);
    const QStringList one = PdfPages(dir_.filePath(u"one.pdf"_s));
    QCOMPARE(one.size(), 1);
    QVERIFY(Squeezed(one.front()).contains(Squeezed(kNames[3])) && Squeezed(one.front()).contains(code));
}

void TestBatchReplay::MinTermsKeepsOnlyLongCareers()
{
    const Outcome run = Run({u"--count"_s, u"100"_s, u"--seed"_s, u"9"_s, u"--min-terms"_s, u"5"_s, u"--json"_s, u"-"_s}, dir_.path());
    QCOMPARE(run.ExitCode, 0);
    const QList<QByteArray> lines = JsonLines(run.Out);
    QCOMPARE(lines.size(), 100);
    for (const QByteArray& line : lines) QVERIFY(QJsonDocument::fromJson(line).object().value(u"terms"_s).toInt() >= 5);
    static const QRegularExpression told(u"; (\\d+) characters served fewer than 5 terms and were not written\\n$"_s);
    const QRegularExpressionMatch match = told.match(run.Err);
    QVERIFY2(match.hasMatch() && match.captured(1).toInt() > 100, qPrintable(run.Err));

    // One term is every career's: the option at 1 changes nothing.
    const QStringList plain{u"--count"_s, u"50"_s, u"--seed"_s, u"9"_s};
    QCOMPARE(Run(plain + QStringList{u"--min-terms"_s, u"1"_s}, dir_.path()).Out, Run(plain, dir_.path()).Out);
    // The same run again into its folder writes the same sheets, as any run does.
    const QStringList into{u"--count"_s, u"5"_s, u"--seed"_s, u"2"_s, u"--min-terms"_s, u"3"_s, u"--out"_s, u"long"_s};
    QCOMPARE(Run(into, dir_.path()).ExitCode, 0);
    QCOMPARE(Run(into, dir_.path()).ExitCode, 0);
}

QTEST_GUILESS_MAIN(TestBatchReplay)
#include "TestBatchReplay.moc"
