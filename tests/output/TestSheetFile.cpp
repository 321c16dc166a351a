#include <QtTest>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <memory>

#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include "SheetExample.h"
#include "TinyDisk.h"
#include "SafeFile.h"
#include "SheetFile.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

// Besides the tests, this program saves as another user when told:
//   TestSheetFile --save PATH     saves its standard input as a sheet at PATH, prints the message
// The tests run it through setpriv as the user nobody, since root may write where users may not.

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(cannot read " + path.toUtf8() + ")";
    return file.readAll();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// The file's own status, not that of what a link points to.
struct stat LinkStatus(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) info.st_ino = 0;
    return info;
}

struct stat Status(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) info.st_ino = 0;
    return info;
}

bool WriteFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool Chown(const QString& path, uid_t user, gid_t group)
{
    return ::lchown(QFile::encodeName(path).constData(), user, group) == 0;
}

const QString kAnna = QString::fromStdString(kAnnaSheet);
const QByteArray kOld = "old sheet\r\n";
const QByteArray kNew = QByteArray::fromStdString(kAnnaSheet) + "\r\n";

// Mounts one file over another for one test: the target becomes a mount point.
class BoundFile {
public:
    BoundFile(const QString& source, const QString& target) : target_(QFile::encodeName(target))
    {
        mounted_ = ::mount(QFile::encodeName(source).constData(), target_.constData(), nullptr, MS_BIND,
                           nullptr) == 0;
    }
    ~BoundFile()
    {
        if (mounted_) ::umount2(target_.constData(), MNT_DETACH);
    }
    BoundFile(const BoundFile&) = delete;
    BoundFile& operator=(const BoundFile&) = delete;
    bool Mounted() const { return mounted_; }

private:
    QByteArray target_;
    bool mounted_ = false;
};

// The files a save is aimed at, each made in a scratch folder of its own.
enum class Scene {
    OneLink,              // SHEET.TXT, 0640, one link
    HardLinked,           // SHEET.TXT and OTHER.TXT, one file
    LongNameNew,          // no file yet; its name is 255 bytes long
    LongNameReplaced,     // a file whose name is 255 bytes long
    TooLongName,          // no file; its name is 256 bytes long
    SymbolicLink,         // SHEET.TXT, a link to REAL.TXT
    ExtendedAttribute,    // SHEET.TXT with the attribute user.note
    Fifo,                 // SHEET.TXT, a named pipe
    Device,               // SHEET.TXT, a character device (the null device's numbers)
    RootReadOnly,         // SHEET.TXT, 0444, saved by root
    MountPoint,           // SHEET.TXT, with OTHER.TXT mounted over it
    ClimbingLink,         // a/b/link.txt: a/b links to ../p/q, whose link.txt links to ../x/file.txt
    DanglingLinkToOtherDisk,  // SHEET.TXT, a link to disk/REAL.TXT, missing, on a disk of its own
    LinkOnFullDisk,       // disk/SHEET.TXT on a full disk, a link to ../REAL.TXT on a roomy one
    FolderDefaultAcl,     // SHEET.TXT, 0640, in a folder whose default access list lets nobody read
    OwnAcl,               // SHEET.TXT, 0640, whose own access list lets nobody read it
    LinkIntoMissingFolder,  // SHEET.TXT, a link to missing/REAL.TXT
    PathTooLong,          // a path of over 4096 bytes through folders that are there
    NobodysFile,          // home/SHEET.TXT, 0644, nobody's, in nobody's folder
    NobodysReadOnlyFile,  // home/SHEET.TXT, 0444, nobody's, in nobody's folder
    ReadOnlyFolder,       // home/SHEET.TXT, 0644, nobody's, in nobody's folder of mode 0555
    NewInReadOnlyFolder,  // no file yet, in nobody's folder of mode 0555
    StickyFolder,         // home/SHEET.TXT, 0666, root's, in a sticky folder 1777 of root's
    LockedParent,         // locked/sub/SHEET.TXT, where locked is root's and 0700
};

// What lies in the shared folder (1777, as /tmp is) that the save is aimed at.
enum class Planted {
    LinkToFile,    // shared/report.json, a link to the saver's private/secret.txt
    LinkToFolder,  // shared/out, a link to the saver's private folder; the save goes to shared/out/new.txt
    OpenFile,      // shared/report.json, a file of mode 0666
};

// What holds a name in a folder before a file is opened under it there.
enum class Holder {
    Nothing,
    Link,            // a link to a file elsewhere
    HardLink,        // another name of a file elsewhere
    FileAsked,       // a file the caller says it may replace
    FileNotAsked,    // a file the caller does not name
    FileOtherAsked,  // a file, while the caller names another
};

struct Aim {
    QString Path;       // where the save goes
    QString OtherName;  // another name of the same file, or what a link points to
    QString Folder;     // the folder whose entries must stay as they are
    QString Problem;    // why the scene could not be made
    std::shared_ptr<TinyDisk> Disk;  // a disk of its own, mounted while the scene lives
};

// Removes everything under an open folder, however deep: a path through it may be too long to name.
void RemoveUnder(int folder)
{
    DIR* entries = ::fdopendir(::dup(folder));
    if (entries == nullptr) return;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name = entry->d_name;
        if (name == "." || name == "..") continue;
        const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (inner >= 0) {
            RemoveUnder(inner);
            ::close(inner);
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.constData(), 0);
        }
    }
    ::closedir(entries);
}

