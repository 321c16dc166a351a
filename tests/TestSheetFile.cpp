/*
 * Exercises SaveSheet against real files: the exact bytes and names it writes, and what is left on
 * disk when it cannot save. Each case works in a temporary folder of its own, compares the
 * returned string with an empty one for success or checks the message it carries, then reads the
 * folder back through ReadBytes and Entries. The full-disk cases mount a tiny filesystem over that
 * folder and use up its space before saving again. When they cannot run they set a flag, which
 * main turns into the skip exit code once the run is over.
 */
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "SheetExample.h"
#include "SheetFile.h"

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;

// A failed open yields a text naming the path, so the comparison in the calling test fails and
// shows which file was unreadable.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(cannot read " + path.toUtf8() + ")";
    return file.readAll();
}

// Hidden entries are listed too, so a leftover temporary file with a leading dot would show.
// Sorting by name lets callers compare with a fixed list.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

const QString kAnna = QString::fromStdString(kAnnaSheet);

// Mounts a filesystem of 8 KiB on a folder for one test, and unmounts it however the test ends.
class TinyDisk {
public:
    explicit TinyDisk(const QString& folder) : folder_(folder.toLocal8Bit())
    {
        // errno is turned into text at once, before another call can overwrite it.
        if (::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=8k") == 0)
            mounted_ = true;
        else
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TinyDisk()
    {
        // MNT_DETACH takes the mount out of the tree even while something on it is still open, so
        // the folder beneath can then be removed.
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool Mounted() const { return mounted_; }
    QString Error() const { return error_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    QString error_;
};

// Writes a filler file until the filesystem refuses another byte, then gives back `leave` bytes.
bool FillUp(const QString& path, int leave)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const QByteArray chunk(512, 'f');
    qint64 size = 0;
    // A write may take only part of a chunk, so the bytes accepted are summed; the loop ends at
    // the first write that takes none.
    for (ssize_t n; (n = ::write(fd, chunk.constData(), chunk.size())) > 0;) size += n;
    // Only a full disk counts as success, not some other write error. The size check keeps the
    // length given to ftruncate from going negative: a filler of 4096 bytes with `leave` 4096 is
    // cut to 0.
    const bool full = errno == ENOSPC && size >= leave;
    const bool ok = full && ::ftruncate(fd, size - leave) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

class TestSheetFile : public QObject {
    Q_OBJECT
public:
    bool Skipped() const { return skipped_; }

private slots:
    void SavesTheSheetWithOneClosingBreak();
    void SavingTwiceLeavesOneCopy();
    void UsesTheNameUnchanged();
    void NonAsciiNameAndTextAreUtf8();
    void FailureLeavesFilesAlone_data();
    void FailureLeavesFilesAlone();
    void FullDiskKeepsTheOldFile_data();
    void FullDiskKeepsTheOldFile();

private:
    // Set before QSKIP, which returns from the test function, and never cleared, so one skipped
    // row marks the whole run.
    bool skipped_ = false;
};

void TestSheetFile::SavesTheSheetWithOneClosingBreak()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ANNA.TXT");
    QCOMPARE(SaveSheet(path, kAnna), QString());
    const QByteArray bytes = ReadBytes(path);
    QCOMPARE(bytes, QByteArray::fromStdString(kAnnaSheet) + "\r\n");
    QVERIFY(bytes.startsWith("PERSONAL DATA\r\n"));  // no byte-order mark
    QVERIFY(bytes.endsWith("\r\n\r\nZAS Form 2\r\n"));
}

void TestSheetFile::SavingTwiceLeavesOneCopy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("ANNA.TXT");
    QCOMPARE(SaveSheet(path, kAnna), QString());
    QCOMPARE(SaveSheet(path, kAnna), QString());
    QCOMPARE(ReadBytes(path), QByteArray::fromStdString(kAnnaSheet) + "\r\n");

    // A shorter text replaces the longer one whole, with nothing of the old one left behind.
    QCOMPARE(SaveSheet(path, QStringLiteral("edited\r\nZAS Form 2")), QString());
    QCOMPARE(ReadBytes(path), QByteArray("edited\r\nZAS Form 2\r\n"));
    QCOMPARE(Entries(dir.path()), QStringList{"ANNA.TXT"});
}

// A name without an extension gets none added, and its lower case stays.
void TestSheetFile::UsesTheNameUnchanged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(SaveSheet(dir.filePath("anna"), kAnna), QString());
    QCOMPARE(Entries(dir.path()), QStringList{"anna"});
}

void TestSheetFile::NonAsciiNameAndTextAreUtf8()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QString::fromUtf8("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m.TXT");
    const QString text = QString::fromUtf8("NAME: Zo\xc3\xab \xe2\x86\x92 \xe6\x98\x9f\r\nZAS Form 2");
    QCOMPARE(SaveSheet(dir.filePath(name), text), QString());

