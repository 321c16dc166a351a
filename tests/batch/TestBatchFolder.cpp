// The batch program's --out folder as users share it: its record of the runs, --replace, links,
// other users' files, two runs at once, file systems that ignore case or have no unnamed files,
// and a kill in the middle of a run. Real processes, real files, real mounts where they can be had.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BatchProgramRun.h"
#include "BatchSheet.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t kNobody = 65534;
const QString kRecord = u".zenovaris-run"_s;

QByteArray Bytes(const QString& path) { return ReadFile(path); }

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The bytes sheet `number` of a run gets under the name a run without a names file gives it.
QByteArray ExpectedSheet(quint64 seed, long long number)
{
    return ExpectedFile(seed, number, "Character " + std::to_string(number));
}

// The program and arguments that run `command` as the user nobody, or as this user.
QStringList AsUser(bool nobody, const QStringList& command)
{
    return nobody ? QStringList{u"setpriv"_s, u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s, u"--"_s} + command : command;
}

// Runs the batch program in `folder`, as nobody when asked.
Outcome RunIn(const QString& folder, const QStringList& arguments, bool nobody = false)
{
    const QStringList command = AsUser(nobody, QStringList{BatchProgram()} + arguments);
    QProcess batch;
    batch.setWorkingDirectory(folder);
    batch.start(command.first(), command.mid(1));
    if (!batch.waitForFinished(300000) || batch.exitStatus() != QProcess::NormalExit) return {};
    return {batch.exitCode(), batch.readAllStandardOutput(), QString::fromUtf8(batch.readAllStandardError())};
}

// Runs a line of shell in `folder` (as nobody when asked), with $BATCH naming the batch program.
// Returns "" or what failed.
QString Shell(const QString& line, const QString& folder, bool nobody = false)
{
    QProcess shell;
    shell.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BATCH"_s, BatchProgram());
    shell.setProcessEnvironment(environment);
    const QStringList command = AsUser(nobody, {u"bash"_s, u"-euc"_s, line});
    shell.start(command.first(), command.mid(1));
    if (!shell.waitForFinished(300000) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        return line + u": "_s + QString::fromUtf8(shell.readAllStandardError());
    return {};
}

QStringList Lines(const QString& err) { return err.split(u'\n', Qt::SkipEmptyParts); }

// Why the user nobody cannot run the program here, or "".
QString NobodyCannotRun(const QString& folder)
{
    if (::geteuid() != 0) return u"Needs root to run the program as nobody"_s;
    if (QStandardPaths::findExecutable(u"setpriv"_s).isEmpty()) return u"setpriv is not installed"_s;
    if (!Shell(u"test -x \"$BATCH\" && cd ."_s, folder, true).isEmpty())
        return u"The user nobody cannot reach the program or the test's folder here"_s;
    return {};
}

// A folder of the test that other users may enter, made in a fresh temporary folder.
struct OpenFolder {
    QTemporaryDir Dir;
    OpenFolder() { ::chmod(QFile::encodeName(Dir.path()).constData(), 0755); }
    QString Path(const QString& name = {}) const { return name.isEmpty() ? Dir.path() : Dir.filePath(name); }
};

// Mounts a file system in user space on a folder for one test (fusefat or bindfs), and unmounts it
// however the test ends. Error() says why it could not.
class FuseMount {
public:
    FuseMount(const QString& program, const QStringList& arguments, const QString& folder) : folder_(folder)
    {
        if (::geteuid() != 0) {
            error_ = u"needs root"_s;
            return;
        }
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            error_ = program + u" is not installed (scripts/packages.sh)"_s;
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            error_ = u"/dev/fuse cannot be used here"_s;
            return;
        }
        QProcess mount;
        mount.start(program, arguments + QStringList{folder});
        if (!mount.waitForFinished(30000) || mount.exitCode() != 0) {
            error_ = program + u" failed: "_s + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed();
            return;
        }
        mounted_ = true;
    }
    ~FuseMount()
    {
        if (!mounted_) return;
        QProcess unmount;
        unmount.start(u"fusermount"_s, {u"-u"_s, u"-z"_s, folder_});
        unmount.waitForFinished(30000);
    }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    bool Mounted() const { return mounted_; }
    const QString& Error() const { return error_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};

}  // namespace