// The file's access list in its long text form, or "" where it has none to read.
QByteArray AclText(const QString& path)
{
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), ACL_TYPE_ACCESS);
    if (acl == nullptr) return {};
    char* text = acl_to_text(acl, nullptr);
    const QByteArray result(text ? text : "");
    acl_free(text);
    acl_free(acl);
    return result;
}

bool SetAcl(const QString& path, acl_type_t type, const char* text)
{
    acl_t acl = acl_from_text(text);
    if (acl == nullptr) return false;
    const bool set = acl_set_file(QFile::encodeName(path).constData(), type, acl) == 0;
    acl_free(acl);
    return set;
}

QString LongName(int bytes)
{
    return QString(bytes - 4, u'n') + ".TXT";
}

// Makes the scene in `root` (a fresh folder others may pass through).
Aim Make(Scene scene, const QString& root)
{
    Aim aim{root + "/SHEET.TXT", {}, root, {}, {}};
    const auto fail = [&](const QString& what) {
        aim.Problem = what + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return aim;
    };
    const QString home = root + "/home";
    const auto makeHome = [&](mode_t mode, uid_t owner, gid_t group) {
        aim.Path = home + "/SHEET.TXT";
        aim.Folder = home;
        return QDir().mkdir(home) && Chown(home, owner, group) &&
               ::chmod(QFile::encodeName(home).constData(), mode) == 0;
    };
    switch (scene) {
    case Scene::OneLink:
        if (!WriteFile(aim.Path, kOld, 0640)) return fail("write");
        break;
    case Scene::HardLinked:
        aim.OtherName = root + "/OTHER.TXT";
        if (!WriteFile(aim.Path, kOld)) return fail("write");
        if (::link(QFile::encodeName(aim.Path).constData(), QFile::encodeName(aim.OtherName).constData()))
            return fail("link");
        break;
    case Scene::LongNameNew:
        aim.Path = root + "/" + LongName(255);
        break;
    case Scene::LongNameReplaced:
        aim.Path = root + "/" + LongName(255);
        if (!WriteFile(aim.Path, kOld)) return fail("write");
        break;
    case Scene::TooLongName:
        aim.Path = root + "/" + LongName(256);
        break;
    case Scene::SymbolicLink:
        aim.OtherName = root + "/REAL.TXT";
        if (!WriteFile(aim.OtherName, kOld)) return fail("write");
        if (!QFile::link("REAL.TXT", aim.Path)) return fail("symlink");
        break;
    case Scene::ExtendedAttribute:
        if (!WriteFile(aim.Path, kOld)) return fail("write");
        if (::setxattr(QFile::encodeName(aim.Path).constData(), "user.note", "kept", 4, 0) != 0)
            return fail("setxattr");
        break;
    case Scene::Fifo:
        if (::mknod(QFile::encodeName(aim.Path).constData(), S_IFIFO | 0644, 0) != 0) return fail("mknod");
        break;
    case Scene::Device:
        if (::mknod(QFile::encodeName(aim.Path).constData(), S_IFCHR | 0644, makedev(1, 3)) != 0)
            return fail("mknod");
        break;
    case Scene::RootReadOnly:
        if (!WriteFile(aim.Path, kOld, 0444)) return fail("write");
        break;
    case Scene::MountPoint:
        aim.OtherName = root + "/OTHER.TXT";
        if (!WriteFile(aim.Path, "under the mount\r\n") || !WriteFile(aim.OtherName, kOld))
            return fail("write");
        break;  // the test mounts OTHER.TXT over SHEET.TXT for as long as it runs
    case Scene::ClimbingLink: {
        for (const char* folder : {"p/q", "p/x", "a/x"})
            if (!QDir(root).mkpath(folder)) return fail("mkdir");
        aim.Path = root + "/a/b/link.txt";
        aim.OtherName = root + "/p/x/file.txt";
        aim.Folder = root + "/p/x";
        if (!WriteFile(aim.OtherName, kOld) || !WriteFile(root + "/a/x/file.txt", "UNRELATED\n")) return fail("write");
        if (!QFile::link("../x/file.txt", root + "/p/q/link.txt") || !QFile::link("../p/q", root + "/a/b"))
            return fail("symlink");
        break;
    }
    case Scene::DanglingLinkToOtherDisk:
    case Scene::LinkOnFullDisk: {
        if (!QDir(root).mkdir("disk")) return fail("mkdir");
        aim.Disk = std::make_shared<TinyDisk>(root + "/disk", "64k");
        if (!aim.Disk->Mounted()) {
            aim.Problem = "could not mount a tmpfs: " + aim.Disk->Error();
            return aim;
        }
        if (scene == Scene::DanglingLinkToOtherDisk) {
            aim.OtherName = root + "/disk/REAL.TXT";
            aim.Folder = root + "/disk";
            if (!QFile::link("disk/REAL.TXT", aim.Path)) return fail("symlink");
        } else {
            aim.Path = root + "/disk/SHEET.TXT";
            aim.OtherName = root + "/REAL.TXT";
            if (!WriteFile(aim.OtherName, kOld)) return fail("write");
            if (!QFile::link("../REAL.TXT", aim.Path)) return fail("symlink");
            if (!FillUp(root + "/disk/filler", 0)) return fail("fill");
        }
        break;
    }
    case Scene::FolderDefaultAcl:
        if (!WriteFile(aim.Path, kOld, 0640)) return fail("write");
        if (!SetAcl(root, ACL_TYPE_DEFAULT, "u::rwx,u:nobody:rw-,g::r-x,m::rwx,o::r-x")) return fail("default acl");
        break;
    case Scene::OwnAcl:
        if (!WriteFile(aim.Path, kOld, 0640)) return fail("write");
        if (!SetAcl(aim.Path, ACL_TYPE_ACCESS, "u::rw-,u:nobody:r--,g::r--,m::r--,o::---")) return fail("acl");
        break;
    case Scene::LinkIntoMissingFolder:
        if (!QFile::link("missing/REAL.TXT", aim.Path)) return fail("symlink");
        break;
    case Scene::PathTooLong: {
        // Made one level at a time: the whole path is too long for the system to take at once.
        QString deep = root;
        int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
        while (folder >= 0 && deep.size() <= 4200) {
            deep += "/folder-of-a-long-path";
            ::mkdirat(folder, "folder-of-a-long-path", 0755);
            const int inner = ::openat(folder, "folder-of-a-long-path", O_RDONLY | O_DIRECTORY);
            ::close(folder);
            folder = inner;
        }
        if (folder < 0) return fail("mkdirat");
        ::close(folder);
        aim.Path = deep + "/SHEET.TXT";
        break;
    }
    case Scene::LockedParent:
        if (!QDir(root).mkpath("locked/sub") || ::chmod(QFile::encodeName(root + "/locked").constData(), 0700) != 0)
            return fail("locked");
        aim.Path = root + "/locked/sub/SHEET.TXT";
        break;
    case Scene::NobodysFile:
    case Scene::NobodysReadOnlyFile:
        if (!makeHome(0755, kNobody, kNoGroup)) return fail("home");
        if (!WriteFile(aim.Path, kOld, scene == Scene::NobodysFile ? 0644 : 0444) ||
            !Chown(aim.Path, kNobody, kNoGroup))
            return fail("write");
        break;
    case Scene::ReadOnlyFolder:
        if (!makeHome(0755, kNobody, kNoGroup)) return fail("home");
        if (!WriteFile(aim.Path, kOld) || !Chown(aim.Path, kNobody, kNoGroup)) return fail("write");
        if (::chmod(QFile::encodeName(home).constData(), 0555) != 0) return fail("chmod");
        break;
    case Scene::NewInReadOnlyFolder:
        if (!makeHome(0555, kNobody, kNoGroup)) return fail("home");
        break;
    case Scene::StickyFolder:
        if (!makeHome(01777, 0, 0)) return fail("home");
        if (!WriteFile(aim.Path, kOld, 0666)) return fail("write");
        break;
    }
    return aim;
}

