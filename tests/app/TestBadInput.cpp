// What a user can throw at the window beyond the ordinary: enormous and strange names, boxes
// pasted full, and save paths that cannot be written. The program must keep running, keep what is
// already on disk, and tell every failure in one message.

#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>

#include <unistd.h>

#include "Form1Driver.h"

using namespace zenovaris;

using namespace Qt::StringLiterals;

namespace {

constexpr int kMegabyte = 1 << 20;

// Every file under a folder with its bytes, to show that a failed save touched nothing.
QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, it.fileInfo().isDir() ? QByteArray("<folder>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>")));
    }
    return files;
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Runs a program to its end; returns its exit code, or -1 when it could not run.
int Run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30000)) return -1;
    if (output != nullptr) *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Text of about `size` characters: lines of words, or one line with no break at all.
QString BigText(int size, bool oneLine)
{
    const QString line = u"Jack Of All Trades-12 Ж ש 中 "_s;
    QString text;
    text.reserve(size + line.size() + 2);
    while (text.size() < size) text += oneLine ? line : line + u"\r\n"_s;
    return text;
}

// Names the character by pasting over the name box, and views its sheet.
bool NameAndView(Form1Driver& driver, const QString& name)
{
    driver.PasteOver("Text3", name);
    driver.Click("Command2");
    return driver.Get("Text4")->isVisible();
}

// The sheet is still shown, with Save and Print open: the window goes on after a failure.
bool SheetStillShown(const Form1Driver& driver)
{
    return driver.Get("Text4")->isVisible() && driver.Enabled("Command3") && driver.Enabled("Command4") &&
           !driver.Enabled("Command2");
}

// A message for the user: one sentence on one line.
bool OneClearMessage(const QStringList& reports, const QString& mustName)
{
    if (reports.size() != 1) return false;
    const QString& message = reports.first();
    return !message.isEmpty() && !message.contains(u'\n') && message.endsWith(u'.') && message.contains(mustName);
}

}  // namespace

class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void StrangeName_data();
    void StrangeName();
    void BoxesOfAMegabyte_data();
    void BoxesOfAMegabyte();
    void SaveThatCannotBeMade_data();
    void SaveThatCannotBeMade();
    void SaveOnAFullDisk();
    void PrintThatFails();

private:
    std::unique_ptr<Form1Driver> driver_;
    std::unique_ptr<QTemporaryDir> folder_;
};

void TestBadInput::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // A real window whose career the dice decide, with the outside world in the test's hands.
    driver_ = std::make_unique<Form1Driver>(std::make_unique<SeededSource>(20240607));
    QVERIFY(driver_->Exposed());
    driver_->AnswerSaves(QString());
    driver_->AnswerPrints(QString());
    driver_->KeepMessages();
    std::mt19937 choices(7);
    QVERIFY2(driver_->PlayToNameAtRandom(choices), "no career reached the name step");
}

void TestBadInput::cleanup()
{
    driver_.reset();
    folder_.reset();
}

void TestBadInput::StrangeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("held");  // as the name box holds it: breaks and tabs are spaces
    const auto row = [](const char* what, const QString& name, const QString& held = QString()) {
        QTest::newRow(what) << name << (held.isNull() ? name : held);
    };
    row("100 000 characters, kept whole", QString(100000, u'N'));
    row("control characters", u"Ann\u0001\u0007\u001b[31m\u007f\tLee\u0008"_s, u"Ann\u0001\u0007\u001b[31m\u007f Lee\u0008"_s);
    row("right-to-left text", u"שלום עולם مرحبا"_s);
    row("right-to-left override and marks", u"\u202eevil\u202c \u200fמ\u200e"_s);
    row("mixed directions and digits", u"Ann 12 שלום 34 مرحبا."_s);
    row("combining marks and astral characters", u"Zoë Z\u0308\u0301 😀𝔘"_s);
    row("only blanks", u"   "_s);
    row("a NUL character", QString(u"A\0B"_s));
    row("looks like the sheet's end", u"ZAS Form 2\r\nZAS Form 2"_s, u"ZAS Form 2 ZAS Form 2"_s);
}