class TestBatchFolder : public QObject {
    Q_OBJECT
private slots:
    void ReplaceTouchesOnlyRecordedSheets_data();
    void ReplaceTouchesOnlyRecordedSheets();
    void SharedFolder_data();
    void SharedFolder();
    void OneRunAtATime();
    void CaseInsensitiveFolder();
    void FolderThatCannotBeListed();
    void KilledRunThenTheNext_data();
    void KilledRunThenTheNext();
    void KilledWithoutUnnamedFilesThenRerun();
    void DeepWorkingFolder();
    void FewDescriptorsManyJobs();
};

void TestBatchFolder::ReplaceTouchesOnlyRecordedSheets_data()
{
    // Each row starts from a folder "d" of one run (ten sheets, seed 1: character-01.txt ...
    // character-10.txt, and its record), changes it, and runs again with seed 2.
    QTest::addColumn<QString>("setup");         // shell, beside d
    QTest::addColumn<int>("count");             // the second run's; 10 writes over the names, 5 writes other names
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");          // a part of the one line the run says
    QTest::addColumn<QStringList>("kept");      // files kept byte for byte, beside the second run's sheets
    const QString three = u"printf 'my thesis' > thesis.txt; "_s;
    auto row = [](const char* name, const QString& setup, int count, bool replace, int exitCode, const QString& told,
                  const QStringList& kept = {}) { QTest::newRow(name) << setup << count << replace << exitCode << told << kept; };

    row("the record's sheets, written over", {}, 10, true, 0, u"10 sheets written to \"d\""_s);
    row("the record's sheets, removed", {}, 5, true, 0, u"; 10 sheets of an earlier run were removed"_s);
    row("the record's sheets, without --replace", {}, 10, false, 2,
        u"the folder \"d\" already holds 10 sheets of another run (\"character-01.txt\" ... \"character-10.txt\"); give "
        u"--replace to replace them, or another folder"_s);
    row("the user's notes under a sheet name of another count", u"printf notes > d/character-2024.txt"_s, 5, true, 0,
        u"; 10 sheets of an earlier run were removed; a file named as a sheet that no run recorded here, or changed since, was kept"_s,
        {u"d/character-2024.txt"_s});
    row("a changed sheet under a name the run writes", u"printf ' and mine' >> d/character-05.txt"_s, 10, true, 2,
        u"the folder \"d\" holds a file under the name of a sheet this run writes (\"character-05.txt\") that no run of this "
        u"program recorded there, or that was changed since, so it is kept: move it, or give another folder"_s);
    row("a changed sheet under another name", u"printf ' and mine' >> d/character-07.txt"_s, 5, true, 0,
        u"; 9 sheets of an earlier run were removed; a file named as a sheet that no run recorded here, or changed since, was kept"_s,
        {u"d/character-07.txt"_s});
    row("a sheet replaced by the user's file of the same size", u"printf '%s' \"$(head -c $(stat -c %s d/character-07.txt) "
                                                                  u"/dev/zero | tr '\\0' x)\" > d/character-07.txt"_s,
        5, true, 0, u"; 9 sheets of an earlier run were removed"_s, {u"d/character-07.txt"_s});
    row("a read-only sheet under a name the run writes", u"chmod 0444 d/character-05.txt"_s, 10, true, 1,
        u"cannot write sheets into the folder \"d\": it holds 1 read-only sheet (\"character-05.txt\"), which is not replaced"_s);
    row("a read-only sheet under another name", u"chmod 0444 d/character-07.txt"_s, 5, true, 0,
        u"; 9 sheets of an earlier run were removed; a sheet of an earlier run was kept (read-only, or changed meanwhile)"_s,
        {u"d/character-07.txt"_s});
    row("a link under a name the run writes", three + u"rm d/character-05.txt; ln -s ../thesis.txt d/character-05.txt"_s, 10,
        true, 2,
        u"the folder \"d\" holds a link under the name of a sheet this run writes (\"character-05.txt\"); a sheet is never "
        u"written through a link: move it, or give another folder"_s);
    row("a link to nothing under a name the run writes", u"rm d/character-05.txt; ln -s ../made.txt d/character-05.txt"_s, 10,
        true, 2, u"a sheet is never written through a link"_s);
    row("a link under another name", three + u"rm d/character-07.txt; ln -s ../thesis.txt d/character-07.txt"_s, 5, true, 0,
        u"; 9 sheets of an earlier run were removed; a file named as a sheet that no run recorded here"_s,
        {u"d/character-07.txt"_s, u"thesis.txt"_s});
    row("a hard link under a name the run writes", u"ln d/character-05.txt thesis.txt"_s, 10, true, 2,
        u"the folder \"d\" holds a file under the name of a sheet this run writes (\"character-05.txt\") with other hard links, "
        u"so writing it would change a file elsewhere too: move it, or give another folder"_s);
    row("a hard link under another name", u"ln d/character-07.txt thesis.txt"_s, 5, true, 0,
        u"; 9 sheets of an earlier run were removed"_s, {u"d/character-07.txt"_s, u"thesis.txt"_s});
    row("no record", u"rm d/.zenovaris-run"_s, 10, true, 2,
        u"the folder \"d\" holds 10 files named as sheets (\"character-01.txt\" ... \"character-10.txt\") but no record of a run "
        u"of this program that wrote them, so they cannot be told from files of your own; move them elsewhere, or give "
        u"another folder"_s);
    row("a damaged record", u"printf 'zenovaris-batch run record 1\\nsheet 9\\n' > d/.zenovaris-run"_s, 5, true, 2,
        u"and a damaged record of the runs that wrote them (\".zenovaris-run\")"_s);
    row("a record that is a link", three + u"rm d/.zenovaris-run; ln -s ../thesis.txt d/.zenovaris-run"_s, 5, true, 2,
        u"the folder's record of its runs, \"d/.zenovaris-run\", is a link, not a file of this program, so it is neither read "
        u"nor replaced; remove it, or give another folder"_s);
    row("the same command again", u"BATCH_AGAIN=1"_s, 10, false, 0, u"10 sheets written to \"d\""_s);
}