bool NeedsRoot(Scene scene)
{
    switch (scene) {
    case Scene::Device:
    case Scene::RootReadOnly:
    case Scene::MountPoint:
    case Scene::NobodysFile:
    case Scene::NobodysReadOnlyFile:
    case Scene::ReadOnlyFolder:
    case Scene::NewInReadOnlyFolder:
    case Scene::StickyFolder:
    case Scene::DanglingLinkToOtherDisk:
    case Scene::LinkOnFullDisk:
    case Scene::LockedParent: return true;
    default: return false;
    }
}

bool SavedByNobody(Scene scene)
{
    return scene >= Scene::NobodysFile;
}

}  // namespace

Q_DECLARE_METATYPE(Scene)
Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(Holder)

class TestSheetFile : public QObject {
    Q_OBJECT
public:
    bool Skipped() const { return skipped_; }

private slots:
    void initTestCase();
    void SavesTheSheetWithOneClosingBreak();
    void SavingTwiceLeavesOneCopy();
    void UsesTheNameUnchanged();
    void NonAsciiNameAndTextAreUtf8();
    void FailureLeavesFilesAlone_data();
    void FailureLeavesFilesAlone();
    void SavesAndKeepsWhatTheFileWas_data();
    void SavesAndKeepsWhatTheFileWas();
    void RefusesAndTouchesNothing_data();
    void RefusesAndTouchesNothing();
    void FullDiskKeepsTheOldFile_data();
    void FullDiskKeepsTheOldFile();
    void KillOrErrorKeepsTheOldFile_data();
    void KillOrErrorKeepsTheOldFile();
    void SharedFolderRulesHoldWhateverTheSettings_data();
    void SharedFolderRulesHoldWhateverTheSettings();
    void NameTakenMeanwhileIsLeftAlone_data();
    void NameTakenMeanwhileIsLeftAlone();
    void FileInAFolderIsNeverFollowedNorTakenUnasked_data();
    void FileInAFolderIsNeverFollowedNorTakenUnasked();
    void RelativePathUnderADeepWorkingFolder();

private:
    // Makes a scratch folder that the user nobody may pass through.
    QString Scratch(QTemporaryDir& dir);
    // Skips the row when it needs root and this is not root. Returns whether it may go on.
    bool SkipUnlessPossible(Scene scene);
    // Saves as the scene wants: in this process, or as the user nobody in a child process.
    QString Save(Scene scene, const QString& path, QString& error);
    QString SaveAs(bool nobody, const QString& path, QString& error);

    QTemporaryDir programDir_;  // a copy of this program that nobody may run
    QString program_;
    bool skipped_ = false;
};

