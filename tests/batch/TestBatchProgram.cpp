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
#include <sys/stat.h>
#include <unistd.h>

#include "Options.h"

#include "BatchProgramRun.h"
#include "BatchSheet.h"
#include "TinyDisk.h"
#include "ToolRun.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the batch program as a separate process, mostly in a temporary folder made for the test,
// and judges it by its exit status, its messages and the files it leaves. A test prepares a
// folder, starts the program through Run, or through QProcess, strace, script or bash when it
// needs a signal, an injected fault, a terminal or a pipe, then compares the result with
// ExpectedFile, an earlier run or a listing taken beforehand. Slots ending in _data supply rows to
// the slot they are named after. The helpers list hidden entries too, so a forgotten temporary
// file makes a comparison fail.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QFile::write returns how many bytes it took, or -1, so a short write counts as a failure as
    // much as a file that does not open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones (a temporary file) included.
QStringList Entries(const QString& folder)
{
    // QDir::System adds what the other filters pass over, such as pipes, device nodes and broken
    // links. A folder that does not exist gives an empty list, which lets a test poll a folder the
    // program has yet to make. Sorting by name keeps lists comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Every entry of a sheet folder but the record the runs keep there.
QStringList SheetFiles(const QString& folder)
{
    QStringList entries = Entries(folder);
    // removeAll does nothing when the record is absent, so the helper also serves a folder that no
    // run has written to.
    entries.removeAll(u".zenovaris-run"_s);
    return entries;
}

// The files of a sheet folder with their bytes, the runs' record aside.
std::map<QString, QByteArray> Contents(const QString& folder)
{
    std::map<QString, QByteArray> contents;
    // The map orders the sheets by file name. The numbers in the names are padded with zeros to
    // one width per run, so name order is also number order, and a test may walk the map as sheets
    // 1, 2, 3 and so on.
    for (const QString& name : SheetFiles(folder)) contents[name] = ReadFile(folder + u'/' + name);
    return contents;
}

// The lines of standard error, without the final break.
QStringList Lines(const QString& err) { return err.split(u'\n', Qt::SkipEmptyParts); }

// Under AddressSanitizer the program makes write() calls of its own as it starts, so "the second
// write" is not the program's; and LeakSanitizer cannot work beside strace, so it is switched off
// for a traced run.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Starts the batch program under strace with a fault injected.
void StartTraced(QProcess& traced, const QString& folder, const QString& call, const QString& inject, const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The setting is appended, so options already in the environment stay in force. With the
    // variable unset the value becomes ":detect_leaks=0", which is harmless because the sanitizer
    // reads colons as separators.
    environment.insert(u"ASAN_OPTIONS"_s, environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
    traced.setProcessEnvironment(environment);
    traced.setWorkingDirectory(folder);
    // -f follows the program's threads, and -o /dev/null throws the trace away so that standard
    // error holds just what the program itself says. The call named in `trace` must be the one
    // `inject` hits. The function returns without waiting; the caller waits, and strace passes on
    // the program's exit code.
    traced.start(u"strace"_s, QStringList{u"-f"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace="_s + call, u"-e"_s,
                                          u"inject="_s + inject, BatchProgram()} +
                                  arguments);
}

// Runs a line of shell in `folder`, with $BATCH naming the batch program. Returns "" or what failed.
QString Shell(const QString& line, const QString& folder)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BATCH"_s, BatchProgram());
    shell.setProcessEnvironment(environment);
    // With -e the line stops at its first failing command and with -u an unset variable is an
    // error, so a setup that went half wrong is reported instead of leading to a misleading test
    // result.
    shell.start(u"bash"_s, {u"-euc"_s, line});
    // A shell that does not end within five minutes, one that is killed by a signal and one with a
    // non-zero status all count as failures. The returned text begins with the line itself, so it
    // is never empty when something failed.
    if (!shell.waitForFinished(300000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return line + u": "_s + QString::fromUtf8(shell.readAllStandardError());
    return {};
}

}  // namespace

// Qt Test calls the private slots in the order declared here and finds a table of rows by name:
// X_data runs before X. Renaming one of a pair without the other cuts the test off from its rows.
// Q_OBJECT in a .cpp file is what makes the .moc include at the end necessary.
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
    void RefusedBeforeAnythingIsWritten_data();
    void RefusedBeforeAnythingIsWritten();
    void ReplaceTakesTheFolderOver();
    void KillOrErrorLeavesOldOrNewSheets_data();
    void KillOrErrorLeavesOldOrNewSheets();
    void GroupSyncComesBeforeAnyName_data();
    void GroupSyncComesBeforeAnyName();
    void CountsAroundTheLimit_data();
    void CountsAroundTheLimit();
    void NamesFilePastItsLimits_data();
    void NamesFilePastItsLimits();
    void StandardOutputOnAFullDisk();
    void InterruptAtThePdfsLastSyncStopsNothing();
};

// Makes the same thousand sheets with 1, 8 and 3 jobs and with the default, and compares files,
// PDF, summary and standard output byte by byte. The order in which threads finish must show in
// none of them.
void TestBatchProgram::SameSeedSameFilesWhateverTheJobs()
{
    QTemporaryDir dir;
    const QString one = dir.filePath(u"one"_s), eight = dir.filePath(u"eight"_s);
    // A PDF says when its run began, unless the build's own date is given.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both runs get the same fixed time, since otherwise the byte comparison of the two PDFs below
    // would depend on when each run began.
    environment.insert(u"SOURCE_DATE_EPOCH"_s, u"1700000000"_s);
    const Outcome first = Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--jobs"_s, u"1"_s, u"--out"_s, one,
                               u"--pdf"_s, dir.filePath(u"one.pdf"_s)},
                              dir.path(), environment);
    const Outcome second = Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--jobs"_s, u"8"_s, u"--out"_s, eight,
                                u"--pdf"_s, dir.filePath(u"eight.pdf"_s)},
                               dir.path(), environment);
    QCOMPARE(first.ExitCode, 0);
    QCOMPARE(second.ExitCode, 0);
    const auto files = Contents(one);
    // The map has one entry per name, so a size of 1000 also shows that no two sheets shared a
    // file name and that nothing beside the sheets and the record was left.
    QCOMPARE(files.size(), std::size_t{1000});
    QVERIFY(files == Contents(eight));
    // Run again into the same folder, the files are replaced by the same ones, and nothing is added.
    QCOMPARE(Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--out"_s, eight}).ExitCode, 0);
    // The rerun needed no --replace: seed and count are those of the sheets already there, so none
    // of them counts as another run's.
    QVERIFY(files == Contents(eight));
    QCOMPARE(ReadFile(dir.filePath(u"one.pdf"_s)), ReadFile(dir.filePath(u"eight.pdf"_s)));
    // The same summary, deaths included, however the work was shared.
    QCOMPARE(first.Err, QString(second.Err).replace(u"eight"_s, u"one"_s));

    // Standard output holds the same sheets, an empty line between them.
    const Outcome three = Run({u"--count"_s, u"1000"_s, u"--seed"_s, u"42"_s, u"--jobs"_s, u"3"_s});
    QCOMPARE(three.ExitCode, 0);
    QByteArray joined;
    // A sheet's bytes already end in a line break, so one more CRLF between two sheets makes the
    // empty line. None goes before the first sheet, when `joined` is still empty, and none follows
    // the last.
    for (const auto& [name, bytes] : files) joined += (joined.isEmpty() ? "" : "\r\n") + bytes;
    QCOMPARE(three.Out, joined);

    // A sheet depends on its seed and number only: a shorter run gives the first sheets of a longer one.
    const Outcome shorter = Run({u"--count"_s, u"12"_s, u"--seed"_s, u"42"_s, u"--out"_s, dir.filePath(u"short"_s)});
    QCOMPARE(shorter.ExitCode, 0);
    // The width of the number follows the count: sheet 7 is character-07.txt in the run of 12 and
    // character-0007.txt in the run of 1000. The names differ, the bytes may not, so the number's
    // padding must never reach the sheet's text.
    for (int number = 1; number <= 12; ++number)
        QCOMPARE(ReadFile(dir.filePath(u"short/character-%1.txt"_s.arg(number, 2, 10, QChar(u'0')))),
                 files.at(u"character-%1.txt"_s.arg(number, 4, 10, QChar(u'0'))));
    // And the files are the player's sheets, each as the window's Save writes it.
    QCOMPARE(files.at(u"character-0001.txt"_s), ExpectedFile(42, 1, "Character 1"));
    // The last sheet is checked as well as the first, as a mistake in sharing out the work would
    // more likely show at the end. Without a names file, sheet N carries the name "Character N".
    QCOMPARE(files.at(u"character-1000.txt"_s), ExpectedFile(42, 1000, "Character 1000"));
    const Outcome otherSeed = Run({u"--count"_s, u"12"_s, u"--seed"_s, u"43"_s});
    QVERIFY(!otherSeed.Out.isEmpty() && otherSeed.Out != shorter.Out);
}

