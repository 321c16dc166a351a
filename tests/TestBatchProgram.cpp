// The batch program as a user runs it: real processes, real files, real failures.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "BatchProgramRun.h"
#include "BatchSheet.h"
#include "TinyDisk.h"

using namespace Qt::StringLiterals;

namespace {

// Opening write-only empties a file that is already there. Bytes still buffered when the result is
// worked out reach the file as QFile is destroyed, so it is closed before a test starts the
// program that reads it.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones (a temporary file) included.
QStringList Entries(const QString& folder)
{
    // A folder that does not exist gives an empty list, which the interrupt test relies on while
    // it waits for the first sheets. QDir::System adds entries such as broken links, so a stray
    // one cannot go unseen.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The files of a folder with their bytes.
std::map<QString, QByteArray> Contents(const QString& folder)
{
    // The map is ordered by file name. With numbers padded to one width that is also sheet order,
    // so walking it gives the sheets as standard output should hold them.
    std::map<QString, QByteArray> contents;
    for (const QString& name : Entries(folder)) contents[name] = ReadFile(folder + u'/' + name);
    return contents;
}

// The lines of standard error, without the final break.
QStringList Lines(const QString& err) { return err.split(u'\n', Qt::SkipEmptyParts); }

// The bytes sheet `number` of a run gets, played here by the same player.
QByteArray ExpectedFile(quint64 seed, long long number, const std::string& name, const PlayerPolicy& policy = {})
{
    // Both streams are built from the seed and the sheet number alone, so any single sheet can be
    // worked out without playing the ones before it. SavedBytes adds the closing CRLF, which makes
    // the comparison cover line breaks too.
    SheetStreams streams(seed, number);
    CharacterRecord record;
    PlaySheet(streams.Dice, streams.Choices, policy, name, record);
    return QByteArray::fromStdString(SavedBytes(SheetOf(record)));
}

// The text pdftotext finds in a PDF, page by page.
QStringList PdfPages(const QString& path)
{
    // pdftotext writes to standard output and ends each page with a form feed, so 40 pages split
    // into 41 parts and the empty last one is dropped. A failed run gives one marker string
    // instead, which then shows up in the failed comparison.
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    if (!pdftotext.waitForFinished(120000) || pdftotext.exitCode() != 0) return {u"<pdftotext failed>"_s};
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().isEmpty()) pages.removeLast();
    return pages;
}

}  // namespace

// Each test starts the built program as a process of its own and judges it by exit code, standard
// output, standard error and the files left behind. The codes expected are 0 for success, 2 for
// arguments or a names file that cannot be used, 1 for output that cannot be written and 130 after
// an interrupt. Expected sheets come from playing the same seed and number inside the test.
class TestBatchProgram : public QObject {
    Q_OBJECT
private slots:
    void SameSeedSameFilesWhateverTheJobs();
    void HelpTellsEveryOption();
    void ClockSeedIsToldAndRepeatsTheRun();
    void DeadCharactersAreCountedNotWritten();
    void NamesComeFromTheFileInOrderAndAgain();
    void PdfHoldsEverySheetOnItsOwnPage();
    void TextNeedsNoQtAndPdfNoDisplay();
    void ProgressOnlyOnATerminal();
    void BadInputGetsOneMessageAndNoFile_data();
    void BadInputGetsOneMessageAndNoFile();
    void FullDiskLeavesNothingPartial_data();
    void FullDiskLeavesNothingPartial();
    void InterruptLeavesNothingPartial();
};