void TestSheetFile::initTestCase()
{
    program_ = QCoreApplication::applicationFilePath();
    if (::geteuid() != 0) return;
    // The build folder may lie where nobody cannot go (a home folder), so the child runs a copy.
    QVERIFY(programDir_.isValid());
    QVERIFY(::chmod(QFile::encodeName(programDir_.path()).constData(), 0755) == 0);
    program_ = programDir_.filePath("TestSheetFile");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program_));
    QVERIFY(::chmod(QFile::encodeName(program_).constData(), 0755) == 0);
}

QString TestSheetFile::Scratch(QTemporaryDir& dir)
{
    if (!dir.isValid()) return {};
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    return dir.path();
}

bool TestSheetFile::SkipUnlessPossible(Scene scene)
{
    if (NeedsRoot(scene) && ::geteuid() != 0) {
        skipped_ = true;
        return false;
    }
    return true;
}

QString TestSheetFile::Save(Scene scene, const QString& path, QString& error)
{
    return SaveAs(SavedByNobody(scene), path, error);
}

QString TestSheetFile::SaveAs(bool nobody, const QString& path, QString& error)
{
    if (!nobody) return SaveSheet(path, kAnna);
    QProcess child;
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program_, "--save", path});
    if (!child.waitForStarted()) {
        error = "setpriv could not be run: " + child.errorString();
        return {};
    }
    child.write(kAnna.toUtf8());
    child.closeWriteChannel();
    if (!child.waitForFinished(30000) || child.exitCode() != 0) {
        error = "the save as nobody failed: " + QString::fromLocal8Bit(child.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput());
}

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
    QCOMPARE(SaveSheet(dir.filePath("OLD.TXT"), QStringLiteral("old sheet")), QString());

    const QString path = dir.filePath(name);
    const QString message = SaveSheet(path, kAnna);
    QVERIFY2(message.startsWith("Could not save \"" + path + "\": "), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY2(message.endsWith('.'), qPrintable(message));
    QCOMPARE(ReadBytes(dir.filePath("OLD.TXT")), QByteArray("old sheet\r\n"));
    QCOMPARE(Entries(dir.path()), (QStringList{"OLD.TXT", "folder"}));
    QCOMPARE(Entries(dir.filePath("folder")), QStringList());
}

void TestSheetFile::SavesAndKeepsWhatTheFileWas_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<bool>("inPlace");  // the same inode afterwards, rather than a new file
    QTest::newRow("one link: a new file takes its place, with its mode") << Scene::OneLink << false;
    QTest::newRow("two links: written in place, both names show the new sheet") << Scene::HardLinked << true;
    QTest::newRow("a new file with a name of 255 bytes") << Scene::LongNameNew << false;
    QTest::newRow("a file with a name of 255 bytes, replaced") << Scene::LongNameReplaced << false;
    QTest::newRow("a symbolic link stays a link; the file it names takes the sheet")
        << Scene::SymbolicLink << false;
    QTest::newRow("an extended attribute: a new file takes its place, with the attribute")
        << Scene::ExtendedAttribute << false;
    QTest::newRow("a 0444 file saved by root: replaced, still 0444") << Scene::RootReadOnly << false;
    QTest::newRow("a file that is a mount point: written in place") << Scene::MountPoint << true;
    QTest::newRow("a 0644 file saved by its owner, not root: replaced, mode and owner kept")
        << Scene::NobodysFile << false;
    QTest::newRow("a writable file in a folder the user may not write: written in place")
        << Scene::ReadOnlyFolder << true;
    QTest::newRow("root's file the user may write, in a sticky folder: written in place, owner kept")
        << Scene::StickyFolder << true;
    QTest::newRow("a link climbing with .. through a linked folder: the file it really names takes the sheet")
        << Scene::ClimbingLink << false;
    QTest::newRow("a dangling link to another disk: the new file is made there") << Scene::DanglingLinkToOtherDisk << false;
    QTest::newRow("a link on a full disk to a file on a roomy one: saved there") << Scene::LinkOnFullDisk << false;
    QTest::newRow("a folder's default access list: the new file grants no more than the old one")
        << Scene::FolderDefaultAcl << false;
    QTest::newRow("a file's own access list: the new file has it too") << Scene::OwnAcl << false;
}