void TestBatchFolder::ReplaceTouchesOnlyRecordedSheets()
{
    QFETCH(QString, setup);
    QFETCH(int, count);
    QFETCH(bool, replace);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    QCOMPARE(RunIn(dir.path(), {u"--count"_s, u"10"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"d"_s}).ExitCode, 0);
    if (!setup.isEmpty()) QVERIFY2(Shell(setup, dir.path()).isEmpty(), qPrintable(Shell(setup, dir.path())));
    const quint64 seed = setup.startsWith(u"BATCH_AGAIN"_s) ? 1 : 2;
    const QMap<QString, QString> before = Snapshot(dir.path());
    const Outcome run = RunIn(dir.path(), QStringList{u"--count"_s, QString::number(count), u"--seed"_s, QString::number(seed),
                                                      u"--out"_s, u"d"_s} +
                                              (replace ? QStringList{u"--replace"_s} : QStringList{}));
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(Lines(run.Err).size(), 1);
    QVERIFY2(run.Err.contains(told), qPrintable(run.Err));
    if (exitCode != 0) {
        QCOMPARE(Snapshot(dir.path()), before);  // refused before anything was written
        return;
    }
    // The folder holds this run's sheets, its record and the files kept, those byte for byte.
    const QMap<QString, QString> after = Snapshot(dir.path());
    QStringList expected{u"/d"_s, u"/d/"_s + kRecord};
    for (long long number = 1; number <= count; ++number) {
        const QString name = QString::fromStdString(SheetFileName(number, count));
        expected << u"/d/"_s + name;
        QCOMPARE(Bytes(dir.filePath(u"d/"_s + name)), ExpectedSheet(seed, number));
    }
    for (const QString& file : kept) {
        expected << u"/"_s + file;
        QCOMPARE(after.value(u"/"_s + file), before.value(u"/"_s + file));
    }
    for (const QString& other : before.keys())
        if (!other.startsWith(u"/d"_s)) expected << other;
    expected.removeDuplicates();
    QStringList found = after.keys();
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
    // And the record names them: the same command again needs no --replace and changes no byte.
    const QMap<QString, QString> sheets = Snapshot(dir.filePath(u"d"_s));
    const Outcome again = RunIn(dir.path(), QStringList{u"--count"_s, QString::number(count), u"--seed"_s, QString::number(seed),
                                                        u"--out"_s, u"d"_s} +
                                                (replace ? QStringList{u"--replace"_s} : QStringList{}));
    QCOMPARE(again.ExitCode, 0);
    const QMap<QString, QString> sheetsAgain = Snapshot(dir.filePath(u"d"_s));
    for (const QString& name : sheets.keys())
        if (name != u"/"_s + kRecord) QCOMPARE(sheetsAgain.value(name).section(u' ', 3), sheets.value(name).section(u' ', 3));
}