void TestBatchProgram::SameSeedSameFilesWhateverTheJobs()
{
    QTemporaryDir dir;
    const QString one = dir.filePath(u"one"_s), eight = dir.filePath(u"eight"_s);
    const Outcome first = Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--jobs"_s, u"1"_s, u"--out"_s, one,
                               u"--pdf"_s, dir.filePath(u"one.pdf"_s)},
                              dir.path());
    const Outcome second = Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--jobs"_s, u"8"_s, u"--out"_s, eight,
                                u"--pdf"_s, dir.filePath(u"eight.pdf"_s)},
                               dir.path());
    QCOMPARE(first.ExitCode, 0);
    QCOMPARE(second.ExitCode, 0);
    const auto files = Contents(one);
    QCOMPARE(files.size(), std::size_t{1000});
    // Comparing the maps covers both names and bytes, so a sheet written under another's number
    // fails as surely as a changed one.
    QVERIFY(files == Contents(eight));
    // Run again into the same folder, the files are replaced by the same ones, and nothing is added.
    QCOMPARE(Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--out"_s, eight}).ExitCode, 0);
    QVERIFY(files == Contents(eight));
    // The two PDFs are made at different moments and under different names, so nothing in their
    // bytes may depend on the time, the path or the number of jobs.
    QCOMPARE(ReadFile(dir.filePath(u"one.pdf"_s)), ReadFile(dir.filePath(u"eight.pdf"_s)));
    // The same summary, deaths included, however the work was shared.
    QCOMPARE(first.Err, QString(second.Err).replace(u"eight"_s, u"one"_s));

    // Standard output holds the same sheets, an empty line between them.
    const Outcome three = Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--jobs"_s, u"3"_s});
    QCOMPARE(three.ExitCode, 0);
    QByteArray joined;
    // A sheet already ends with its own CRLF, so one more before the next sheet makes the empty
    // line. The first sheet gets none in front, and none follows the last.
    for (const auto& [name, bytes] : files) joined += (joined.isEmpty() ? "" : "\r\n") + bytes;
    QCOMPARE(three.Out, joined);

    // A sheet depends on its seed and number only: a shorter run gives the first sheets of a longer one.
    const Outcome shorter = Run({u"--count"_s, u"12"_s, u"--seed"_s, u"42"_s, u"--out"_s, dir.filePath(u"short"_s)});
    QCOMPARE(shorter.ExitCode, 0);
    // The number in a file name is padded to the width of the count: sheet 7 is character-07.txt
    // in a run of 12 and character-0007.txt in a run of 1000. The names differ, but the bytes must
    // not.
    for (int number = 1; number <= 12; ++number)
        QCOMPARE(ReadFile(dir.filePath(u"short/character-%1.txt"_s.arg(number, 2, 10, QChar(u'0')))),
                 files.at(u"character-%1.txt"_s.arg(number, 4, 10, QChar(u'0'))));
    // And the files are the player's sheets, each as the window's Save writes it.
    QCOMPARE(files.at(u"character-0001.txt"_s), ExpectedFile(42, 1, "Character 1"));
    // The default name carries the plain number, without the file name's padding. Checking the
    // first and the last sheet against the player ties the run to it, where the comparisons above
    // only tie runs to each other.
    QCOMPARE(files.at(u"character-1000.txt"_s), ExpectedFile(42, 1000, "Character 1000"));
    const Outcome otherSeed = Run({u"--count"_s, u"12"_s, u"--seed"_s, u"43"_s});
    QVERIFY(!otherSeed.Out.isEmpty() && otherSeed.Out != shorter.Out);
}

void TestBatchProgram::HelpTellsEveryOption()
{
    const Outcome help = Run({u"--help"_s});
    QCOMPARE(help.ExitCode, 0);
    QVERIFY(help.Err.isEmpty());
    // The value words are part of the text looked for, so renaming FILE or DIR in the help fails
    // here as well. A new option is not noticed by itself; it has to be added to this list.
    for (const char* option : {"--count N", "--seed S", "--service NAME", "--reenlist WHEN", "--names FILE", "--out DIR",
                               "--pdf FILE", "--json FILE", "--jobs J", "--stats", "--csv FILE", "--chart FILE", "Exit status"})
        QVERIFY2(help.Out.contains(option), option);
}

void TestBatchProgram::ClockSeedIsToldAndRepeatsTheRun()
{
    const Outcome unseeded = Run({u"--count"_s, u"20"_s});
    QCOMPARE(unseeded.ExitCode, 0);
    // The \1 makes the seed in the advice the same as the seed told. The multiline option lets ^
    // and $ match at line breaks, since the summary may stand on standard error beside this line.
    const QRegularExpressionMatch told =
        QRegularExpression(u"^zenovaris-batch: seed (\\d+) \\(give --seed \\1 to repeat this run\\)$"_s,
                           QRegularExpression::MultilineOption)
            .match(unseeded.Err);
    QVERIFY2(told.hasMatch(), qPrintable(unseeded.Err));
    // The captured digits are passed on as text, so a seed of any size reaches the second run
    // without a conversion that could change it.
    const Outcome repeated = Run({u"--count"_s, u"20"_s, u"--seed"_s, told.captured(1)});
    QCOMPARE(repeated.ExitCode, 0);
    QCOMPARE(repeated.Out, unseeded.Out);
    QVERIFY2(!repeated.Err.contains(u"seed"_s), "a given seed is not told back");
}