void TestSheetFile::SavesAndKeepsWhatTheFileWas()
{
    QFETCH(Scene, scene);
    QFETCH(bool, inPlace);
    if (!SkipUnlessPossible(scene))
        QSKIP("Needs root to make this file or to save as another user; the row was not tested.");
    QTemporaryDir dir;
    const QString root = Scratch(dir);
    QVERIFY(!root.isEmpty());
    const Aim aim = Make(scene, root);
    QVERIFY2(aim.Problem.isEmpty(), qPrintable(aim.Problem));
    std::optional<BoundFile> bound;
    if (scene == Scene::MountPoint) {
        bound.emplace(aim.OtherName, aim.Path);
        QVERIFY2(bound->Mounted(), "could not mount one file over another");
    }
    const bool existed = QFileInfo::exists(aim.Path);
    const struct stat before = Status(aim.Path);
    const struct stat linkBefore = LinkStatus(aim.Path);
    const QByteArray aclBefore = AclText(aim.Path);
    QStringList entries = Entries(aim.Folder);
    const QString made = scene == Scene::DanglingLinkToOtherDisk ? aim.OtherName : aim.Path;
    if (!existed) entries = (entries << QFileInfo(made).fileName()), entries.sort();

    QString error;
    const QString message = Save(scene, aim.Path, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(message, QString());
    QCOMPARE(ReadBytes(aim.Path), kNew);
    QCOMPARE(Entries(aim.Folder), entries);  // no temporary file left behind

    const struct stat after = Status(aim.Path);
    if (existed) {
        QCOMPARE(after.st_ino == before.st_ino, inPlace);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_nlink, before.st_nlink);
        QCOMPARE(AclText(aim.Path), aclBefore);
    } else {
        QVERIFY(S_ISREG(after.st_mode));
    }
    switch (scene) {
    case Scene::ClimbingLink:
        QCOMPARE(ReadBytes(QFileInfo(aim.Folder).dir().filePath("../a/x/file.txt")), QByteArray("UNRELATED\n"));
        [[fallthrough]];
    case Scene::HardLinked:
    case Scene::SymbolicLink:
    case Scene::DanglingLinkToOtherDisk:
    case Scene::LinkOnFullDisk:
        QCOMPARE(ReadBytes(aim.OtherName), kNew);
        QCOMPARE(LinkStatus(aim.Path).st_mode, linkBefore.st_mode);
        break;
    case Scene::FolderDefaultAcl:
        QCOMPARE(aclBefore, QByteArray("user::rw-\ngroup::r--\nother::---\n"));
        break;
    case Scene::ExtendedAttribute: {
        char value[16] = {};
        QCOMPARE(::getxattr(QFile::encodeName(aim.Path).constData(), "user.note", value, sizeof value), 4);
        QCOMPARE(QByteArray(value), QByteArray("kept"));
        break;
    }
    case Scene::MountPoint:
        bound.reset();
        QCOMPARE(ReadBytes(aim.OtherName), kNew);  // the mounted file took the sheet
        QCOMPARE(ReadBytes(aim.Path), QByteArray("under the mount\r\n"));
        break;
    default: break;
    }
}

void TestSheetFile::RefusesAndTouchesNothing_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QString>("reason");  // the message after "Could not save "PATH": "
    QTest::newRow("a named pipe") << Scene::Fifo << "it is a named pipe (FIFO), not a regular file.";
    QTest::newRow("a device node") << Scene::Device << "it is a device, not a regular file.";
    QTest::newRow("a new file with a name of 256 bytes")
        << Scene::TooLongName << "the name is too long for the file system.";
    QTest::newRow("a 0444 file saved by its owner, not root")
        << Scene::NobodysReadOnlyFile << "the file is read-only.";
    QTest::newRow("a new file in a folder the user may not write")
        << Scene::NewInReadOnlyFolder << "the folder \"%1\" cannot be written to.";
    QTest::newRow("a link into a folder that does not exist")
        << Scene::LinkIntoMissingFolder
        << "it is a link to \"missing/REAL.TXT\", and the folder \"%1/missing\" does not exist.";
    QTest::newRow("a path over 4096 bytes") << Scene::PathTooLong << "the path is longer than the 4096 bytes the system allows.";
    QTest::newRow("a folder whose parent may not be entered")
        << Scene::LockedParent << "the folder \"%1/locked\" may not be entered (its permissions forbid it).";
}