void TestBatchFolder::SharedFolder_data()
{
    // A folder "s" that anyone may write to (1777, as /tmp is), of a third user, with root's private
    // folder and a folder of files anyone may write beside it. One user plants something in s, the
    // other runs the program: the kernel's own rules for such folders apply, whatever the system's
    // settings say, and a sheet's name is never followed at all.
    QTest::addColumn<bool>("plantedByNobody");  // else planted by root, and nobody runs
    QTest::addColumn<QString>("plant");         // shell, beside s, as the planting user
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");  // a part of the one line the run says
    const QStringList one{u"--count"_s, u"1"_s, u"--seed"_s, u"1"_s};
    for (const bool byNobody : {true, false}) {
        const char* other = byNobody ? "nobody's" : "root's";
        // What the other user could write, and a link should not lead the run to.
        const QString victim = byNobody ? u"private/secret.txt"_s : u"open/notes.txt"_s;
        QTest::addRow("%s link as a sheet", other)
            << byNobody << u"mkdir -m 0777 s/out; ln -s ../../"_s + victim + u" s/out/character-1.txt"_s
            << one + QStringList{u"--out"_s, u"s/out"_s} << 2 << u"a sheet is never written through a link"_s;
        QTest::addRow("%s link as the folder", other)
            << byNobody << u"ln -s ../"_s + victim.section(u'/', 0, 0) + u" s/out"_s << one + QStringList{u"--out"_s, u"s/out"_s}
            << 1 << u"cannot write sheets into the folder \"s/out\": it is a link made by another user"_s;
        QTest::addRow("%s record in the folder", other)
            << byNobody << u"$BATCH --count 2 --seed 1 --out s 2>/dev/null"_s << one + QStringList{u"--out"_s, u"s"_s} << 2
            << u"the folder's record of its runs, \"s/.zenovaris-run\", belongs to another user"_s;
        QTest::addRow("%s file under a sheet's name", other)
            << byNobody << u"printf mine > s/character-1.txt; chmod 0666 s/character-1.txt"_s
            << one + QStringList{u"--out"_s, u"s"_s} << 2 << u"(\"character-1.txt\") but no record"_s;
        QTest::addRow("%s link as the JSON file", other)
            << byNobody << u"ln -s ../"_s + victim + u" s/all.jsonl"_s << one + QStringList{u"--json"_s, u"s/all.jsonl"_s} << 1
            << u"cannot write the JSON file \"s/all.jsonl\": "_s;
        QTest::addRow("%s file as the JSON file", other)
            << byNobody << u"printf mine > s/all.jsonl; chmod 0666 s/all.jsonl"_s
            << one + QStringList{u"--json"_s, u"s/all.jsonl"_s} << 1 << u"cannot write the JSON file \"s/all.jsonl\": "_s;
        QTest::addRow("%s file as the CSV file", other)
            << byNobody << u"printf mine > s/odds.csv; chmod 0666 s/odds.csv"_s
            << QStringList{u"--count"_s, u"100"_s, u"--stats"_s, u"--csv"_s, u"s/odds.csv"_s} << 1
            << u"cannot write the CSV file \"s/odds.csv\": "_s;
    }
    QTest::newRow("a folder of the run's own in it") << false << QString() << one + QStringList{u"--out"_s, u"s/mine"_s} << 0
                                                     << u"1 sheet written to \"s/mine\""_s;
}