void TestBatchProgram::DeadCharactersAreCountedNotWritten()
{
    // Scouts die often: a survival roll of 7 or more is needed.
    QTemporaryDir dir;
    // The service is given in lower case here, while the policy below says "Scouts"; the sheets
    // must still be the same.
    const Outcome run = Run({u"--count"_s, u"300"_s, u"--seed"_s, u"9"_s, u"--service"_s, u"scouts"_s, u"--out"_s, dir.path()});
    QCOMPARE(run.ExitCode, 0);
    long long deaths = 0;
    for (long long number = 1; number <= 300; ++number) {
        SheetStreams streams(9, number);
        CharacterRecord record;
        // PlaySheet returns how many characters died before one lived, and leaves the survivor in
        // the record, which is why Dead must be 0. The name can stay empty because only the deaths
        // and that flag are read here.
        deaths += PlaySheet(streams.Dice, streams.Choices, PlayerPolicy{"Scouts"}, "", record);
        QCOMPARE(record.Dead, 0);
    }
    // Without a good number of deaths, the checks below would pass even if the program never had a
    // dead character to leave out.
    QVERIFY(deaths > 100);
    QCOMPARE(Lines(run.Err), QStringList{u"zenovaris-batch: 300 sheets written to \"%1\"; %2 characters died in service "
                                         u"and were not written"_s.arg(dir.path())
                                             .arg(deaths)});
    const QStringList files = Entries(dir.path());
    // A death uses up no file number: the survivor played from the same streams takes the sheet's
    // place. So 300 files are there, numbered without a gap, although more than 100 characters
    // died.
    QCOMPARE(files.size(), 300);
    QCOMPARE(files.first(), u"character-001.txt"_s);
    QCOMPARE(files.last(), u"character-300.txt"_s);
    for (long long number = 1; number <= 300; ++number)
        QCOMPARE(ReadFile(dir.filePath(files[number - 1])),
                 ExpectedFile(9, number, "Character " + std::to_string(number), PlayerPolicy{"Scouts"}));
}

void TestBatchProgram::NamesComeFromTheFileInOrderAndAgain()
{
    QTemporaryDir dir;
    // A byte-order mark, CRLF and LF breaks, an empty line, blanks kept, no break at the end.
    QVERIFY(WriteFile(dir.filePath(u"names.txt"_s), "\xEF\xBB\xBF" "Anna\r\n\r\n  Zo\xC3\xAB  \n\xE6\x9D\x8E"));
    // The names file and the output folder are relative paths, found from the working directory
    // given as the last argument.
    const Outcome run = Run({u"--count"_s, u"7"_s, u"--seed"_s, u"5"_s, u"--names"_s, u"names.txt"_s, u"--out"_s, u"out"_s},
                            dir.path());
    QCOMPARE(run.ExitCode, 0);
    // Three names are left once the empty line is dropped, and they are used in turn: sheet 4
    // starts again with the first, and sheet 7 is at index 6 % 3 = 0, Anna once more.
    const QStringList expected{u"Anna"_s, u"  Zoë  "_s, u"李"_s, u"Anna"_s, u"  Zoë  "_s, u"李"_s, u"Anna"_s};
    for (int number = 1; number <= 7; ++number) {
        const QByteArray sheet = ReadFile(dir.filePath(u"out/character-%1.txt"_s.arg(number)));
        // The breaks on both sides pin the whole line, so a lost blank, a carriage return left on
        // the name or a byte-order mark before Anna would all fail.
        QVERIFY2(sheet.contains("\r\n\r\nNAME: " + expected[number - 1].toUtf8() + "\r\n\r\n"), sheet.constData());
        QCOMPARE(sheet, ExpectedFile(5, number, expected[number - 1].toStdString()));
    }
}

