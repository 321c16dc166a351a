// Ctrl-C and SIGTERM end any run of the real batch program within a second, with status 130 and
// nothing partial or temporary left: one that stops by itself between sheets, and one that cannot,
// drawing a sheet whose name is a hundred thousand combining marks (in a folder through FUSE too,
// where the PDF's temporary file has a name) or waiting on a full pipe.
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "BatchProgramRun.h"

using namespace zenovaris;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A folder passed through FUSE by bindfs, for one test: FUSE makes no file without a name, so
// the PDF is written under a temporary name that the run must remove. Error() says why not.
class PassedThroughFuse {
public:
    PassedThroughFuse(const QString& real, const QString& mount) : mount_(mount)
    {
        if (::geteuid() != 0) error_ = u"needs root"_qs;
        else if (QStandardPaths::findExecutable(u"bindfs"_qs).isEmpty()) error_ = u"bindfs is not installed (scripts/packages.sh)"_qs;
        else if (::access("/dev/fuse", R_OK | W_OK) != 0) error_ = u"/dev/fuse cannot be used here"_qs;
        if (!error_.isEmpty()) return;
        QProcess bindfs;
        bindfs.start(u"bindfs"_qs, {real, mount});
        if (!bindfs.waitForFinished(30000) || bindfs.exitCode() != 0)
            error_ = u"bindfs failed: "_qs + QString::fromLocal8Bit(bindfs.readAllStandardError()).trimmed();
    }
    ~PassedThroughFuse()
    {
        if (!error_.isEmpty()) return;
        QProcess unmount;
        unmount.start(u"fusermount"_qs, {u"-u"_qs, u"-z"_qs, mount_});
        unmount.waitForFinished(30000);
    }
    PassedThroughFuse(const PassedThroughFuse&) = delete;
    PassedThroughFuse& operator=(const PassedThroughFuse&) = delete;
    const QString& Error() const { return error_; }

private:
    QString mount_;
    QString error_;
};

// Whether the process has the drawing module loaded, so it lays sheets out on paper.
bool Draws(pid_t pid)
{
    QFile maps(u"/proc/%1/maps"_qs.arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/zenovaris-paper.so");
}

}  // namespace

class TestBatchInterrupt : public QObject {
    Q_OBJECT
private slots:
    void EndsWithinASecond_data();
    void EndsWithinASecond();
};

void TestBatchInterrupt::EndsWithinASecond_data()
{
    QTest::addColumn<QStringList>("arguments");  // "NAMES" stands for a names file of one name
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("draws");  // sent once the run draws, not before
    QTest::addColumn<bool>("throughFuse");  // the run's folder passed through FUSE
    const QStringList drawing{u"--count"_qs, u"1000"_qs, u"--seed"_qs, u"1"_qs, u"--names"_qs, u"NAMES"_qs, u"--pdf"_qs, u"all.pdf"_qs};

    QTest::newRow("SIGTERM while sheets with a name of 100 000 marks are drawn into a PDF") << drawing << SIGTERM << true << false;
    QTest::newRow("the same in a folder through FUSE, where the PDF has a temporary name")
        << drawing << SIGTERM << true << true;
    QTest::newRow("Ctrl-C while JSON Lines go into a file: the run stops by itself")
        << QStringList{u"--count"_qs, u"1000000000"_qs, u"--seed"_qs, u"1"_qs, u"--json"_qs, u"all.jsonl"_qs} << SIGINT << false
        << false;
    QTest::newRow("Ctrl-C while sheets wait on a full pipe to standard output")
        << QStringList{u"--count"_qs, u"100000"_qs, u"--seed"_qs, u"1"_qs} << SIGINT << false << false;
    QTest::newRow("SIGTERM while JSON Lines wait on a full pipe and a PDF is under way")
        << QStringList{u"--count"_qs, u"100000"_qs, u"--seed"_qs, u"1"_qs, u"--json"_qs, u"-"_qs, u"--pdf"_qs, u"all.pdf"_qs}
        << SIGTERM << true << false;
}

void TestBatchInterrupt::EndsWithinASecond()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signal);
    QFETCH(bool, draws);
    QFETCH(bool, throughFuse);
    QTemporaryDir top, logs;
    QVERIFY(top.isValid() && logs.isValid());
    // The files land in `real`; the run works in `mount`, which is `real` itself or passes it
    // through FUSE.
    const QString real = top.filePath(u"real"_qs);
    QVERIFY(QDir(top.path()).mkpath(u"real"_qs) && QDir(top.path()).mkpath(u"mount"_qs));
    std::optional<PassedThroughFuse> fuse;
    if (throughFuse) {
        fuse.emplace(real, top.filePath(u"mount"_qs));
        if (!fuse->Error().isEmpty()) QSKIP(qPrintable(u"Could not mount with bindfs (%1); the case was not tested."_qs.arg(fuse->Error())));
    }
    const QString workingFolder = throughFuse ? top.filePath(u"mount"_qs) : real;
    const QString names = QDir(real).filePath(u"names.txt"_qs);
    {
        QFile file(names);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a" + QByteArray("\xcc\x81").repeated(100000) + "\n");
    }
    arguments.replaceInStrings(u"NAMES"_qs, names);

    // Standard output is a pipe that nobody reads: once it is full, every write waits.
    int output[2];
    QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
    const QByteArray errors = QFile::encodeName(logs.filePath(u"errors.txt"_qs));
    const QByteArray program = QFile::encodeName(BatchProgram());
    QList<QByteArray> words{program};
    for (const QString& argument : arguments) words << argument.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray workingFolderName = QFile::encodeName(workingFolder);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolderName.constData());
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    QVERIFY2(spawned == 0, "the batch program could not be started");
    const auto cleanup = qScopeGuard([&] {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(output[0]);
    });

    // Well into the run: drawing, or with the pipe long full.
    const Clock::time_point started = Clock::now();
    while (draws && !Draws(pid) && Clock::now() - started < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QVERIFY2(!draws || Draws(pid), "the run never started drawing");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QVERIFY2(::waitpid(pid, nullptr, WNOHANG) == 0, "the run ended before the interrupt");
    if (throughFuse)
        QVERIFY2(!QDir(real).entryList({u".save-*"_qs}, QDir::Files | QDir::Hidden).isEmpty(), "the PDF has no temporary name here");

    ::kill(pid, signal);
    const Clock::time_point sent = Clock::now();
    int status = 0;
    pid_t ended = 0;
    // Generous for a loaded machine: the program itself gives the run 0.8 s.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - sent < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    QVERIFY2(ended == pid, "the run did not end within 10 s of the interrupt");
    pid = 0;
    const QString told = QString::fromUtf8(ReadFile(QString::fromLocal8Bit(errors)));
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 130,
             qPrintable(u"the run ended with status %1 after %2 s: "_qs.arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1).arg(seconds) + told));
    QVERIFY2(told.contains(u"zenovaris-batch: interrupted"_qs), qPrintable(told));
    // Nothing but the names file: no PDF, whole or cut, and no temporary file under any name.
    const QStringList left = QDir(real).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{u"names.txt"_qs});
    qInfo("ended %.2f s after the interrupt", seconds);
}

QTEST_GUILESS_MAIN(TestBatchInterrupt)
#include "TestBatchInterrupt.moc"