void TestBadInput::StrangeName()
{
    QFETCH(QString, name);
    QFETCH(QString, held);
    Form1Driver& w = *driver_;
    QVERIFY(NameAndView(w, name));
    QCOMPARE(w.Get<QLineEdit>("Text3")->text(), held);
    name = held;  // the sheet, the file and the printout go by the name as held
    QCOMPARE(QString::fromStdString(w.Record().CharacterName), name);
    const QString sheet = w.Caption("Text4");
    QVERIFY(sheet.startsWith(u"PERSONAL DATA\r\n\r\nNAME: "_s + name + u"\r\n\r\n"_s));
    QVERIFY(sheet.endsWith(u"ZAS Form 2"_s));

    // The file holds the sheet box's text as UTF-8, byte for byte, and nothing is told.
    const QString path = folder_->filePath(u"strange.TXT"_s);
    QCOMPARE(w.SaveTo(path), QStringList{});
    QCOMPARE(ReadFile(path), (sheet + u"\r\n"_s).toUtf8());
    QCOMPARE(QString::fromUtf8(ReadFile(path)), sheet + u"\r\n"_s);
    QCOMPARE(w.PrintWith({}), QStringList{});
    QCOMPARE(w.Printed(), QStringList{sheet});

    // And the window goes on: a new character starts as always.
    w.Click("Command1");
    QVERIFY(w.Enabled("List1"));
    QVERIFY(w.Get<QLineEdit>("Text3")->text().isEmpty());
}

void TestBadInput::BoxesOfAMegabyte_data()
{
    QTest::addColumn<bool>("sheetBox");  // else the skills box, before View
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("skills box of 1 MB in short lines") << false << false;
    QTest::newRow("skills box of 1 MB in one line") << false << true;
    QTest::newRow("sheet box of 1 MB in short lines") << true << false;
    QTest::newRow("sheet box of 1 MB in one line") << true << true;
}

void TestBadInput::BoxesOfAMegabyte()
{
    QFETCH(bool, sheetBox);
    QFETCH(bool, oneLine);
    Form1Driver& w = *driver_;
    const QString big = BigText(kMegabyte, oneLine);
    if (!sheetBox) {
        w.PasteOver("Text1", big);
        QCOMPARE(w.Caption("Text1"), big);
    }
    QVERIFY(NameAndView(w, u"Anna"_s));
    if (sheetBox) {
        w.PasteOver("Text4", big);
        QCOMPARE(w.Caption("Text4"), big);
    } else {
        // The skills block is the box's text followed by one break, whatever it holds.
        QVERIFY(w.Caption("Text4").contains(u"\r\nSKILLS\r\n\r\n"_s + big + u"\r\n"_s));
        QVERIFY(w.Caption("Text4").endsWith(u"ZAS Form 2"_s));
    }
    const QString sheet = w.Caption("Text4");
    QVERIFY(sheet.size() >= kMegabyte);

    // Saving over an existing file twice leaves one copy, complete.
    const QString path = folder_->filePath(u"big.TXT"_s);
    QVERIFY(WriteFile(path, "an older sheet\r\n"));
    QCOMPARE(w.SaveTo(path), QStringList{});
    QCOMPARE(w.SaveTo(path), QStringList{});
    QCOMPARE(ReadFile(path), (sheet + u"\r\n"_s).toUtf8());
    QCOMPARE(w.PrintWith({}), QStringList{});
    QCOMPARE(w.Printed(), QStringList{sheet});
    QVERIFY(SheetStillShown(w));
}

void TestBadInput::SaveThatCannotBeMade_data()
{
    QTest::addColumn<QString>("target");  // under the temporary folder
    QTest::addColumn<QString>("named");   // what the message must name
    QTest::newRow("a folder that does not exist") << u"missing/sheet.TXT"_s << u"missing"_s;
    QTest::newRow("a path that names a folder") << u"folder"_s << u"folder"_s;
    QTest::newRow("a path that names a folder, with a slash") << u"folder/"_s << u"folder"_s;
    QTest::newRow("a folder that is a file") << u"kept.TXT/sheet.TXT"_s << u"kept.TXT"_s;
}