// Asking for help counts as success even though --count is absent: the text goes to standard
// output, the status is 0 and standard error stays empty.
void TestBatchProgram::HelpTellsEveryOption()
{
    const Outcome help = Run({u"--help"_s});
    QCOMPARE(help.ExitCode, 0);
    QVERIFY(help.Err.isEmpty());
    // The texts include the placeholder of an option's value, so rewording "--jobs J" in the help
    // breaks this test. The failure message names the text that was not found.
    for (const char* option : {"--count N", "--seed S", "--service NAME", "--reenlist WHEN", "--names FILE", "--out DIR",
                               "--pdf FILE", "--json FILE", "--jobs J", "--stats", "--csv FILE", "--chart FILE", "--replace",
                               "Exit status"})
        QVERIFY2(help.Out.contains(option), option);
}

// Without --seed the program picks one itself and must tell it. The test reads the number back out
// of the message and runs again with it, which proves that the number told is the one used.
void TestBatchProgram::ClockSeedIsToldAndRepeatsTheRun()
{
    const Outcome unseeded = Run({u"--count"_s, u"20"_s});
    QCOMPARE(unseeded.ExitCode, 0);
    // The backreference \1 demands that the number in the advice is the same as the one told
    // first. The multiline option lets ^ and $ match around one line, as the summary stands on
    // standard error too.
    const QRegularExpressionMatch told =
        QRegularExpression(u"^zenovaris-batch: seed (\\d+) \\(give --seed \\1 to repeat this run\\)$"_s,
                           QRegularExpression::MultilineOption)
            .match(unseeded.Err);
    QVERIFY2(told.hasMatch(), qPrintable(unseeded.Err));
    // The captured digits go back as text, with no conversion on the way, so a seed near the top
    // of the unsigned 64-bit range keeps its full value.
    const Outcome repeated = Run({u"--count"_s, u"20"_s, u"--seed"_s, told.captured(1)});
    QCOMPARE(repeated.ExitCode, 0);
    QCOMPARE(repeated.Out, unseeded.Out);
    QVERIFY2(!repeated.Err.contains(u"seed"_s), "a given seed is not told back");
}

// Plays the same 300 sheets in this process to learn how many characters died on the way, then
// expects the program to report that number and to write 300 survivors with no gap in the
// numbering.
void TestBatchProgram::DeadCharactersAreCountedNotWritten()
{
    // Scouts die often: a survival roll of 7 or more is needed.
    QTemporaryDir dir;
    // The service is given in lower case here and as "Scouts" to the player below. The files can
    // match only if the program takes the name without regard to case.
    const Outcome run = Run({u"--count"_s, u"300"_s, u"--seed"_s, u"9"_s, u"--service"_s, u"scouts"_s, u"--out"_s, dir.path()});
    QCOMPARE(run.ExitCode, 0);
    long long deaths = 0;
    for (long long number = 1; number <= 300; ++number) {
        // A sheet draws from streams made from the seed and its own number, so each can be
        // replayed alone, in any order, without playing the sheets before it.
        SheetStreams streams(9, number);
        CharacterRecord record;
        // PlaySheet's result is added to the deaths, while `record` ends as the character who
        // lived, as the next check confirms. One sheet may add several deaths. The name is left
        // empty because nothing here reads it.
        deaths += PlaySheet(streams.Dice, streams.Choices, PlayerPolicy{"Scouts"}, "", record);
        QCOMPARE(record.Dead, 0);
    }
    // Guards the test itself: with few or no deaths, the comparison of the summary would say
    // little about the counting.
    QVERIFY(deaths > 100);
    // The whole of standard error must be this one line, so an extra warning or a stray progress
    // line fails the test too.
    QCOMPARE(Lines(run.Err), QStringList{u"zenovaris-batch: 300 sheets written to \"%1\"; %2 characters died in service "
                                         u"and were not written"_s.arg(dir.path())
                                             .arg(deaths)});
    const QStringList files = SheetFiles(dir.path());
    QCOMPARE(files.size(), 300);
    QCOMPARE(files.first(), u"character-001.txt"_s);
    QCOMPARE(files.last(), u"character-300.txt"_s);
    // files[number - 1] is the sheet with that number because the list is sorted and 300 sheets
    // give three-digit names: index 0 is character-001.txt and index 299 is character-300.txt.
    for (long long number = 1; number <= 300; ++number)
        QCOMPARE(ReadFile(dir.filePath(files[number - 1])),
                 ExpectedFile(9, number, "Character " + std::to_string(number), PlayerPolicy{"Scouts"}));
}