void TestBatchProgram::PdfHoldsEverySheetOnItsOwnPage()
{
    QTemporaryDir dir;
    const Outcome run = Run({u"--count"_s, u"40"_s, u"--seed"_s, u"11"_s, u"--service"_s, u"Navy"_s, u"--out"_s,
                             u"sheets"_s, u"--pdf"_s, u"navy.pdf"_s},
                            dir.path());
    QCOMPARE(run.ExitCode, 0);
    // The number of deaths is not worked out here, so the part after "; " is copied from the
    // message itself. What is checked is the text before it, and that there is just one line;
    // value(0) gives an empty string when there is none.
    QCOMPARE(Lines(run.Err), QStringList{u"zenovaris-batch: 40 sheets written to \"sheets\" and \"navy.pdf\"; "_s +
                                         Lines(run.Err).value(0).section(u"; "_s, 1)});
    QVERIFY(ReadFile(dir.filePath(u"navy.pdf"_s)).startsWith("%PDF-"));
    const QStringList pages = PdfPages(dir.filePath(u"navy.pdf"_s));
    QCOMPARE(pages.size(), 40);
    for (int number = 1; number <= 40; ++number) {
        // The file's sheet, its lines as pdftotext gives them (the printout's first empty line
        // is not among them).
        QString sheet = QString::fromUtf8(ReadFile(dir.filePath(u"sheets/character-%1.txt"_s.arg(number, 2, 10, QChar(u'0')))));
        // pdftotext ends lines with LF, so the file's CRLFs are turned into LFs first. The sheet's
        // closing break stays, matching the one before the page's form feed.
        sheet.replace(u"\r\n"_s, u"\n"_s);
        QCOMPARE(pages[number - 1], sheet);
    }
}

void TestBatchProgram::TextNeedsNoQtAndPdfNoDisplay()
{
    // A text run loads no Qt at all: the program names no Qt library.
    QProcess readelf;
    readelf.start(u"readelf"_s, {u"--dynamic"_s, BatchProgram()});
    QVERIFY(readelf.waitForFinished(30000));
    const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
    // This comes first because an empty answer from readelf would satisfy the next check without
    // proving anything. Only libraries the program itself names are listed, not ones it might open
    // while running.
    QVERIFY2(needed.contains(u"(NEEDED)"_s), qPrintable(needed));
    QVERIFY2(!needed.contains(u"libQt"_s), qPrintable(needed));

    // A PDF needs no display: with none, and a platform that would need one, it is still made.
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // Qt's xcb platform cannot start without an X server, and both display variables are gone, so
    // a run that took its platform from this environment would fail.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    const Outcome run = Run({u"--count"_s, u"2"_s, u"--seed"_s, u"1"_s, u"--pdf"_s, u"two.pdf"_s}, dir.path(), environment);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(Lines(run.Err).size(), 1);  // Qt says nothing of its own
    QCOMPARE(PdfPages(dir.filePath(u"two.pdf"_s)).size(), 2);
}

void TestBatchProgram::ProgressOnlyOnATerminal()
{
    QTemporaryDir dir;
    const QStringList arguments{u"--count"_s, u"20000"_s, u"--seed"_s, u"3"_s, u"--out"_s, dir.filePath(u"out"_s)};
    const Outcome quiet = Run(arguments);
    QCOMPARE(quiet.ExitCode, 0);
    QCOMPARE(Lines(quiet.Err).size(), 1);  // the summary only
    // The second run then starts without the folder, as the first one did.
    QVERIFY(QDir(dir.filePath(u"out"_s)).removeRecursively());

    // script(1) gives the program a terminal, and keeps what it shows in a file.
    const QString shown = dir.filePath(u"terminal.log"_s);
    QProcess terminal;
    // The command is one string for a shell, so its parts are joined by blanks and none of them
    // may hold one. With --return, script exits with the program's own status, and sending
    // standard output to /dev/null leaves only standard error on the terminal.
    terminal.start(u"script"_s, {u"--quiet"_s, u"--return"_s, u"--command"_s,
                                 BatchProgram() + u' ' + arguments.join(u' ') + u" >/dev/null"_s, shown});
    QVERIFY(terminal.waitForFinished(300000));
    QCOMPARE(terminal.exitCode(), 0);
    const QString log = QString::fromUtf8(ReadFile(shown));
    // The time left may still be unknown, shown as --:--. At least one such line must appear, so
    // the run has to last long enough to show progress.
    QVERIFY2(QRegularExpression(u"\r\\d+ of 20000 sheets, (\\d+:\\d\\d|--:--) left"_s).match(log).hasMatch(), qPrintable(log));
    // The carriage return goes back to the start of the line and the escape sequence erases to its
    // end, so no tail of a longer progress line stays behind the summary.
    QVERIFY2(log.contains(u"\r\x1b[Kzenovaris-batch: 20000 sheets written"_s), "the progress line is cleared before the summary");
}