void TestBadInput::SaveThatCannotBeMade()
{
    QFETCH(QString, target);
    QFETCH(QString, named);
    Form1Driver& w = *driver_;
    QVERIFY(NameAndView(w, u"Anna"_s));
    QVERIFY(QDir(folder_->path()).mkpath(u"folder"_s));
    QVERIFY(WriteFile(folder_->filePath(u"folder/inside.TXT"_s), "a file in the folder\r\n"));
    QVERIFY(WriteFile(folder_->filePath(u"kept.TXT"_s), "a sheet saved before\r\n"));
    const QMap<QString, QByteArray> before = FilesUnder(folder_->path());
    const QString sheet = w.Caption("Text4");
    const CharacterRecord record = w.Record();

    const QStringList reports = w.SaveTo(folder_->filePath(target));
    QVERIFY2(OneClearMessage(reports, named), qPrintable(reports.join(u" | "_s)));
    QCOMPARE(FilesUnder(folder_->path()), before);
    QCOMPARE(w.Caption("Text4"), sheet);
    QCOMPARE(w.Record().CharacterName, record.CharacterName);
    QCOMPARE(w.Record().Cash, record.Cash);
    QVERIFY(SheetStillShown(w));

    // The next save to a good place works.
    const QString good = folder_->filePath(u"good.TXT"_s);
    QCOMPARE(w.SaveTo(good), QStringList{});
    QCOMPARE(ReadFile(good), (sheet + u"\r\n"_s).toUtf8());
}

// A small filesystem of its own, filled to the last byte; unmounted whatever happens.
class FullDisk {
public:
    explicit FullDisk(const QString& mountPoint) : mountPoint_(mountPoint) {}
    ~FullDisk()
    {
        if (mounted_) Run(u"umount"_s, {mountPoint_});
    }

    // Returns "" once mounted, else why not.
    QString Mount()
    {
        if (geteuid() != 0) return u"mounting a small filesystem needs root"_s;
        QString output;
        if (Run(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=64k"_s, u"tmpfs"_s, mountPoint_}, &output) != 0)
            return u"a tmpfs cannot be mounted here: "_s + output;
        mounted_ = true;
        return {};
    }

    // Writes a filler file until the filesystem refuses more.
    bool Fill()
    {
        QFile filler(QDir(mountPoint_).filePath(u"filler"_s));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
        return true;
    }

private:
    QString mountPoint_;
    bool mounted_ = false;
};

void TestBadInput::SaveOnAFullDisk()
{
    Form1Driver& w = *driver_;
    const QString disk = folder_->filePath(u"disk"_s);
    QVERIFY(QDir().mkpath(disk));
    FullDisk full(disk);
    if (const QString why = full.Mount(); !why.isEmpty()) QSKIP(qPrintable(why));

    QVERIFY(NameAndView(w, u"Anna"_s));
    const QString sheet = w.Caption("Text4");
    const QString path = QDir(disk).filePath(u"sheet.TXT"_s);
    QCOMPARE(w.SaveTo(path), QStringList{});
    const QByteArray saved = ReadFile(path);
    QCOMPARE(saved, (sheet + u"\r\n"_s).toUtf8());
    QVERIFY(full.Fill());

    // Over the old file: one message, and the old file is whole.
    w.PasteOver("Text4", BigText(32 * 1024, false));
    QStringList reports = w.SaveTo(path);
    QVERIFY2(OneClearMessage(reports, path), qPrintable(reports.join(u" | "_s)));
    QCOMPARE(ReadFile(path), saved);

    // A small sheet to a new file: one message, and no empty or partial file is left.
    w.PasteOver("Text4", u"ZAS Form 2"_s);
    const QString fresh = QDir(disk).filePath(u"new.TXT"_s);
    reports = w.SaveTo(fresh);
    QVERIFY2(OneClearMessage(reports, fresh), qPrintable(reports.join(u" | "_s)));
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList({u"filler"_s, u"sheet.TXT"_s}));
    QCOMPARE(ReadFile(path), saved);
    QVERIFY(SheetStillShown(w));
}

void TestBadInput::PrintThatFails()
{
    Form1Driver& w = *driver_;
    QVERIFY(NameAndView(w, u"Anna"_s));
    const QString sheet = w.Caption("Text4");
    const QString error = u"Could not print the sheet: the printer \"office\" could not start the document."_s;
    QCOMPARE(w.PrintWith(error), QStringList{error});
    QCOMPARE(w.PrintWith(error), QStringList{error});
    QCOMPARE(w.Caption("Text4"), sheet);
    QVERIFY(SheetStillShown(w));
    QCOMPARE(w.PrintWith({}), QStringList{});
    QCOMPARE(w.Printed(), QStringList{sheet});
}

QTEST_MAIN(TestBadInput)
#include "TestBadInput.moc"