void TestBatchProgram::NamesComeFromTheFileInOrderAndAgain()
{
    QTemporaryDir dir;
    // A byte-order mark, CRLF and LF breaks, an empty line, blanks kept, no break at the end.
    QVERIFY(WriteFile(dir.filePath(u"names.txt"_s), "\xEF\xBB\xBF" "Anna\r\n\r\n  Zo\xC3\xAB  \n\xE6\x9D\x8E"));
    // Names file and output folder are relative paths, so the run also shows that both are looked
    // up from the program's working folder.
    const Outcome run = Run({u"--count"_s, u"7"_s, u"--seed"_s, u"5"_s, u"--names"_s, u"names.txt"_s, u"--out"_s, u"out"_s},
                            dir.path());
    QCOMPARE(run.ExitCode, 0);
    // The empty line yields no name, which leaves three, and sheet n takes name (n - 1) mod 3:
    // sheet 4 starts over with Anna, and so does sheet 7, since 6 mod 3 is 0. The blanks around
    // Zoë belong to the name.
    const QStringList expected{u"Anna"_s, u"  Zoë  "_s, u"李"_s, u"Anna"_s, u"  Zoë  "_s, u"李"_s, u"Anna"_s};
    for (int number = 1; number <= 7; ++number) {
        const QByteArray sheet = ReadFile(dir.filePath(u"out/character-%1.txt"_s.arg(number)));
        // The break right after the name shows that trailing blanks survived and that the CR of a
        // CRLF did not become part of the name. The opening CRLF pair shows the same for leading
        // blanks and for the byte-order mark.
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
    // The part after the first "; " is copied from the program's own line, so this checks the
    // sheet count and both outputs but not the number of deaths. A line with no such part fails,
    // since the expected text would still end in "; ".
    QCOMPARE(Lines(run.Err), QStringList{u"zenovaris-batch: 40 sheets written to \"sheets\" and \"navy.pdf\"; "_s +
                                         Lines(run.Err).value(0).section(u"; "_s, 1)});
    QVERIFY(ReadFile(dir.filePath(u"navy.pdf"_s)).startsWith("%PDF-"));
    const QStringList pages = PdfPages(dir.filePath(u"navy.pdf"_s));
    QCOMPARE(pages.size(), 40);
    // Page n must be sheet n, so this catches pages out of order as well as a sheet that runs onto
    // a second page, which would shift those after it.
    for (int number = 1; number <= 40; ++number) {
        // The file's sheet, its lines as pdftotext gives them (the printout's first empty line
        // is not among them).
        QString sheet = QString::fromUtf8(ReadFile(dir.filePath(u"sheets/character-%1.txt"_s.arg(number, 2, 10, QChar(u'0')))));
        // Sheet files use CRLF and pdftotext gives LF. Only the breaks are changed, so the column
        // layout of the page has to agree with the file's blanks.
        sheet.replace(u"\r\n"_s, u"\n"_s);
        QCOMPARE(pages[number - 1], sheet);
    }
}

void TestBatchProgram::TextNeedsNoQtAndPdfNoDisplay()
{
    // A text run loads no Qt at all: the program names no Qt library.
    QProcess readelf;
    // readelf lists the libraries the loader must find before the program starts. A Qt library
    // linked directly would appear there as a NEEDED entry, even for runs that make no PDF.
    readelf.start(u"readelf"_s, {u"--dynamic"_s, BatchProgram()});
    QVERIFY(readelf.waitForFinished(30000));
    const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
    // Makes sure readelf really printed a dynamic section; otherwise empty output would pass the
    // check for libQt without having shown anything.
    QVERIFY2(needed.contains(u"(NEEDED)"_s), qPrintable(needed));
    QVERIFY2(!needed.contains(u"libQt"_s), qPrintable(needed));

    // A PDF needs no display: with none, and a platform that would need one, it is still made.
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // The xcb platform cannot start without an X display, and both display variables are removed.
    // A program that obeyed this setting would fail here, so the PDF can only be made if the
    // program does not depend on it.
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
    // Run collects standard error, so the program sees no terminal there and must keep to the
    // summary, however long the run takes.
    const Outcome quiet = Run(arguments);
    QCOMPARE(quiet.ExitCode, 0);
    QCOMPARE(Lines(quiet.Err).size(), 1);  // the summary only
    // The folder is emptied so that the run on the terminal starts from the same state and writes
    // its sheets anew.
    QVERIFY(QDir(dir.filePath(u"out"_s)).removeRecursively());

    // script(1) gives the program a terminal, and keeps what it shows in a file.
    const QString shown = dir.filePath(u"terminal.log"_s);
    QProcess terminal;
    // --return hands on the program's exit code, which script would otherwise replace with its
    // own. Standard output goes to /dev/null inside the command, so what reaches the terminal and
    // its log comes from standard error.
    terminal.start(u"script"_s, {u"--quiet"_s, u"--return"_s, u"--command"_s,
                                 BatchProgram() + u' ' + arguments.join(u' ') + u" >/dev/null"_s, shown});
    QVERIFY(terminal.waitForFinished(300000));
    QCOMPARE(terminal.exitCode(), 0);
    const QString log = QString::fromUtf8(ReadFile(shown));
    // The progress line starts with a carriage return so that it overwrites itself. The time left
    // is either minutes and seconds or --:-- when there is no estimate, and the run must last long
    // enough for at least one such line.
    QVERIFY2(QRegularExpression(u"\r\\d+ of 20000 sheets, (\\d+:\\d\\d|--:--) left"_s).match(log).hasMatch(), qPrintable(log));
    // The carriage return goes to the start of the line and ESC [K erases to its end. Without the
    // erasing, a summary shorter than the last progress text would leave the tail of that text
    // standing.
    QVERIFY2(log.contains(u"\r\x1b[Kzenovaris-batch: 20000 sheets written"_s), "the progress line is cleared before the summary");
}

// Unusable command lines and names files expect status 2. An output path expects 1 when its folder
// is missing or when a file stands where a folder should be or the reverse, but 2 when it is a
// pipe or a device.
void TestBatchProgram::BadInputGetsOneMessageAndNoFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("names");  // the names file's bytes; empty for none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList count{u"--count"_s, u"3"_s};
    const QStringList out{u"--out"_s, u"out"_s};
    const QStringList withNames = count + out + QStringList{u"--names"_s, u"names.txt"_s};
    // The message is given without the program's name and without the pointer to the help; the
    // test adds both, so a row holds just the sentence that is its own.
    auto row = [](const char* name, const QStringList& arguments, const QByteArray& names, int exitCode, const QString& message) {
        QTest::newRow(name) << arguments << names << exitCode << message;
    };
    row("unknown option", count + out + QStringList{u"--colour"_s, u"red"_s}, {}, 2, u"unknown option \"--colour\""_s);
    row("a word that is no option", count + QStringList{u"ten"_s}, {}, 2, u"unexpected argument \"ten\"; options start with --"_s);
    row("unknown service", count + out + QStringList{u"--service"_s, u"Pirates"_s}, {}, 2,
        u"unknown service \"Pirates\"; the services are Navy, Marines, Army, Scouts, Merchants and Other"_s);
    row("no count", out, {}, 2, u"--count is missing: how many characters to make"_s);
    row("count without its value", QStringList{u"--count"_s}, {}, 2, u"--count needs a value"_s);
    // The first value is one past the limit, the third is the largest signed 64-bit number, and
    // the last two fit no 64-bit integer. Each must be refused with the limit's message and the
    // digits as typed, so none may wrap around into a valid count on the way.
    for (const char* tooMany : {"1000000000000001", "9223372036854775745", "9223372036854775807", "99999999999999999999",
                                "1000000000000000000000"})
        QTest::addRow("count %s, past the limit", tooMany)
            << QStringList{u"--count"_s, QString::fromLatin1(tooMany)} + out << QByteArray() << 2
            << u"--count takes a whole number from 1 to 1000000000000000, not \"%1\""_s.arg(QLatin1String(tooMany));
    // Values that are no whole number of at least 1 get a different sentence from those past the
    // limit. The last one lies below the signed 64-bit range and still belongs here, so an
    // overflow has to keep its sign. A plus sign is refused too.
    for (const char* bad : {"0", "-3", "ten", "1.5", "+4", "", "-99999999999999999999"})
        QTest::addRow("count \"%s\"", bad) << QStringList{u"--count"_s, QString::fromLatin1(bad)} + out << QByteArray() << 2
                                           << u"--count takes a whole number of at least 1, not \"%1\""_s.arg(QLatin1String(bad));
    row("count given twice", count + count + out, {}, 2, u"--count is given twice"_s);
    row("replace given twice", count + out + QStringList{u"--replace"_s, u"--replace"_s}, {}, 2, u"--replace is given twice"_s);
    row("statistics given twice", count + QStringList{u"--stats"_s, u"--stats"_s}, {}, 2, u"--stats is given twice"_s);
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
    // The byte EB cannot stand before a line feed in UTF-8. The good first line shows that the
    // message counts lines rather than always naming the first.
    row("names file not UTF-8", withNames, QByteArray("Anna\nZo\xEB\n"), 2,
        u"cannot read the names file \"names.txt\": line 2 is not UTF-8 text"_s);
    row("names file with CR-only breaks", withNames, QByteArray("Anna\rBo\rCy\r"), 2,
        u"cannot read the names file \"names.txt\": line 1 holds a carriage return (CR) that ends no line; names are one "
        u"per line, with LF or CRLF breaks"_s);
    // /dev/zero has no end, so the program has to refuse at the first bad byte. Reading the whole
    // file before checking it would never return.
    row("names file that never ends", count + out + QStringList{u"--names"_s, u"/dev/zero"_s}, {}, 2,
        u"cannot read the names file \"/dev/zero\": line 1 holds a control character"_s);
    row("names file with a control character", withNames, QByteArray("Anna\nBo\x1b[31mb\n"), 2,
        u"cannot read the names file \"names.txt\": line 2 holds a control character"_s);
    row("output folder inside a file", count + QStringList{u"--out"_s, u"names.txt/out"_s}, QByteArray("Anna\n"), 1,
        u"cannot write sheets into the folder \"names.txt/out\": \"names.txt\" is a file, not a folder"_s);
    row("output folder is a file", count + QStringList{u"--out"_s, u"names.txt"_s}, QByteArray("Anna\n"), 1,
        u"cannot write sheets into the folder \"names.txt\": it is a file, not a folder"_s);
    row("output folder is a device", count + QStringList{u"--out"_s, u"/dev/null"_s}, {}, 2,
        u"cannot write sheets into the folder \"/dev/null\": it is a device, not a folder"_s);
    row("PDF in a missing folder", count + QStringList{u"--pdf"_s, u"missing/all.pdf"_s}, {}, 1,
        u"cannot write the PDF \"missing/all.pdf\": the folder \"missing\" does not exist"_s);
    row("PDF is a folder", count + QStringList{u"--pdf"_s, u"."_s}, {}, 1,
        u"cannot write the PDF \".\": that is a folder, not a file"_s);
    // The sheet folder is fine and the PDF is not. Since the test compares the folder's entries
    // before and after, the program may not leave `fresh` behind when it refuses.
    row("PDF in a missing folder, with folders to make for the sheets",
        count + QStringList{u"--out"_s, u"fresh/a/b"_s, u"--pdf"_s, u"/nonexistent/x.pdf"_s}, {}, 1,
        u"cannot write the PDF \"/nonexistent/x.pdf\": the folder \"/nonexistent\" does not exist"_s);
    // Run gives the program a pipe as its standard output, so this path leads to something that
    // cannot be replaced by a finished file under the same name.
    row("PDF to standard output, a pipe", count + QStringList{u"--pdf"_s, u"/dev/stdout"_s}, {}, 2,
        u"cannot write the PDF \"/dev/stdout\": it is a pipe, not a regular file"_s);
    row("replace without a folder", count + QStringList{u"--replace"_s}, {}, 2, u"--replace needs --out"_s);
    row("JSON in a missing folder", count + QStringList{u"--json"_s, u"missing/all.jsonl"_s}, {}, 1,
        u"cannot write the JSON file \"missing/all.jsonl\": the folder \"missing\" does not exist"_s);
    row("JSON is a folder", count + QStringList{u"--json"_s, u"."_s}, {}, 1,
        u"cannot write the JSON file \".\": that is a folder, not a file"_s);
    row("JSON to standard output named as a pipe", count + QStringList{u"--json"_s, u"/dev/stdout"_s}, {}, 2,
        u"cannot write the JSON file \"/dev/stdout\": it is a pipe, not a regular file"_s);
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
    for (const char* terms : {"0", "10", "-1", "four"})
        QTest::addRow("min-terms \"%s\"", terms) << count + out + QStringList{u"--min-terms"_s, QString::fromLatin1(terms)}
                                                  << QByteArray() << 2
                                                  << u"--min-terms takes a whole number from 1 to 9, not \"%1\""_s.arg(QLatin1String(terms));
    row("statistics with cards", stats + QStringList{u"--cards"_s, u"c.pdf"_s}, {}, 2, u"--cards makes sheets, and --stats writes none"_s);
    row("statistics with min-terms", stats + QStringList{u"--min-terms"_s, u"2"_s}, {}, 2,
        u"--min-terms keeps only some of the sheets, and --stats writes none"_s);
    row("cards in a missing folder", count + QStringList{u"--cards"_s, u"missing/c.pdf"_s}, {}, 1,
        u"cannot write the cards \"missing/c.pdf\": the folder \"missing\" does not exist"_s);
    row("cards to standard output named as a pipe", count + QStringList{u"--cards"_s, u"/dev/stdout"_s}, {}, 2,
        u"cannot write the cards \"/dev/stdout\": it is a pipe, not a regular file"_s);
    const QStringList replay{u"--replay"_s, u"BKg8CAEYQz"_s};
    // The value 3 is good for each of these options by itself, so what is refused is the pairing
    // with --replay and not the value.
    for (const char* option : {"--count", "--seed", "--min-terms", "--jobs"})
        QTest::addRow("replay with %s", option) << replay + QStringList{QString::fromLatin1(option), u"3"_s} << QByteArray() << 2
                                                << u"%1 does not go with --replay: the code names its one character"_s.arg(QLatin1String(option));
    row("replay into a folder", replay + out, {}, 2, u"--out does not go with --replay: the code names its one character"_s);
    row("replay with a service", replay + QStringList{u"--service"_s, u"Navy"_s}, {}, 2,
        u"--service does not go with --replay: the code names its one character"_s);
    row("replay with statistics", replay + QStringList{u"--stats"_s}, {}, 2,
        u"--stats does not go with --replay: the code names its one character"_s);
    row("an empty replay code", QStringList{u"--replay"_s, QString()}, {}, 2, u"--replay needs a replay code, not an empty one"_s);
}