void TestBatchFolder::SharedFolder()
{
    QFETCH(bool, plantedByNobody);
    QFETCH(QString, plant);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    OpenFolder dir;
    if (const QString why = NobodyCannotRun(dir.Path()); !why.isEmpty()) QSKIP(qPrintable(why + u"; the row was not tested."_s));
    QVERIFY(QDir(dir.Path()).mkpath(u"s"_s) && QDir(dir.Path()).mkpath(u"private"_s) && QDir(dir.Path()).mkpath(u"open"_s));
    ::chmod(QFile::encodeName(dir.Path(u"s"_s)).constData(), 01777);
    QVERIFY(::chown(QFile::encodeName(dir.Path(u"s"_s)).constData(), 4242, 4242) == 0);
    ::chmod(QFile::encodeName(dir.Path(u"private"_s)).constData(), 0700);
    ::chmod(QFile::encodeName(dir.Path(u"open"_s)).constData(), 0777);
    QVERIFY(Shell(u"printf 'root secret' > private/secret.txt; printf 'open notes' > open/notes.txt; chmod 0666 open/notes.txt"_s,
                  dir.Path())
                .isEmpty());
    if (!plant.isEmpty()) QVERIFY2(Shell(plant, dir.Path(), plantedByNobody).isEmpty(), qPrintable(Shell(plant, dir.Path(), plantedByNobody)));
    const QMap<QString, QString> before = Snapshot(dir.Path());
    const Outcome run = RunIn(dir.Path(), arguments, !plantedByNobody && !plant.isEmpty());
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(Lines(run.Err).size(), 1);
    QVERIFY2(run.Err.contains(told), qPrintable(run.Err));
    if (exitCode != 0) QCOMPARE(Snapshot(dir.Path()), before);
    QCOMPARE(Bytes(dir.Path(u"private/secret.txt"_s)), QByteArray("root secret"));
    QCOMPARE(Bytes(dir.Path(u"open/notes.txt"_s)), QByteArray("open notes"));
}

void TestBatchFolder::OneRunAtATime()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"d"_s));
    // A run holds the folder: another says which process, and touches nothing.
    QProcess holder;
    holder.start(u"flock"_s, {u"-o"_s, dir.filePath(u"d"_s), u"sleep"_s, u"30"_s});
    QVERIFY(holder.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile(u"/proc/locks"_s).open(QIODevice::ReadOnly) &&
                                 QString::fromLatin1(ReadFile(u"/proc/locks"_s)).contains(u" FLOCK "_s),
                             10000);
    QTest::qWait(200);
    const Outcome refused = RunIn(dir.path(), {u"--count"_s, u"3"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"d"_s});
    QCOMPARE(refused.ExitCode, 2);
    const QRegularExpressionMatch told =
        QRegularExpression(u"^zenovaris-batch: another run \\(process (\\d+)\\) is writing into the folder \"d\"; wait until it "
                           u"is done, or give another folder\\n$"_s)
            .match(refused.Err);
    QVERIFY2(told.hasMatch(), qPrintable(refused.Err));
    QCOMPARE(told.captured(1).toLongLong(), holder.processId());
    QCOMPARE(Entries(dir.filePath(u"d"_s)), QStringList());
    holder.kill();
    holder.waitForFinished();

    // Two runs started together: one writes, the other is refused, and the folder holds one run's sheets.
    QProcess first, second;
    for (QProcess* batch : {&first, &second}) batch->setWorkingDirectory(dir.path());
    first.start(BatchProgram(), {u"--count"_s, u"3000"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"d"_s});
    second.start(BatchProgram(), {u"--count"_s, u"3000"_s, u"--seed"_s, u"2"_s, u"--out"_s, u"d"_s});
    QVERIFY(first.waitForStarted() && second.waitForStarted());
    const qint64 firstId = first.processId(), secondId = second.processId();
    QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
    QCOMPARE(QList<int>({first.exitCode(), second.exitCode()}).count(0), 1);
    QProcess& winner = first.exitCode() == 0 ? first : second;
    QProcess& loser = first.exitCode() == 0 ? second : first;
    QCOMPARE(loser.exitCode(), 2);
    const QString loserSaid = QString::fromUtf8(loser.readAllStandardError());
    QVERIFY2(loserSaid.contains(u"another run (process %1) is writing into the folder"_s.arg(&winner == &first ? firstId : secondId)) ||
                 loserSaid.contains(u"already holds 3000 sheets of another run"_s),
             qPrintable(loserSaid));
    const quint64 seed = &winner == &first ? 1 : 2;
    const QStringList files = Entries(dir.filePath(u"d"_s));
    QCOMPARE(files.size(), 3001);
    for (const long long number : {1LL, 1500LL, 3000LL})
        QCOMPARE(Bytes(dir.filePath(u"d/"_s + QString::fromStdString(SheetFileName(number, 3000)))), ExpectedSheet(seed, number));
}