void TestSheetFile::RefusesAndTouchesNothing()
{
    QFETCH(Scene, scene);
    QFETCH(QString, reason);
    if (!SkipUnlessPossible(scene))
        QSKIP("Needs root to make this file or to save as another user; the row was not tested.");
    QTemporaryDir dir;
    const QString root = Scratch(dir);
    QVERIFY(!root.isEmpty());
    const auto removeDeep = qScopeGuard([&] {
        if (scene != Scene::PathTooLong) return;
        const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
        RemoveUnder(folder);
        ::close(folder);
    });
    const Aim aim = Make(scene, root);
    QVERIFY2(aim.Problem.isEmpty(), qPrintable(aim.Problem));
    const struct stat before = LinkStatus(aim.Path);
    const QStringList entries = Entries(aim.Folder);

    QString error;
    const QString message = Save(scene, aim.Path, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (reason.contains("%1")) reason = reason.arg(aim.Folder);
    QCOMPARE(message, QString("Could not save \"%1\": %2").arg(aim.Path, reason));
    QCOMPARE(Entries(aim.Folder), entries);
    const struct stat after = LinkStatus(aim.Path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (S_ISREG(before.st_mode)) QCOMPARE(ReadBytes(aim.Path), kOld);
}

void TestSheetFile::FullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("free");  // bytes left free on the disk
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("linked");  // the file has a second name, so it is written in place
    QTest::newRow("a full disk and a short text") << 0 << "NAME: Bo\r\nZAS Form 2" << false;
    QTest::newRow("a nearly full disk and a text longer than the space left")
        << 4096 << QString(64 * 1024, u'x') << false;
    QTest::newRow("written in place, the disk full in the middle of the text: the old text put back")
        << 0 << QString(64 * 1024, u'x') << true;
}

void TestSheetFile::FullDiskKeepsTheOldFile()
{
    QFETCH(int, free);
    QFETCH(QString, text);
    QFETCH(bool, linked);
    if (::geteuid() != 0) {
        skipped_ = true;
        QSKIP("Needs root to mount an 8 KiB tmpfs as a full disk; the full-disk case was not tested.");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TinyDisk disk(dir.path());
    if (!disk.Mounted()) {
        skipped_ = true;
        QSKIP(qPrintable("Could not mount an 8 KiB tmpfs (" + disk.Error() +
                         "); the full-disk case was not tested."));
    }
    const QString path = dir.filePath("ANNA.TXT");
    QCOMPARE(SaveSheet(path, kAnna), QString());
    QStringList entries{"ANNA.TXT", "filler"};
    const QString other = dir.filePath("OTHER.TXT");
    if (linked) {
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
        entries.insert(1, "OTHER.TXT");
    }
    QVERIFY(FillUp(dir.filePath("filler"), free));
    const struct stat before = Status(path);

    const QString message = SaveSheet(path, text);
    QVERIFY2(message.startsWith("Could not save \"" + path + "\": the disk is full"), qPrintable(message));
    QVERIFY2(message.endsWith('.'), qPrintable(message));
    const QByteArray anna = QByteArray::fromStdString(kAnnaSheet) + "\r\n";  // the old text here
    QCOMPARE(ReadBytes(path), anna);
    QCOMPARE(Status(path).st_ino, before.st_ino);
    if (linked) QCOMPARE(ReadBytes(other), anna);
    QCOMPARE(Entries(dir.path()), entries);  // no temporary file left
}

void TestSheetFile::KillOrErrorKeepsTheOldFile_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<QString>("call");   // the system call hit, the first time the save makes it
    QTest::addColumn<QString>("fault");  // what strace does to it
    for (const auto& [scene, what] : {std::pair{Scene::OneLink, "a file"}, {Scene::ExtendedAttribute, "an attribute"},
                                      {Scene::OwnAcl, "an access list"}, {Scene::FolderDefaultAcl, "a default list"}})
        for (const char* call : {"write", "fdatasync", "linkat", "renameat"})
            for (const char* fault : {"signal=KILL", "error=ENOSPC"})
                QTest::addRow("%s, %s at %s", what, fault, call) << scene << QString(call) << QString(fault);
}

void TestSheetFile::KillOrErrorKeepsTheOldFile()
{
    QFETCH(Scene, scene);
    QFETCH(QString, call);
    QFETCH(QString, fault);
    if (QStandardPaths::findExecutable("strace").isEmpty()) QFAIL("strace is not installed (scripts/packages.sh)");
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer makes write() calls of its own as the program starts.
    if (call == "write") {
        skipped_ = true;
        QSKIP("The sanitizer's own writes come first; the row runs in the plain build.");
    }
#endif
    QTemporaryDir dir;
    const QString root = Scratch(dir);
    QVERIFY(!root.isEmpty());
    const Aim aim = Make(scene, root);
    QVERIFY2(aim.Problem.isEmpty(), qPrintable(aim.Problem));
    const struct stat before = Status(aim.Path);
    const QByteArray aclBefore = AclText(aim.Path);
    const QStringList entries = Entries(aim.Folder);

    QProcess child;
    // LeakSanitizer cannot work beside strace.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.start("strace", {"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                           "inject=" + call + ":" + fault + ":when=1", program_, "--save", aim.Path});
    QVERIFY(child.waitForStarted());
    child.write(kAnna.toUtf8());
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(30000));
    const QString message = QString::fromUtf8(child.readAllStandardOutput());

    // The old file is whole, the same file as before, with all it had.
    QCOMPARE(ReadBytes(aim.Path), kOld);
    QCOMPARE(Status(aim.Path).st_ino, before.st_ino);
    QCOMPARE(AclText(aim.Path), aclBefore);
    if (scene == Scene::ExtendedAttribute) {
        char value[16] = {};
        QCOMPARE(::getxattr(QFile::encodeName(aim.Path).constData(), "user.note", value, sizeof value), 4);
    }
    if (fault == "error=ENOSPC") {
        QCOMPARE(message, QString("Could not save \"%1\": the disk is full.").arg(aim.Path));
        QCOMPARE(Entries(aim.Folder), entries);
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    // A kill between naming the complete new file and renaming it leaves that one name behind,
    // hidden; at any other step, nothing.
    QStringList left = Entries(aim.Folder);
    if (call == "renameat") {
        QCOMPARE(left.size(), entries.size() + 1);
        const QString extra = *std::find_if(left.begin(), left.end(), [&](const QString& name) { return !entries.contains(name); });
        QVERIFY2(extra.startsWith(".save-"), qPrintable(extra));
        QCOMPARE(ReadBytes(root + "/" + extra), kNew);
        left.removeOne(extra);
    }
    QCOMPARE(left, entries);
}

void TestSheetFile::SharedFolderRulesHoldWhateverTheSettings_data()
{
    QTest::addColumn<bool>("byNobody");  // who saves: nobody, else root
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<uint>("plantedBy");  // the owner of the link or the file
    QTest::addColumn<QString>("reason");  // "" when the save goes through; %1 the shared folder
    const QString link = u"\"%1/%2\" is a link owned by %3 in \"%1\", a folder anyone may write to; such a link is "
                         "followed only when it is yours or the folder owner's."_s;
    const QString file = u"the file belongs to nobody and lies in \"%1\", a folder anyone may write to, where another "
                         "user's file is not written."_s;
    QTest::newRow("root, nobody's link to root's file in root's folder")
        << false << 0u << Planted::LinkToFile << uint(kNobody) << link.arg(u"%1", u"report.json", u"nobody");
    QTest::newRow("root, nobody's link to root's folder in root's folder")
        << false << 0u << Planted::LinkToFolder << uint(kNobody) << link.arg(u"%1", u"out", u"nobody");
    QTest::newRow("root, nobody's open file in root's folder") << false << 0u << Planted::OpenFile << uint(kNobody) << file;
    QTest::newRow("root, its own link") << false << 0u << Planted::LinkToFile << 0u << QString();
    QTest::newRow("root, the folder owner's link") << false << uint(kNobody) << Planted::LinkToFile << uint(kNobody) << QString();
    QTest::newRow("root, the folder owner's file") << false << uint(kNobody) << Planted::OpenFile << uint(kNobody) << QString();
    QTest::newRow("nobody, the folder owner's link") << true << 0u << Planted::LinkToFile << 0u << QString();
    QTest::newRow("nobody, a third user's link to nobody's folder")
        << true << 0u << Planted::LinkToFolder << 4242u << link.arg(u"%1", u"out", u"the user 4242");
}

void TestSheetFile::SharedFolderRulesHoldWhateverTheSettings()
{
    QFETCH(bool, byNobody);
    QFETCH(uint, folderOwner);
    QFETCH(Planted, planted);
    QFETCH(uint, plantedBy);
    QFETCH(QString, reason);
    if (::geteuid() != 0) {
        skipped_ = true;
        QSKIP("Needs root to give files to other users; the shared-folder rules were not tested.");
    }
    QTemporaryDir dir;
    const QString root = Scratch(dir);
    QVERIFY(!root.isEmpty());
    const uid_t saver = byNobody ? kNobody : 0;
    const QString privateFolder = root + u"/private"_s, shared = root + u"/shared"_s;
    const QString secret = privateFolder + u"/secret.txt"_s;
    const auto path = [](const QString& name) { return QFile::encodeName(name); };
    QVERIFY(QDir().mkdir(privateFolder) && ::chmod(path(privateFolder), 0700) == 0 && Chown(privateFolder, saver, saver));
    QVERIFY(WriteFile(secret, kOld, 0600) && Chown(secret, saver, saver));
    QVERIFY(QDir().mkdir(shared) && Chown(shared, folderOwner, folderOwner) && ::chmod(path(shared), 01777) == 0);
    QString target = shared + u"/report.json"_s;
    QString written = secret;  // where the sheet lands when the save goes through
    switch (planted) {
    case Planted::LinkToFile:
        QVERIFY(::symlink("../private/secret.txt", path(target)) == 0 && Chown(target, plantedBy, plantedBy));
        break;
    case Planted::LinkToFolder:
        QVERIFY(::symlink("../private", path(shared + u"/out"_s)) == 0 && Chown(shared + u"/out"_s, plantedBy, plantedBy));
        target = shared + u"/out/new.txt"_s;
        written = privateFolder + u"/new.txt"_s;
        break;
    case Planted::OpenFile:
        QVERIFY(WriteFile(target, kOld, 0666) && Chown(target, plantedBy, plantedBy));
        written = target;
        break;
    }
    const QStringList sharedBefore = Entries(shared), privateBefore = Entries(privateFolder);

    QString error;
    const QString message = SaveAs(byNobody, target, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (reason.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(ReadBytes(written), kNew);
        QCOMPARE(Status(written).st_uid, planted == Planted::OpenFile ? uid_t(plantedBy) : saver);
        return;
    }
    QCOMPARE(message, u"Could not save \"%1\": %2"_s.arg(target, reason.arg(shared)));
    QCOMPARE(ReadBytes(planted == Planted::OpenFile ? target : secret), kOld);
    QCOMPARE(Entries(shared), sharedBefore);
    QCOMPARE(Entries(privateFolder), privateBefore);
    if (planted == Planted::OpenFile) QCOMPARE(Status(target).st_uid, uid_t(plantedBy));
}

void TestSheetFile::NameTakenMeanwhileIsLeftAlone_data()
{
    QTest::addColumn<bool>("existed");   // the name held a file when the save began
    QTest::addColumn<bool>("inFolder");  // opened in an open folder, as the batch program does
    QTest::newRow("a new name, by path") << false << false;
    QTest::newRow("a new name, in a folder") << false << true;
    QTest::newRow("an old file replaced by another, by path") << true << false;
}

void TestSheetFile::NameTakenMeanwhileIsLeftAlone()
{
    QFETCH(bool, existed);
    QFETCH(bool, inFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"SHEET.TXT"_s);
    const QByteArray rawPath = QFile::encodeName(path);
    if (existed) QVERIFY(WriteFile(path, kOld));
    const std::string folderPath = QFile::encodeName(dir.path()).toStdString();
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    const auto closeFolder = qScopeGuard([&] { ::close(folder); });
    std::string error;
    std::unique_ptr<SafeFile> file = inFolder ? SafeFile::OpenIn(folder, folderPath, "SHEET.TXT", error)
                                              : SafeFile::Open(rawPath.toStdString(), error);
    QVERIFY2(file, error.c_str());
    QVERIFY(file->Write(kNew.toStdString()));
    // Another program puts a file of its own under the name before this one is named.
    const QByteArray theirs = "their notes\n";
    // The old file is held open, so that the new one cannot be given its inode number again.
    const int old = existed ? ::open(rawPath.constData(), O_RDONLY) : -1;
    const auto closeOld = qScopeGuard([&] { if (old >= 0) ::close(old); });
    if (existed) QVERIFY(old >= 0 && ::unlink(rawPath.constData()) == 0);
    QVERIFY(WriteFile(path, theirs));

    QCOMPARE(QString::fromStdString(file->Commit()),
             u"Could not save \"%1\": another file took the name \"SHEET.TXT\" while the file was written, and was left as it is."_s
                 .arg(path));
    file.reset();
    QCOMPARE(ReadBytes(path), theirs);
    QCOMPARE(Entries(dir.path()), QStringList{u"SHEET.TXT"_s});
}

void TestSheetFile::FileInAFolderIsNeverFollowedNorTakenUnasked_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<QString>("reason");  // "" when the file is written
    QTest::newRow("a free name") << Holder::Nothing << QString();
    QTest::newRow("the file the caller may replace") << Holder::FileAsked << QString();
    QTest::newRow("a file the caller did not name")
        << Holder::FileNotAsked << u"the name is taken by another file."_s;
    QTest::newRow("another file than the one named")
        << Holder::FileOtherAsked << u"the name is taken by another file."_s;
    QTest::newRow("a link, even one the caller may replace")
        << Holder::Link << u"it is a link (to \"../elsewhere/thesis.txt\"), and a file of this folder is never written through a link."_s;
    QTest::newRow("a file with another name")
        << Holder::HardLink << u"the file has other names (hard links), and a file of this folder is never written through one."_s;
}

void TestSheetFile::FileInAFolderIsNeverFollowedNorTakenUnasked()
{
    QFETCH(Holder, holder);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(u"out"_s), elsewhere = dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkdir(out) && QDir().mkdir(elsewhere));
    const QString thesis = elsewhere + u"/thesis.txt"_s, sheet = out + u"/character-05.txt"_s;
    QVERIFY(WriteFile(thesis, kOld));
    const QByteArray rawSheet = QFile::encodeName(sheet);
    switch (holder) {
    case Holder::Nothing: break;
    case Holder::Link: QVERIFY(::symlink("../elsewhere/thesis.txt", rawSheet.constData()) == 0); break;
    case Holder::HardLink: QVERIFY(::link(QFile::encodeName(thesis).constData(), rawSheet.constData()) == 0); break;
    default: QVERIFY(WriteFile(sheet, kOld)); break;
    }
    std::optional<FileIdentity> asked;
    if (struct stat info {}; ::lstat(rawSheet.constData(), &info) == 0 && holder != Holder::FileNotAsked)
        asked = FileIdentity{info.st_dev, holder == Holder::FileOtherAsked ? info.st_ino + 1 : info.st_ino};
    const std::string folderPath = QFile::encodeName(out).toStdString();
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    const auto closeFolder = qScopeGuard([&] { ::close(folder); });

    std::string error, why;
    std::unique_ptr<SafeFile> file = SafeFile::OpenIn(folder, folderPath, "character-05.txt", error, &why, asked);
    if (!reason.isEmpty()) {
        QVERIFY(!file);
        QCOMPARE(QString::fromStdString(error), u"Could not save \"%1\": %2"_s.arg(sheet, reason));
        QCOMPARE(ReadBytes(thesis), kOld);
        if (holder != Holder::Link) QCOMPARE(ReadBytes(sheet), kOld);
        QCOMPARE(Entries(out), QStringList{u"character-05.txt"_s});
        return;
    }
    QVERIFY2(file, error.c_str());
    QVERIFY(file->Write(kNew.toStdString()));
    QCOMPARE(QString::fromStdString(file->Commit()), QString());
    QCOMPARE(ReadBytes(sheet), kNew);
    QCOMPARE(ReadBytes(thesis), kOld);
}