void TestBatchProgram::BadInputGetsOneMessageAndNoFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, names);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    // No names.txt is made for a row with no bytes, which is why the row for an empty names file
    // holds a single line break instead.
    if (!names.isEmpty()) QVERIFY(WriteFile(dir.filePath(u"names.txt"_s), names));
    const QStringList before = Entries(dir.path());
    const Outcome run = Run(arguments, dir.path());
    QCOMPARE(run.ExitCode, exitCode);
    // A command line that cannot be used points to the help; a file that cannot be used does not.
    const bool commandLine = exitCode == 2 && !message.startsWith(u"cannot"_s);
    // Status 2 alone does not decide about the pointer to the help: "unknown option" gets it,
    // while "cannot read the names file" has the same status and does not, as the help would not
    // mend a file.
    const QString told = u"zenovaris-batch: "_s + message + (commandLine ? u" (see zenovaris-batch --help)"_s : QString());
    QCOMPARE(Lines(run.Err), QStringList{told});
    QVERIFY(run.Out.isEmpty());
    // The listing was taken after names.txt was written, so equality means that the refused run
    // added no file or folder and removed none.
    QCOMPARE(Entries(dir.path()), before);
}

void TestBatchProgram::FullDiskLeavesNothingPartial_data()
{
    QTest::addColumn<QString>("output");  // --out, --pdf or --json
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("leave");  // bytes left free by a filler file; 0 for no filler
    QTest::newRow("sheet files") << u"--out"_s << u"sheets"_s << 5000 << 0;
    QTest::newRow("one PDF, full on the way") << u"--pdf"_s << u"all.pdf"_s << 5000 << 0;
    // A PDF of one sheet sits in the file's buffer until the end, where the last flush fails.
    QTest::newRow("one PDF, full at the last flush") << u"--pdf"_s << u"all.pdf"_s << 1 << 2048;
    // An old file stands under the JSON name as under the PDF's, so a program that wrote straight
    // into its target would be caught by the comparison of the old bytes.
    QTest::newRow("JSON Lines, full on the way") << u"--json"_s << u"all.jsonl"_s << 5000 << 0;
}

void TestBatchProgram::FullDiskLeavesNothingPartial()
{
    QFETCH(QString, output);
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, leave);
    // Mounting needs root, and a full disk cannot be had otherwise here, so the test is skipped
    // for other users with a message saying what was not tested.
    if (::geteuid() != 0) QSKIP("Needs root to mount a small tmpfs as a full disk; the full-disk case was not tested.");
    QTemporaryDir dir;
    // The small disk covers the temporary folder, so everything the test writes from here on lies
    // on it. It is declared after the folder and is therefore destroyed first, and it has to stay
    // until the last file has been read.
    const TinyDisk disk(dir.path(), "256k");
    if (!disk.Mounted()) QSKIP(qPrintable("Could not mount a tmpfs (" + disk.Error() + "); the full-disk case was not tested."));

    // An old PDF or JSON file under the name stays whole.
    const QByteArray old = "an older file";
    if (output != u"--out"_s) QVERIFY(WriteFile(dir.filePath(name), old));
    // The filler comes after the old file, which needs its own space first. It leaves 2048 bytes
    // in the row that asks for it, so that a single sheet's PDF starts well and fails at its end.
    if (leave > 0) QVERIFY(FillUp(dir.filePath(u"filler"_s), leave));
    const Outcome run = Run({u"--count"_s, QString::number(count), u"--seed"_s, u"8"_s, output, name}, dir.path());
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(Lines(run.Err).size(), 1);
    QVERIFY2(run.Err.contains(u": the disk is full"_s), qPrintable(run.Err));
    QVERIFY2(run.Err.trimmed().endsWith(u", and nothing partial is left"_s), qPrintable(run.Err));
    if (output != u"--out"_s) {
        // The old file and the filler, where there is one, must be the only entries: any temporary
        // file would show in this list. "all.pdf" sorts before "filler", as the listing is ordered
        // by name.
        QCOMPARE(Entries(dir.path()), leave > 0 ? (QStringList{name, u"filler"_s}) : QStringList{name});
        QCOMPARE(ReadFile(dir.filePath(name)), old);
        return;
    }
    // Every file there is a whole sheet, and the message counts them.
    const QStringList files = SheetFiles(dir.filePath(name));
    // With 4 KiB pages, 256k of tmpfs is 64 pages, and each file takes at least one, so a few
    // dozen sheets fit out of 5000. Both bounds matter: none written would leave nothing to check,
    // and all written would mean that the disk never filled.
    QVERIFY(!files.isEmpty() && files.size() < 5000);
    for (const QString& file : files) {
        QVERIFY2(file.startsWith(u"character-"_s), qPrintable(file));
        // "character-" is ten letters long and a count of 5000 gives four digits, so
        // character-0042.txt yields 0042, which is sheet 42.
        const long long number = file.mid(10, 4).toLongLong();
        QCOMPARE(ReadFile(dir.filePath(name + u'/' + file)), ExpectedFile(8, number, "Character " + std::to_string(number)));
    }
    // The number in the message must equal the number of files found, so a sheet may be counted
    // only once it stands complete under its name.
    QVERIFY2(run.Err.contains(u"; %1 sheets were written whole"_s.arg(files.size())), qPrintable(run.Err));
}