void TestBatchProgram::BadInputGetsOneMessageAndNoFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Empty bytes mean that no names.txt is written at all, so a row that needs a names file
    // without names has to give it at least a line break.
    QTest::addColumn<QByteArray>("names");  // the names file's bytes; empty for none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList count{u"--count"_s, u"3"_s};
    const QStringList out{u"--out"_s, u"out"_s};
    const QStringList withNames = count + out + QStringList{u"--names"_s, u"names.txt"_s};
    auto row = [](const char* name, const QStringList& arguments, const QByteArray& names, int exitCode, const QString& message) {
        QTest::newRow(name) << arguments << names << exitCode << message;
    };
    row("unknown option", count + out + QStringList{u"--colour"_s, u"red"_s}, {}, 2, u"unknown option \"--colour\""_s);
    row("a word that is no option", count + QStringList{u"ten"_s}, {}, 2, u"unexpected argument \"ten\"; options start with --"_s);
    row("unknown service", count + out + QStringList{u"--service"_s, u"Pirates"_s}, {}, 2,
        u"unknown service \"Pirates\"; the services are Navy, Marines, Army, Scouts, Merchants and Other"_s);
    row("no count", out, {}, 2, u"--count is missing: how many characters to make"_s);
    row("count without its value", QStringList{u"--count"_s}, {}, 2, u"--count needs a value"_s);
    // These cover zero, a negative number, a word, a fraction, a plus sign, an empty value and
    // twenty nines, which is more than 64 bits can hold. The "-3" must be read as the value of
    // --count, not as an option.
    for (const char* bad : {"0", "-3", "ten", "1.5", "+4", "", "99999999999999999999"})
        QTest::addRow("count \"%s\"", bad) << QStringList{u"--count"_s, QString::fromLatin1(bad)} + out << QByteArray() << 2
                                           << u"--count takes a whole number of at least 1, not \"%1\""_s.arg(QLatin1String(bad));
    row("count given twice", count + count + out, {}, 2, u"--count is given twice"_s);
    row("no jobs", count + out + QStringList{u"--jobs"_s, u"0"_s}, {}, 2, u"--jobs takes a whole number from 1 to 1024, not \"0\""_s);
    row("negative seed", count + out + QStringList{u"--seed"_s, u"-1"_s}, {}, 2,
        u"--seed takes a whole number from 0 to 18446744073709551615, not \"-1\""_s);
    row("names file missing", count + out + QStringList{u"--names"_s, u"absent.txt"_s}, {}, 2,
        u"cannot read the names file \"absent.txt\": No such file or directory"_s);
    row("names file is a folder", count + out + QStringList{u"--names"_s, u"."_s}, {}, 2,
        u"cannot read the names file \".\": Is a directory"_s);
    row("names file empty", withNames, QByteArray("\n"), 2, u"cannot read the names file \"names.txt\": it holds no names"_s);
    row("names file of empty lines", withNames, QByteArray("\r\n\n\r\n"), 2,
        u"cannot read the names file \"names.txt\": it holds no names"_s);
    row("names file not UTF-8", withNames, QByteArray("Anna\nZo\xEB\n"), 2,
        u"cannot read the names file \"names.txt\": line 2 is not UTF-8 text"_s);
    row("names file with a control character", withNames, QByteArray("Anna\nBo\x1b[31mb\n"), 2,
        u"cannot read the names file \"names.txt\": line 2 holds a control character"_s);
    // Here names.txt is not read for names; it is just an ordinary file standing where a folder is
    // needed. The arguments are well formed, so the code is 1 and not 2.
    row("output folder inside a file", count + QStringList{u"--out"_s, u"names.txt/out"_s}, QByteArray("Anna\n"), 1,
        u"cannot write sheets into the folder \"names.txt/out\": Not a directory"_s);
    row("output folder is a file", count + QStringList{u"--out"_s, u"names.txt"_s}, QByteArray("Anna\n"), 1,
        u"cannot write sheets into the folder \"names.txt\": it is a file, not a folder"_s);
    row("PDF in a missing folder", count + QStringList{u"--pdf"_s, u"missing/all.pdf"_s}, {}, 1,
        u"cannot write the PDF \"missing/all.pdf\": the folder \"missing\" does not exist"_s);
    row("PDF is a folder", count + QStringList{u"--pdf"_s, u"."_s}, {}, 1,
        u"cannot write the PDF \".\": that is a folder, not a file"_s);
    row("JSON in a missing folder", count + QStringList{u"--json"_s, u"missing/all.jsonl"_s}, {}, 1,
        u"cannot write the JSON file \"missing/all.jsonl\": the folder \"missing\" does not exist"_s);
    row("JSON is a folder", count + QStringList{u"--json"_s, u"."_s}, {}, 1,
        u"cannot write the JSON file \".\": that is a folder, not a file"_s);
    row("JSON inside a file", count + QStringList{u"--json"_s, u"names.txt/all.jsonl"_s}, QByteArray("Anna\n"), 1,
        u"cannot write the JSON file \"names.txt/all.jsonl\": \"names.txt\" is a file, not a folder"_s);
    const QStringList stats = count + QStringList{u"--stats"_s};
    row("statistics with sheet files", stats + out, {}, 2, u"--out makes sheets, and --stats writes none"_s);
    row("statistics with JSON", stats + QStringList{u"--json"_s, u"-"_s}, {}, 2, u"--json makes sheets, and --stats writes none"_s);
    row("CSV without statistics", count + QStringList{u"--csv"_s, u"a.csv"_s}, {}, 2, u"--csv needs --stats"_s);
    row("chart without statistics", count + QStringList{u"--chart"_s, u"a.svg"_s}, {}, 2, u"--chart needs --stats"_s);
    row("chart of an unknown kind", stats + QStringList{u"--chart"_s, u"a.jpg"_s}, {}, 2,
        u"--chart writes an .svg or a .png file, not \"a.jpg\""_s);
    row("unknown re-enlistment answer", stats + QStringList{u"--reenlist"_s, u"sometimes"_s}, {}, 2,
        u"--reenlist takes always, never or random, not \"sometimes\""_s);
    row("statistics with a value", QStringList{u"--stats=yes"_s} + count, {}, 2, u"--stats takes no value"_s);
    row("chart in a missing folder", stats + QStringList{u"--chart"_s, u"missing/a.svg"_s}, {}, 1,
        u"cannot write the chart \"missing/a.svg\": the folder \"missing\" does not exist"_s);
    row("CSV is a folder", stats + QStringList{u"--csv"_s, u"."_s}, {}, 1, u"cannot write the CSV file \".\": that is a folder, not a file"_s);
}