void TestBatchFolder::CaseInsensitiveFolder()
{
    QTemporaryDir dir;
    QString error;
    const QString image = dir.filePath(u"fat.img"_s);
    QVERIFY(QFile(image).open(QIODevice::WriteOnly) && QFile::resize(image, 32 << 20));
    if (QStandardPaths::findExecutable(u"mkfs.fat"_s, {u"/usr/sbin"_s, u"/sbin"_s}).isEmpty())
        QSKIP("mkfs.fat is not installed (scripts/packages.sh); the case was not tested.");
    QVERIFY(Shell(u"PATH=$PATH:/usr/sbin:/sbin mkfs.fat fat.img >/dev/null"_s, dir.path()).isEmpty());
    QVERIFY(QDir(dir.path()).mkpath(u"fat"_s));
    const FuseMount fat(u"fusefat"_s, {u"-o"_s, u"rw+"_s, image}, dir.filePath(u"fat"_s));
    if (!fat.Mounted()) QSKIP(qPrintable(u"Could not mount a FAT image (%1); the case was not tested."_s.arg(fat.Error())));
    QVERIFY(QDir(dir.path()).mkpath(u"fat/u"_s));
    QVERIFY(Shell(u"printf notes > fat/u/CHARACTER-3.TXT"_s, dir.path()).isEmpty());
    // The name in capitals is the sheet's name here: refused before anything is written.
    const Outcome refused = RunIn(dir.path(), {u"--count"_s, u"5"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"fat/u"_s});
    QCOMPARE(refused.ExitCode, 2);
    QVERIFY2(refused.Err.contains(u"holds a file named as a sheet (\"CHARACTER-3.TXT\") but no record"_s), qPrintable(refused.Err));
    QCOMPARE(Entries(dir.filePath(u"fat/u"_s)), QStringList{u"CHARACTER-3.TXT"_s});
    QCOMPARE(Bytes(dir.filePath(u"fat/u/CHARACTER-3.TXT"_s)), QByteArray("notes"));
    // A run, then the user's file in capitals under a name of that run: kept, and named.
    QCOMPARE(RunIn(dir.path(), {u"--count"_s, u"5"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"fat/v"_s}).ExitCode, 0);
    QVERIFY(Shell(u"rm fat/v/character-4.txt; printf notes > fat/v/CHARACTER-4.TXT"_s, dir.path()).isEmpty());
    const Outcome kept = RunIn(dir.path(), {u"--count"_s, u"5"_s, u"--seed"_s, u"2"_s, u"--out"_s, u"fat/v"_s, u"--replace"_s});
    QCOMPARE(kept.ExitCode, 2);
    QVERIFY2(kept.Err.contains(u"(\"CHARACTER-4.TXT\") that no run of this program recorded there"_s), qPrintable(kept.Err));
    QCOMPARE(Bytes(dir.filePath(u"fat/v/CHARACTER-4.TXT"_s)), QByteArray("notes"));
}