void TestBatchProgram::InterruptLeavesNothingPartial()
{
    QTemporaryDir dir;
    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    batch.start(BatchProgram(), {u"--count"_s, u"1000000"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"sheets"_s, u"--pdf"_s, u"all.pdf"_s});
    QVERIFY(batch.waitForStarted());
    // The interrupt must meet a run in full swing. A hundred entries show that sheets are being
    // written, and a million are far more than can be done by then. Until the folder exists the
    // listing is empty and the wait goes on.
    QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.filePath(u"sheets"_s)).size() > 100, 20000);
    ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
    QVERIFY(batch.waitForFinished(30000));
    // 130 is 128 plus 2, the number of SIGINT, the status shells use for an interrupted command. A
    // process that died of the signal would be a crash exit, so the program has to catch it, clean
    // up and end by itself.
    QCOMPARE(batch.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(batch.readAllStandardError()).count(u'\n'), 1);
    // The sheet files written are whole; no temporary file is left, and no PDF.
    QCOMPARE(Entries(dir.path()), QStringList{u"sheets"_s});
    // Each sheet ends with this last line, so a file cut short would lack it. With seven-digit
    // names and an unknown number of files, this is a cheaper check than playing each sheet again.
    for (const QString& file : SheetFiles(dir.filePath(u"sheets"_s)))
        QVERIFY2(file.startsWith(u"character-"_s) && ReadFile(dir.filePath(u"sheets/"_s + file)).endsWith("ZAS Form 2\r\n"),
                 qPrintable(file));
}