void TestBatchProgram::BadInputGetsOneMessageAndNoFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, names);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    if (!names.isEmpty()) QVERIFY(WriteFile(dir.filePath(u"names.txt"_s), names));
    // Listed after the names file is written, so that file counts as already there and anything
    // else found later was left by the program.
    const QStringList before = Entries(dir.path());
    const Outcome run = Run(arguments, dir.path());
    QCOMPARE(run.ExitCode, exitCode);
    // A command line that cannot be used points to the help; a file that cannot be used does not.
    const bool commandLine = exitCode == 2 && !message.startsWith(u"cannot"_s);
    // An unknown option, for example, ends with the pointer to the help, while a missing names
    // file also exits with 2 but starts with "cannot" and gets none.
    const QString told = u"zenovaris-batch: "_s + message + (commandLine ? u" (see zenovaris-batch --help)"_s : QString());
    QCOMPARE(Lines(run.Err), QStringList{told});
    QVERIFY(run.Out.isEmpty());
    // This also fails if an output folder was made before the bad input was noticed, even an empty
    // one.
    QCOMPARE(Entries(dir.path()), before);
}

void TestBatchProgram::FullDiskLeavesNothingPartial_data()
{
    QTest::addColumn<QString>("output");  // --out, --pdf or --json
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("leave");  // bytes left free by a filler file; 0 for no filler
    // The count must be far more than the small disk holds. With pages of 4 KiB, a tmpfs of 256k
    // has room for at most 64 files with any content, so 5000 sheets cannot fit.
    QTest::newRow("sheet files") << u"--out"_s << u"sheets"_s << 5000 << 0;
    QTest::newRow("one PDF, full on the way") << u"--pdf"_s << u"all.pdf"_s << 5000 << 0;
    // A PDF of one sheet sits in the file's buffer until the end, where the last flush fails.
    QTest::newRow("one PDF, full at the last flush") << u"--pdf"_s << u"all.pdf"_s << 1 << 2048;
    QTest::newRow("JSON Lines, full on the way") << u"--json"_s << u"all.jsonl"_s << 5000 << 0;
}