    // Read back through the raw UTF-8 bytes of the name, not through Qt's own name conversion.
    const QByteArray rawPath = QFile::encodeName(dir.path()) + "/Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m.TXT";
    const int fd = ::open(rawPath.constData(), O_RDONLY);
    QVERIFY2(fd >= 0, rawPath.constData());
    // The expected content is 32 bytes, so a 256-byte buffer leaves room for surplus bytes to show
    // up in the comparison.
    QByteArray bytes(256, '\0');
    const auto size = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(size < 0 ? 0 : size);
    QCOMPARE(bytes, QByteArray("NAME: Zo\xc3\xab \xe2\x86\x92 \xe6\x98\x9f\r\nZAS Form 2\r\n"));
}

void TestSheetFile::FailureLeavesFilesAlone_data()
{
    QTest::addColumn<QString>("name");    // inside a folder that holds OLD.TXT and an empty "folder"
    QTest::addColumn<QString>("reason");  // what the message must say
    QTest::newRow("the folder is missing") << "missing/ANNA.TXT" << "does not exist";
    QTest::newRow("the folder is a regular file") << "OLD.TXT/ANNA.TXT" << "is a file, not a folder";
    QTest::newRow("the name is a folder") << "folder" << "is a folder";
}

void TestSheetFile::FailureLeavesFilesAlone()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // This save must succeed first: the file is both the bystander that has to survive and, in the
    // second row, the parent that is not a folder.
    QCOMPARE(SaveSheet(dir.filePath("OLD.TXT"), QStringLiteral("old sheet")), QString());

    const QString path = dir.filePath(name);
    const QString message = SaveSheet(path, kAnna);
    QVERIFY2(message.startsWith("Could not save \"" + path + "\": "), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.endsWith('.'), qPrintable(message));
    QCOMPARE(ReadBytes(dir.filePath("OLD.TXT")), QByteArray("old sheet\r\n"));
    // The exact listing also proves that the absent folder was not created on the way.
    QCOMPARE(Entries(dir.path()), (QStringList{"OLD.TXT", "folder"}));
    QCOMPARE(Entries(dir.filePath("folder")), QStringList());
}

void TestSheetFile::FullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("free");  // bytes left free on the disk
    QTest::addColumn<QString>("text");
    QTest::newRow("a full disk and a short text, held in Qt's buffer until the commit")
        << 0 << "NAME: Bo\r\nZAS Form 2";
    // The text is 65536 bytes against a disk of 8192, so it cannot fit whatever the filler leaves.
    QTest::newRow("a nearly full disk and a text longer than the space left, cut short")
        << 4096 << QString(64 * 1024, u'x');
}

void TestSheetFile::FullDiskKeepsTheOldFile()
{
    QFETCH(int, free);
    QFETCH(QString, text);
    if (::geteuid() != 0) {
        skipped_ = true;
        QSKIP("Needs root to mount an 8 KiB tmpfs as a full disk; the full-disk case was not tested.");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared after the temporary folder, so it is destroyed first and the unmount comes before
    // the folder's removal.
    const TinyDisk disk(dir.path());
    if (!disk.Mounted()) {
        skipped_ = true;
        QSKIP(qPrintable("Could not mount an 8 KiB tmpfs (" + disk.Error() +
                         "); the full-disk case was not tested."));
    }
    const QString path = dir.filePath("ANNA.TXT");
    // The old sheet has to be on the disk before the filler takes the remaining space.
    QCOMPARE(SaveSheet(path, kAnna), QString());
    QVERIFY(FillUp(dir.filePath("filler"), free));

    const QString message = SaveSheet(path, text);
    QVERIFY2(message.startsWith("Could not save \"" + path + "\": "), qPrintable(message));
    QVERIFY2(message.endsWith('.'), qPrintable(message));
    QCOMPARE(ReadBytes(path), QByteArray::fromStdString(kAnnaSheet) + "\r\n");
    QCOMPARE(Entries(dir.path()), (QStringList{"ANNA.TXT", "filler"}));  // no temporary file left
}

int main(int argc, char** argv)
{
    TestSheetFile test;
    const int failures = QTest::qExec(&test, argc, argv);
    // A failure outranks a skip: 77 is returned only when nothing failed, otherwise the failure
    // count is.
    return failures == 0 && test.Skipped() ? kSkippedExitCode : failures;
}

#include "TestSheetFile.moc"