// Each row builds its scene with a line of shell and names the exact refusal expected. The rows
// cover one file serving two purposes, outputs that are no regular file, folder paths that lead
// nowhere, and folders holding another run's sheets.
void TestBatchProgram::RefusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<QString>("setup");  // shell, in the run's folder
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("needsRoot");
    const QStringList three{u"--count"_s, u"3"_s, u"--seed"_s, u"1"_s};
    const QString names = u"printf 'Anna\\nBo\\n' > names.txt"_s;
    const QString own = u"; each needs a file of its own"_s;
    // Only the device row needs root, so that flag defaults to false. The message leaves out just
    // the program's name; none of these refusals points to the help.
    auto row = [](const char* name, const QString& setup, const QStringList& arguments, int exitCode, const QString& message,
                  bool needsRoot = false) { QTest::newRow(name) << setup << arguments << exitCode << message << needsRoot; };

    row("names file as the PDF", names, three + QStringList{u"--names"_s, u"names.txt"_s, u"--pdf"_s, u"names.txt"_s}, 2,
        u"--names \"names.txt\" and --pdf \"names.txt\" are the same file"_s + own);
    row("names file as the PDF through a link", names + u"; ln -s names.txt link.pdf"_s,
        three + QStringList{u"--names"_s, u"names.txt"_s, u"--pdf"_s, u"link.pdf"_s}, 2,
        u"--names \"names.txt\" and --pdf \"link.pdf\" are the same file"_s + own);
    // A hard link is a second name with a path of its own, so comparing resolved paths would not
    // find it. The two names have to be recognised as one file by the file itself.
    row("names file as the PDF through a hard link", names + u"; ln names.txt hard.pdf"_s,
        three + QStringList{u"--names"_s, u"names.txt"_s, u"--pdf"_s, u"hard.pdf"_s}, 2,
        u"--names \"names.txt\" and --pdf \"hard.pdf\" are the same file"_s + own);
    // A count of 3 gives one-digit names, character-1.txt to character-3.txt, so the PDF would
    // take the place of the first sheet.
    row("the PDF inside --out under a sheet's name", u"mkdir d"_s,
        three + QStringList{u"--out"_s, u"d"_s, u"--pdf"_s, u"d/character-1.txt"_s}, 2,
        u"--pdf \"d/character-1.txt\" is the sheet file \"character-1.txt\" that --out writes into \"d\""_s + own);
    row("the names file inside --out under a sheet's name", u"mkdir d; printf 'Anna\\n' > d/character-1.txt"_s,
        three + QStringList{u"--out"_s, u"d"_s, u"--names"_s, u"d/character-1.txt"_s}, 2,
        u"--names \"d/character-1.txt\" is the sheet file \"character-1.txt\" that --out writes into \"d\""_s + own);
    row("an old sheet that is a hard link of the names file", names + u"; mkdir d; ln names.txt d/character-2.txt"_s,
        three + QStringList{u"--out"_s, u"d"_s, u"--names"_s, u"names.txt"_s}, 2,
        u"the sheet file \"d/character-2.txt\" leads to a file the run reads or writes besides"_s + own);
    row("an old sheet that is a link to the PDF", u"printf old > all.pdf; mkdir d; ln -s ../all.pdf d/character-1.txt"_s,
        three + QStringList{u"--out"_s, u"d"_s, u"--pdf"_s, u"all.pdf"_s}, 2,
        u"the sheet file \"d/character-1.txt\" leads to a file the run reads or writes besides"_s + own);
    // The setup makes the ten sheets with the same seed and count as the run under test. Otherwise
    // the run would be refused for holding another run's sheets, and the clash of files would not
    // be reached. Ten sheets have two-digit names, hence character-05.txt.
    const QString ten = u"$BATCH --count 10 --seed 1 --out out 2>/dev/null; "_s;
    const QStringList tenAgain{u"--count"_s, u"10"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"out"_s};
    row("the JSON file a hard link of a sheet", ten + u"ln out/character-05.txt data.json"_s,
        tenAgain + QStringList{u"--json"_s, u"data.json"_s}, 2,
        u"the sheet file \"out/character-05.txt\" leads to a file the run reads or writes besides"_s + own);
    row("the PDF a link to a sheet", ten + u"ln -s out/character-05.txt all.pdf"_s, tenAgain + QStringList{u"--pdf"_s, u"all.pdf"_s},
        2, u"--pdf \"all.pdf\" is the sheet file \"character-05.txt\" that --out writes into \"out\""_s + own);
    row("the JSON file the folder's record", ten, tenAgain + QStringList{u"--json"_s, u"out/.zenovaris-run"_s}, 2,
        u"the folder's record of its runs, \"out/.zenovaris-run\", is a file the run reads or writes besides"_s + own);
    row("the CSV file as the chart", {}, QStringList{u"--count"_s, u"100"_s, u"--stats"_s, u"--csv"_s, u"s.svg"_s, u"--chart"_s, u"s.svg"_s},
        2, u"--csv \"s.svg\" and --chart \"s.svg\" are the same file"_s + own);
    row("the JSON file as the PDF", {}, three + QStringList{u"--pdf"_s, u"all.pdf"_s, u"--json"_s, u"all.pdf"_s}, 2,
        u"--pdf \"all.pdf\" and --json \"all.pdf\" are the same file"_s + own);
    row("the JSON file as the names file through a link", names + u"; ln -s names.txt link.jsonl"_s,
        three + QStringList{u"--names"_s, u"names.txt"_s, u"--json"_s, u"link.jsonl"_s}, 2,
        u"--names \"names.txt\" and --json \"link.jsonl\" are the same file"_s + own);
    row("the cards as the PDF", {}, three + QStringList{u"--pdf"_s, u"all.pdf"_s, u"--cards"_s, u"all.pdf"_s}, 2,
        u"--pdf \"all.pdf\" and --cards \"all.pdf\" are the same file"_s + own);
    row("the cards as the JSON file of a replay", {}, QStringList{u"--replay"_s, u"BKg8CAEYQz"_s, u"--cards"_s, u"c.pdf"_s,
                                                                 u"--json"_s, u"c.pdf"_s}, 2,
        u"--cards \"c.pdf\" and --json \"c.pdf\" are the same file"_s + own);
    // Opening a named pipe for writing blocks until something reads from it, so the program must
    // look at the kind of file before opening it; a program that did not would hang here.
    row("the cards onto a named pipe", u"mkfifo fifo"_s, three + QStringList{u"--cards"_s, u"fifo"_s}, 2,
        u"cannot write the cards \"fifo\": it is a named pipe (FIFO), not a regular file"_s);
    // Seed, count and file names agree with the earlier run. The one difference is --min-terms 3,
    // and that is enough to make all five sheets another run's.
    row("sheets of a run of longer careers", u"$BATCH --count 5 --seed 1 --min-terms 3 --out long 2>/dev/null"_s,
        QStringList{u"--count"_s, u"5"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"long"_s}, 2,
        u"the folder \"long\" already holds 5 sheets of another run (\"character-1.txt\" ... \"character-5.txt\"); "
        u"give --replace to replace them, or another folder"_s);
    row("the JSON file onto a named pipe", u"mkfifo fifo"_s, three + QStringList{u"--json"_s, u"fifo"_s}, 2,
        u"cannot write the JSON file \"fifo\": it is a named pipe (FIFO), not a regular file"_s);
    row("the PDF onto a named pipe", u"mkfifo fifo"_s, three + QStringList{u"--pdf"_s, u"fifo"_s}, 2,
        u"cannot write the PDF \"fifo\": it is a named pipe (FIFO), not a regular file"_s);
    row("the chart onto a named pipe", u"mkfifo fifo.svg"_s,
        QStringList{u"--count"_s, u"100"_s, u"--stats"_s, u"--chart"_s, u"fifo.svg"_s}, 2,
        u"cannot write the chart \"fifo.svg\": it is a named pipe (FIFO), not a regular file"_s);
    row("the PDF onto a device node", u"mknod null c 1 3"_s, three + QStringList{u"--pdf"_s, u"null"_s}, 2,
        u"cannot write the PDF \"null\": it is a device, not a regular file"_s, true);
    row("--out a dangling link", u"ln -s nowhere d"_s, three + QStringList{u"--out"_s, u"d"_s}, 1,
        u"cannot write sheets into the folder \"d\": it is a link to \"nowhere\", which does not exist"_s);
    row("--out a named pipe", u"mkfifo pipe"_s, three + QStringList{u"--out"_s, u"pipe"_s}, 2,
        u"cannot write sheets into the folder \"pipe\": it is a named pipe (FIFO), not a folder"_s);
    // The sheet folder's walk words what it meets in its own sentences, not the file walk's, and
    // leaves no folder it made on the way.
    row("--out under a dangling link, past a folder it made", u"ln -s nowhere/x d"_s,
        three + QStringList{u"--out"_s, u"new/../d/y"_s}, 1,
        u"cannot write sheets into the folder \"new/../d/y\": \"new/../d\" is a link to \"nowhere/x\", which does not exist"_s);
    row("--out through a loop of links", u"ln -s x y; ln -s y x"_s, three + QStringList{u"--out"_s, u"x/z"_s}, 1,
        u"cannot write sheets into the folder \"x/z\": the folder's path leads through too many links"_s);
    row("--out under a device", {}, three + QStringList{u"--out"_s, u"/dev/null/x"_s}, 2,
        u"cannot write sheets into the folder \"/dev/null/x\": \"/dev/null\" is a device, not a folder"_s);
    // Common Linux file systems allow 255 bytes in one name, so 300 letters cannot be created. The
    // message names the part of the path that is too long, not the path as a whole.
    row("--out a name too long for the file system", {}, three + QStringList{u"--out"_s, QString(300, u'n') + u"/x"_s}, 1,
        u"cannot write sheets into the folder \"%1/x\": the name \"%1\" is too long for the file system"_s.arg(QString(300, u'n')));
    row("a folder under a sheet's name", u"mkdir -p d/character-3.txt"_s, three + QStringList{u"--out"_s, u"d"_s}, 2,
        u"\"d/character-3.txt\" is a folder, not a sheet, and this run writes a sheet under that name: move it, or give another folder"_s);
    const QString earlier150 = u"$BATCH --count 150 --seed 1 --out mix 2>/dev/null"_s;
    // Both counts give three-digit names, so sheets 1 to 100 would be overwritten and 101 to 150
    // would stay, mixing two seeds in a folder. With another seed, all 150 count as another run's.
    row("sheets of a run with another seed", earlier150, QStringList{u"--count"_s, u"100"_s, u"--seed"_s, u"2"_s, u"--out"_s, u"mix"_s},
        2, u"the folder \"mix\" already holds 150 sheets of another run (\"character-001.txt\" ... \"character-150.txt\"); "
           u"give --replace to replace them, or another folder"_s);
    // With the same seed, sheets 1 to 100 are just what this run would write, so they are not
    // counted. The 50 from 101 to 150 remain as sheets of another run.
    row("sheets of a longer run with the same seed", earlier150,
        QStringList{u"--count"_s, u"100"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"mix"_s}, 2,
        u"the folder \"mix\" already holds 50 sheets of another run (\"character-101.txt\" ... \"character-150.txt\"); "
        u"give --replace to replace them, or another folder"_s);
    // A count of 12 gives two-digit names, so the new character-01.txt would stand beside the old
    // character-001.txt. No old name fits the run, and all 150 are counted despite the equal seed.
    row("sheets numbered for another count", earlier150, QStringList{u"--count"_s, u"12"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"mix"_s},
        2, u"the folder \"mix\" already holds 150 sheets of another run (\"character-001.txt\" ... \"character-150.txt\"); "
           u"give --replace to replace them, or another folder"_s);
    const QString readOnly = u"$BATCH --count 5 --seed 1 --out ro 2>/dev/null; chmod 0444 ro/character-2.txt"_s;
    // Without --replace the seed is the earlier run's, so the folder itself is acceptable; with it
    // the seed differs. In both cases the read-only sheet alone causes the refusal, and --replace
    // does not override it.
    for (const bool replace : {false, true})
        QTest::addRow("a read-only sheet of the same run%s", replace ? ", with --replace" : "")
            << readOnly
            << QStringList{u"--count"_s, u"5"_s, u"--seed"_s, replace ? u"2"_s : u"1"_s, u"--out"_s, u"ro"_s} +
                   (replace ? QStringList{u"--replace"_s} : QStringList{})
            << 1 << u"cannot write sheets into the folder \"ro\": it holds 1 read-only sheet (\"character-2.txt\"), which is not replaced"_s
            << false;
}