void TestBatchProgram::FullDiskLeavesNothingPartial()
{
    QFETCH(QString, output);
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, leave);
    if (::geteuid() != 0) QSKIP("Needs root to mount a small tmpfs as a full disk; the full-disk case was not tested.");
    QTemporaryDir dir;
    // Declared after the temporary folder and so destroyed before it, which matters because the
    // folder is the mount point and is removed by its own destructor.
    const TinyDisk disk(dir.path(), "256k");
    if (!disk.Mounted()) QSKIP(qPrintable("Could not mount a tmpfs (" + disk.Error() + "); the full-disk case was not tested."));

    // An old PDF or JSON file under the name stays whole.
    const QByteArray old = "an older file";
    // With --out the name is a folder for the program to make, so no old file is put there. The
    // old file has to be written before the filler takes the space.
    if (output != u"--out"_s) QVERIFY(WriteFile(dir.filePath(name), old));
    if (leave > 0) QVERIFY(FillUp(dir.filePath(u"filler"_s), leave));
    const Outcome run = Run({u"--count"_s, QString::number(count), u"--seed"_s, u"8"_s, output, name}, dir.path());
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(Lines(run.Err).size(), 1);
    QVERIFY2(run.Err.contains(u": the disk is full"_s), qPrintable(run.Err));
    QVERIFY2(run.Err.trimmed().endsWith(u", and nothing partial is left"_s), qPrintable(run.Err));
    if (output != u"--out"_s) {
        // Only what the test put there may remain, so a temporary file left beside the old one
        // fails, hidden or not.
        QCOMPARE(Entries(dir.path()), leave > 0 ? (QStringList{name, u"filler"_s}) : QStringList{name});
        QCOMPARE(ReadFile(dir.filePath(name)), old);
        return;
    }
    // Every file there is a whole sheet, and the message counts them.
    const QStringList files = Entries(dir.filePath(name));
    // 5000 files would mean that the disk never filled, and none would leave the loop below with
    // nothing to check.
    QVERIFY(!files.isEmpty() && files.size() < 5000);
    for (const QString& file : files) {
        QVERIFY2(file.startsWith(u"character-"_s), qPrintable(file));
        // "character-" is 10 characters long and a count of 5000 pads to four digits, so
        // character-0037.txt gives 37. Each file is checked by its own number, so the files need
        // not be the first ones without a gap.
        const long long number = file.mid(10, 4).toLongLong();
        QCOMPARE(ReadFile(dir.filePath(name + u'/' + file)), ExpectedFile(8, number, "Character " + std::to_string(number)));
    }
    QVERIFY2(run.Err.contains(u"; %1 sheets were written whole"_s.arg(files.size())), qPrintable(run.Err));
}

void TestBatchProgram::InterruptLeavesNothingPartial()
{
    QTemporaryDir dir;
    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    // A million sheets keep the program busy long after the first hundred files, so the signal
    // arrives while both the folder and the PDF are unfinished.
    batch.start(BatchProgram(), {u"--count"_s, u"1000000"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"sheets"_s, u"--pdf"_s, u"all.pdf"_s});
    QVERIFY(batch.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.filePath(u"sheets"_s)).size() > 100, 20000);
    ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
    QVERIFY(batch.waitForFinished(30000));
    // 130 is 128 plus 2, the number of SIGINT, by the shell's convention.
    QCOMPARE(batch.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(batch.readAllStandardError()).count(u'\n'), 1);
    // The sheet files written are whole; no temporary file is left, and no PDF.
    QCOMPARE(Entries(dir.path()), QStringList{u"sheets"_s});
    // A sheet cut short would lack the last line and its CRLF, and since Entries lists hidden
    // files too, a temporary file would fail on its name.
    for (const QString& file : Entries(dir.filePath(u"sheets"_s)))
        QVERIFY2(file.startsWith(u"character-"_s) && ReadFile(dir.filePath(u"sheets/"_s + file)).endsWith("ZAS Form 2\r\n"),
                 qPrintable(file));
}

QTEST_GUILESS_MAIN(TestBatchProgram)
#include "TestBatchProgram.moc"