void TestSheetFile::RelativePathUnderADeepWorkingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int top = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(top >= 0);
    const int back = ::open(".", O_RDONLY | O_DIRECTORY);
    QVERIFY(back >= 0);
    const auto restore = qScopeGuard([&] {
        QVERIFY(::fchdir(back) == 0);
        ::close(back);
        RemoveUnder(top);
        ::close(top);
    });
    // A working folder whose own path is longer than the system takes at once.
    QVERIFY(::fchdir(top) == 0);
    const std::string part(200, 'd');
    for (int depth = 0; depth < 25; ++depth) QVERIFY(::mkdir(part.c_str(), 0755) == 0 && ::chdir(part.c_str()) == 0);
    QVERIFY(::mkdir("out", 0755) == 0);

    QCOMPARE(SaveSheet(u"out/ANNA.TXT"_s, kAnna), QString());
    QCOMPARE(SaveSheet(u"out/ANNA.TXT"_s, kAnna), QString());  // and over the old one
    const int saved = ::open("out/ANNA.TXT", O_RDONLY);
    QVERIFY(saved >= 0);
    QByteArray bytes(4096, '\0');
    bytes.resize(static_cast<int>(::read(saved, bytes.data(), bytes.size())));
    ::close(saved);
    QCOMPARE(bytes, kNew);
    QCOMPARE(Entries(u"out"_s), QStringList{u"ANNA.TXT"_s});
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--save") == 0) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) return 2;
        const QString message = SaveSheet(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(input.readAll()));
        std::fputs(message.toUtf8().constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSheetFile test;
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && test.Skipped() ? kSkippedExitCode : failures;
}

#include "TestSheetFile.moc"