void TestBatchProgram::RefusedBeforeAnythingIsWritten()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0) QSKIP("Needs root to make a device node; the row was not tested.");
    QTemporaryDir dir;
    if (!setup.isEmpty()) QVERIFY2(Shell(setup, dir.path()).isEmpty(), qPrintable(Shell(setup, dir.path())));
    // Taken after the setup, since the setup itself makes files. Comparing it again at the end
    // shows that the refusal left the folder as it was.
    const QMap<QString, QString> before = Snapshot(dir.path());
    const Outcome run = Run(arguments, dir.path());
    QCOMPARE(run.ExitCode, exitCode);
    // Exactly one line is allowed. The setups that run the batch program send its messages to
    // /dev/null, and in any case they are not part of this run's output.
    QCOMPARE(Lines(run.Err), QStringList{u"zenovaris-batch: "_s + message});
    QVERIFY(run.Out.isEmpty());
    QCOMPARE(Snapshot(dir.path()), before);
}

void TestBatchProgram::ReplaceTakesTheFolderOver()
{
    QTemporaryDir dir;
    QCOMPARE(Run({u"--count"_s, u"150"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"mix"_s}, dir.path()).ExitCode, 0);
    // Both counts give three-digit names, so sheets 1 to 100 are replaced under their own names
    // and 101 to 150 have to be deleted. Those 50 are the number the summary must tell; the
    // replaced ones are not counted in it.
    const Outcome run = Run({u"--count"_s, u"100"_s, u"--seed"_s, u"2"_s, u"--out"_s, u"mix"_s, u"--replace"_s}, dir.path());
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.Err.trimmed().endsWith(u"; 50 sheets of an earlier run were removed"_s), qPrintable(run.Err));
    // The folder holds this run's sheets and nothing else.
    const auto sheets = Contents(dir.filePath(u"mix"_s));
    QCOMPARE(sheets.size(), std::size_t{100});
    for (long long number = 1; number <= 100; ++number)
        QCOMPARE(sheets.at(QString::fromStdString(SheetFileName(number, 100))),
                 ExpectedFile(2, number, "Character " + std::to_string(number)));
}

void TestBatchProgram::KillOrErrorLeavesOldOrNewSheets_data()
{
    QTest::addColumn<QString>("call");  // its second time in the run is hit
    QTest::addColumn<QString>("fault");
    // Three calls and two faults give six rows. A kill shows what the disk holds when the program
    // has no chance to tidy up; the error shows its own handling of a full disk at the same point.
    for (const char* call : {"linkat", "fdatasync", "write"})
        for (const char* fault : {"signal=KILL", "error=ENOSPC"}) QTest::addRow("%s at the second %s", fault, call) << QString(call) << QString(fault);
}

// Writes five sheets over five old ones and breaks the run in the middle. A sheet may be old or
// new afterwards, but never a mixture, cut short or missing.
void TestBatchProgram::KillOrErrorLeavesOldOrNewSheets()
{
    QFETCH(QString, call);
    QFETCH(QString, fault);
    // A missing strace is a failure and not a skip, so that a machine set up incompletely does not
    // pass for one where the faults were tested.
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty()) QFAIL("strace is not installed (scripts/packages.sh)");
    if (kSanitized && call == u"write"_s) QSKIP("The sanitizer's own writes come first; the row runs in the plain build.");
    QTemporaryDir dir;
    constexpr int kCount = 5;
    QCOMPARE(Run({u"--count"_s, QString::number(kCount), u"--seed"_s, u"1"_s, u"--out"_s, u"d"_s}, dir.path()).ExitCode, 0);
    const auto old = Contents(dir.filePath(u"d"_s));

    QProcess traced;
    // For the first row this makes "linkat:signal=KILL:when=2": the first such call goes through
    // and the second is hit. One job makes the sheets come in order, which the numbers checked at
    // the end rely on.
    StartTraced(traced, dir.path(), call, u"%1:%2:when=2"_s.arg(call, fault),
                {u"--count"_s, QString::number(kCount), u"--seed"_s, u"2"_s, u"--jobs"_s, u"1"_s, u"--out"_s, u"d"_s, u"--replace"_s});
    QVERIFY(traced.waitForFinished(60000));
    const QString err = QString::fromUtf8(traced.readAllStandardError());

    // Each name holds the old sheet or the new one, whole, and nothing else is in the folder.
    const auto now = Contents(dir.filePath(u"d"_s));
    QCOMPARE(now.size(), old.size());
    int renewed = 0;
    for (const auto& [name, bytes] : now) {
        QVERIFY2(old.count(name) == 1, qPrintable(name));
        // Five sheets have one-digit names, so the single character after the ten of "character-"
        // is the whole number.
        const long long number = name.mid(10, 1).toLongLong();
        const bool isNew = bytes == ExpectedFile(2, number, "Character " + std::to_string(number));
        QVERIFY2(isNew || bytes == old.at(name), qPrintable(name));
        // The bool counts as 0 or 1, so `renewed` ends as the number of sheets that hold seed 2's
        // bytes.
        renewed += isNew;
    }
    // SIGKILL cannot be caught, so the program can say nothing, and a message would mean that the
    // fault struck somewhere else. At least one sheet has to be old still, or the kill came too
    // late to test anything.
    if (fault == u"signal=KILL"_s) {
        QVERIFY2(!err.contains(u"zenovaris-batch:"_s), qPrintable(err));
        QVERIFY(renewed < kCount);
        return;
    }
    // The message says what the disk holds.
    QCOMPARE(traced.exitCode(), 1);
    const QRegularExpressionMatch told =
        // The fault comes at each thread's second call, so the record's update at the end may meet it too.
        QRegularExpression(u"^zenovaris-batch: could not write \"d/character-(\\d)\\.txt\": the disk is full; (\\d) sheets? (was|were) "
                           u"written whole to \"d\" before that( \\(the folder's record of its runs could not be updated: the "
                           u"disk is full\\))?, and nothing partial is left$"_s,
                           QRegularExpression::MultilineOption)
            .match(err);
    QVERIFY2(told.hasMatch(), qPrintable(err));
    // With one job, the sheets before the failed one are the new ones. If the fault strikes while
    // sheet 2 is written, one sheet is new, and the message must say "character-2.txt" and "1
    // sheet was".
    QCOMPARE(told.captured(2).toInt(), renewed);
    QCOMPARE(told.captured(1).toInt(), renewed + 1);
}

void TestBatchProgram::GroupSyncComesBeforeAnyName_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a kill") << u"signal=KILL"_s;
    // The file system's error may be any program's: each sheet's own sync decides.
    QTest::newRow("an input/output error") << u"error=EIO"_s;
    QTest::newRow("a full disk") << u"error=ENOSPC"_s;
}

// The program syncs a group of sheets with one syncfs call before giving any of them its name. The
// fault strikes that call, to show that names wait for it and that its failure alone does not fail
// the run.
void TestBatchProgram::GroupSyncComesBeforeAnyName()
{
    QFETCH(QString, fault);
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty()) QFAIL("strace is not installed (scripts/packages.sh)");
    QTemporaryDir dir;
    constexpr int kCount = 5;  // one group
    QCOMPARE(Run({u"--count"_s, QString::number(kCount), u"--seed"_s, u"1"_s, u"--out"_s, u"d"_s}, dir.path()).ExitCode, 0);
    const auto old = Contents(dir.filePath(u"d"_s));

    QProcess traced;
    // All five sheets are in one group, so the first syncfs is the one that matters. --replace is
    // needed because the folder holds sheets of seed 1.
    StartTraced(traced, dir.path(), u"syncfs"_s, u"syncfs:%1:when=1"_s.arg(fault),
                {u"--count"_s, QString::number(kCount), u"--seed"_s, u"2"_s, u"--jobs"_s, u"1"_s, u"--out"_s, u"d"_s, u"--replace"_s});
    QVERIFY(traced.waitForFinished(60000));
    const QString err = QString::fromUtf8(traced.readAllStandardError());
    const auto now = Contents(dir.filePath(u"d"_s));
    QCOMPARE(now.size(), old.size());
    if (fault == u"signal=KILL"_s) {
        // Killed at the group's sync: no sheet of the group has taken its name yet.
        QVERIFY2(now == old, "a sheet took its name before its group was synced");
        QVERIFY2(!err.contains(u"zenovaris-batch:"_s), qPrintable(err));
        return;
    }
    // An error from syncfs still ends in success with five new sheets. Unlike the kill, it leaves
    // the program running to make sure of each sheet in another way before naming it.
    QCOMPARE(traced.exitCode(), 0);
    QVERIFY2(err.contains(u"5 sheets written to \"d\""_s), qPrintable(err));
    for (const auto& [name, bytes] : now) {
        const long long number = name.mid(10, 1).toLongLong();
        QVERIFY2(bytes == ExpectedFile(2, number, "Character " + std::to_string(number)), qPrintable(name));
    }
}