void TestBatchFolder::FolderThatCannotBeListed()
{
    OpenFolder dir;
    if (const QString why = NobodyCannotRun(dir.Path()); !why.isEmpty()) QSKIP(qPrintable(why + u"; the case was not tested."_s));
    // nobody's folder of mode 0333: files can be made and opened there by name, but not listed.
    QVERIFY(QDir(dir.Path()).mkpath(u"w"_s));
    QVERIFY(::chown(QFile::encodeName(dir.Path(u"w"_s)).constData(), kNobody, kNobody) == 0);
    QVERIFY(::chmod(QFile::encodeName(dir.Path(u"w"_s)).constData(), 0333) == 0);
    const QStringList first{u"--count"_s, u"5"_s, u"--seed"_s, u"1"_s, u"--out"_s, u"w"_s};
    QCOMPARE(RunIn(dir.Path(), first, true).ExitCode, 0);
    QCOMPARE(RunIn(dir.Path(), first, true).ExitCode, 0);  // the same command again
    QVERIFY(Shell(u"printf notes > w/character-3.txt.new; mv w/character-3.txt.new w/character-3.txt"_s, dir.Path(), true).isEmpty());
    const QMap<QString, QString> before = Snapshot(dir.Path());
    for (const QStringList& arguments : {first, QStringList{u"--count"_s, u"5"_s, u"--seed"_s, u"2"_s, u"--out"_s, u"w"_s, u"--replace"_s}}) {
        const Outcome refused = RunIn(dir.Path(), arguments, true);
        QCOMPARE(refused.ExitCode, 2);
        QVERIFY2(refused.Err.contains(u"(\"character-3.txt\") that no run of this program recorded there, or that was changed "
                                      u"since, so it is kept"_s),
                 qPrintable(refused.Err));
        QCOMPARE(Snapshot(dir.Path()), before);
    }
    QCOMPARE(Bytes(dir.Path(u"w/character-3.txt"_s)), QByteArray("notes"));
}

void TestBatchFolder::KilledRunThenTheNext_data()
{
    QTest::addColumn<QStringList>("next");  // after a run of 3000 sheets with seed 1, killed
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the same command again") << QStringList{u"--seed"_s, u"1"_s} << 0;
    QTest::newRow("another seed, replacing it") << QStringList{u"--seed"_s, u"2"_s, u"--replace"_s} << 0;
    QTest::newRow("another seed, without --replace") << QStringList{u"--seed"_s, u"2"_s} << 2;
}

void TestBatchFolder::KilledRunThenTheNext()
{
    QFETCH(QStringList, next);
    QFETCH(int, exitCode);
    // The record names the killed run before its first sheet takes a name: whatever the kill left,
    // the next run tells that run's sheets from anything else.
    QTemporaryDir dir;
    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    batch.start(BatchProgram(), {u"--count"_s, u"3000"_s, u"--seed"_s, u"1"_s, u"--jobs"_s, u"2"_s, u"--out"_s, u"d"_s});
    QVERIFY(batch.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.filePath(u"d"_s)).size() > 100, 20000);
    ::kill(static_cast<pid_t>(batch.processId()), SIGKILL);
    QVERIFY(batch.waitForFinished(30000));
    const qsizetype left = Entries(dir.filePath(u"d"_s)).size();
    QVERIFY(left > 100);
    if (left > 3000) QSKIP("The run was complete before it was killed; the case was not tested.");
    const Outcome run = RunIn(dir.path(), QStringList{u"--count"_s, u"3000"_s, u"--out"_s, u"d"_s} + next);
    QCOMPARE(run.ExitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(run.Err.contains(u"sheets of another run"_s), qPrintable(run.Err));
        return;
    }
    const quint64 seed = next.at(1).toULongLong();
    QCOMPARE(Entries(dir.filePath(u"d"_s)).size(), 3001);
    for (const long long number : {1LL, 2999LL, 3000LL})
        QCOMPARE(Bytes(dir.filePath(u"d/"_s + QString::fromStdString(SheetFileName(number, 3000)))), ExpectedSheet(seed, number));
}