// The four kinds of output are tried separately because each must cope with a count that no run
// could finish, for example without setting aside memory or disk space in proportion to it.
void TestBatchProgram::CountsAroundTheLimit_data()
{
    QTest::addColumn<QStringList>("output");
    QTest::newRow("standard output") << QStringList{};
    QTest::newRow("sheet files") << QStringList{u"--out"_s, u"d"_s};
    QTest::newRow("a PDF") << QStringList{u"--pdf"_s, u"all.pdf"_s};
    QTest::newRow("statistics") << QStringList{u"--stats"_s};
}

void TestBatchProgram::CountsAroundTheLimit()
{
    QFETCH(QStringList, output);
    QTemporaryDir dir;
    // Past the limit: refused at once.
    for (const QString& count : {QString::number(kMaxCount + 1), u"9223372036854775745"_s}) {
        const Outcome run = Run(QStringList{u"--count"_s, count, u"--seed"_s, u"1"_s} + output, dir.path());
        QCOMPARE(run.ExitCode, 2);
        QVERIFY2(run.Err.contains(u"--count takes a whole number from 1 to 1000000000000000"_s), qPrintable(run.Err));
    }
    // Checked before the long run starts, which does write into this folder: the refused counts
    // must have made neither a folder nor a file.
    QCOMPARE(Entries(dir.path()), QStringList());
    // At the limit the run starts, makes its first sheets and stops when asked, as any run does.
    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    batch.start(BatchProgram(), QStringList{u"--count"_s, QString::number(kMaxCount), u"--seed"_s, u"1"_s} + output);
    QVERIFY(batch.waitForStarted());
    // The sign that a run is under way depends on the output: bytes to read or files in the
    // folder. A PDF or statistics run gives none to wait for here, so it gets a fixed second and a
    // half.
    if (output.isEmpty()) QTRY_VERIFY_WITH_TIMEOUT(batch.bytesAvailable() > 0, 20000);
    else if (output.first() == u"--out"_s) QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.filePath(u"d"_s)).size() > 10, 20000);
    else QTest::qWait(1500);
    ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
    QVERIFY(batch.waitForFinished(30000));
    // A program that ran out of memory or died of the signal would show as a crash here. Status
    // 130 must come from its own orderly exit.
    QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(batch.exitCode(), 130);
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    QVERIFY2(err.startsWith(u"zenovaris-batch: interrupted"_s), qPrintable(err));
    // The limit 1000000000000000 has sixteen digits, so sheet 1 is padded with fifteen zeros. This
    // shows that the width is right at the largest count as well.
    if (!output.isEmpty() && output.first() == u"--out"_s)
        QVERIFY(SheetFiles(dir.filePath(u"d"_s)).first() == u"character-0000000000000001.txt"_s);
}

void TestBatchProgram::NamesFilePastItsLimits_data()
{
    QTest::addColumn<QString>("feed");  // shell whose output is the names file
    QTest::addColumn<QString>("reason");
    QTest::newRow("ten million and one names") << u"yes a | head -n 10000001"_s
                                              << u"it holds more than 10000000 names, the most a names file may hold"_s;
    // 1073741825 is 1024 cubed plus one, a single byte past the limit. head takes that many NUL
    // bytes and tr turns each into a line break, so the size is exceeded although there is not one
    // name in it.
    QTest::newRow("1 GiB and one byte of empty lines") << u"head -c 1073741825 /dev/zero | tr '\\0' '\\n'"_s
                                                      << u"it is larger than 1 GiB, the most a names file may hold"_s;
}

void TestBatchProgram::NamesFilePastItsLimits()
{
    QFETCH(QString, feed);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Read from a pipe: the program cannot know the size beforehand.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    // bash -c takes the next argument as $0, so the program's path needs no quoting inside the
    // line. The status of a pipeline is that of its last command, here the batch program, and echo
    // puts it on standard error behind the message.
    shell.start(u"bash"_s, {u"-c"_s, feed + u" | \"$0\" --count 1 --names /dev/stdin --out d; echo \"status $?\" >&2"_s, BatchProgram()});
    QVERIFY(shell.waitForFinished(120000));
    const QString err = QString::fromUtf8(shell.readAllStandardError());
    // Two lines in this order: the program's one message and the status the shell saw. Writers to
    // the pipe that are cut off early may not add a complaint of their own.
    QCOMPARE(Lines(err), (QStringList{u"zenovaris-batch: cannot read the names file \"/dev/stdin\": "_s + reason, u"status 2"_s}));
    QCOMPARE(Entries(dir.path()), QStringList());
}

void TestBatchProgram::StandardOutputOnAFullDisk()
{
    if (::geteuid() != 0) QSKIP("Needs root to mount a small tmpfs as a full disk; the case was not tested.");
    QTemporaryDir dir;
    const TinyDisk disk(dir.path(), "64k");
    if (!disk.Mounted()) QSKIP(qPrintable("Could not mount a tmpfs (" + disk.Error() + "); the case was not tested."));
    QProcess batch;
    // Standard output is the file itself, with no pipe between, so the program's own writes meet
    // the full disk.
    batch.setStandardOutputFile(dir.filePath(u"sheets.txt"_s));
    batch.start(BatchProgram(), {u"--count"_s, u"5000"_s, u"--seed"_s, u"1"_s});
    QVERIFY(batch.waitForFinished(60000));
    // Unlike a named output file, standard output cannot be taken back once written. The run
    // therefore fails with status 1 and warns that the last sheet may be cut, in place of
    // promising that nothing partial is left.
    QCOMPARE(batch.exitCode(), 1);
    QCOMPARE(Lines(QString::fromUtf8(batch.readAllStandardError())),
             QStringList{u"zenovaris-batch: could not write to standard output: the disk is full, and standard output may end "
                         u"in the middle of a sheet"_s});
    QVERIFY(!ReadFile(dir.filePath(u"sheets.txt"_s)).endsWith("ZAS Form 2\r\n"));  // it does, in the middle of one
}

void TestBatchProgram::InterruptAtThePdfsLastSyncStopsNothing()
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty()) QFAIL("strace is not installed (scripts/packages.sh)");
    QTemporaryDir dir;
    // The interrupt comes as the complete PDF is synced, just before it takes its name.
    QProcess traced;
    // The signal arrives with the program's first fdatasync, a point the test could not hit
    // reliably by sending it from outside.
    StartTraced(traced, dir.path(), u"fdatasync"_s, u"fdatasync:signal=INT:when=1"_s,
                {u"--count"_s, u"2"_s, u"--seed"_s, u"1"_s, u"--pdf"_s, u"all.pdf"_s});
    QVERIFY(traced.waitForFinished(60000));
    const QString err = QString::fromUtf8(traced.readAllStandardError());
    // The status is 0 and not 130: an interrupt that comes when the work is already complete may
    // not throw the finished PDF away, and the usual summary follows.
    QCOMPARE(traced.exitCode(), 0);
    QCOMPARE(Lines(err).size(), 1);
    QVERIFY2(err.startsWith(u"zenovaris-batch: 2 sheets written to \"all.pdf\""_s), qPrintable(err));
    QCOMPARE(PdfPages(dir.filePath(u"all.pdf"_s)).size(), 2);
    // The PDF must stand under its own name with no temporary file beside it, so the last step of
    // naming it was carried out after the interrupt.
    QCOMPARE(Entries(dir.path()), QStringList{u"all.pdf"_s});
}

// The guiless main creates a QCoreApplication, so these tests run without a display. The programs
// they start get their environment separately.
QTEST_GUILESS_MAIN(TestBatchProgram)
#include "TestBatchProgram.moc"