void TestBatchFolder::KilledWithoutUnnamedFilesThenRerun()
{
    // bindfs passes a folder through FUSE, which makes no file without a name: each sheet is written
    // under a temporary name first, and a kill leaves those behind.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"real"_s) && QDir(dir.path()).mkpath(u"mount"_s));
    const FuseMount bind(u"bindfs"_s, {dir.filePath(u"real"_s)}, dir.filePath(u"mount"_s));
    if (!bind.Mounted()) QSKIP(qPrintable(u"Could not mount with bindfs (%1); the case was not tested."_s.arg(bind.Error())));
    const QStringList arguments{u"--count"_s, u"3000"_s, u"--seed"_s, u"4"_s, u"--out"_s, u"mount/d"_s};
    QProcess batch;
    batch.setWorkingDirectory(dir.path());
    batch.start(BatchProgram(), arguments);
    QVERIFY(batch.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Entries(dir.filePath(u"real/d"_s)).size() > 300, 30000);
    ::kill(static_cast<pid_t>(batch.processId()), SIGKILL);
    QVERIFY(batch.waitForFinished(30000));
    const auto temporaries = [&] { return Entries(dir.filePath(u"real/d"_s)).filter(QRegularExpression(u"^\\.save-"_s)); };
    const qsizetype left = temporaries().size();
    if (left == 0) QSKIP("The kill left no temporary file this time; the case was not tested.");
    // Files of the same look that are not this program's, or not this user's, are kept.
    QVERIFY(Shell(u"printf a > real/d/.save-notours; printf b > real/d/.save-0123456789abcdeF; "
                  u"printf c > real/d/.save-00000000000000ff; chown nobody real/d/.save-00000000000000ff"_s,
                  dir.path())
                .isEmpty());
    const Outcome rerun = RunIn(dir.path(), arguments);
    QCOMPARE(rerun.ExitCode, 0);
    QVERIFY2(rerun.Err.contains(u"; %1 temporary files that an interrupted save left were removed"_s.arg(left)) ||
                 rerun.Err.contains(u"; 1 temporary file that an interrupted save left was removed"_s),
             qPrintable(rerun.Err));
    QCOMPARE(temporaries(), (QStringList{u".save-00000000000000ff"_s, u".save-0123456789abcdeF"_s, u".save-notours"_s}));
    QCOMPARE(Entries(dir.filePath(u"real/d"_s)).size(), 3001 + 3);
    for (const long long number : {1LL, 1500LL, 3000LL})
        QCOMPARE(Bytes(dir.filePath(u"real/d/"_s + QString::fromStdString(SheetFileName(number, 3000)))), ExpectedSheet(4, number));
}

void TestBatchFolder::DeepWorkingFolder()
{
    // A relative --out under a working folder whose path is longer than the system's 4096 bytes,
    // twice: the second run is the same command again.
    QTemporaryDir dir;
    const QString line = u"top=$PWD; for i in $(seq 25); do mkdir %1; cd %1; done; "
                         u"$BATCH --count 5 --seed 1 --out x 2>>\"$top/err\"; $BATCH --count 5 --seed 1 --out x 2>>\"$top/err\"; "
                         u"ls -A x > \"$top/list\"; cp x/character-5.txt \"$top/five\""_s
                             .arg(QString(200, u'a'));
    const QString failed = Shell(line, dir.path());
    QVERIFY2(failed.isEmpty(), qPrintable(failed + QString::fromUtf8(Bytes(dir.filePath(u"err"_s)))));
    QCOMPARE(Lines(QString::fromUtf8(Bytes(dir.filePath(u"err"_s)))).size(), 2);
    QCOMPARE(Lines(QString::fromUtf8(Bytes(dir.filePath(u"list"_s)))),
             (QStringList{kRecord, u"character-1.txt"_s, u"character-2.txt"_s, u"character-3.txt"_s, u"character-4.txt"_s,
                          u"character-5.txt"_s}));
    QCOMPARE(Bytes(dir.filePath(u"five"_s)), ExpectedSheet(1, 5));
}

void TestBatchFolder::FewDescriptorsManyJobs()
{
    // Few descriptors and many jobs: the jobs and their groups of open files shrink to fit.
    QTemporaryDir dir;
    const QString failed = Shell(u"ulimit -n 256; $BATCH --count 20000 --jobs 1024 --seed 1 --out x 2>err || { cat err >&2; false; }; "
                                 u"test \"$(ls x | wc -l)\" = 20000"_s,
                                 dir.path());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

QTEST_GUILESS_MAIN(TestBatchFolder)
#include "TestBatchFolder.moc"
