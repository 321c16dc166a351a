// What a user can throw at the window beyond the ordinary: enormous and strange names, boxes
// pasted full, and save paths that cannot be written. The program must keep running, keep what is
// already on disk, and tell every failure in one message.

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>

#include <unistd.h>

#include "Form1.h"
#include "ScriptedSource.h"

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

// A real window whose career the dice decide, with the outside world in the test's hands.
class Window {
public:
    Window()
    {
        form_ = std::make_unique<Form1>(std::make_unique<SeededSource>(20240607));
        form_->SetSaveChooser([this](QWidget*) { return chosen_; });
        form_->SetSheetPrint([this](const QString& text) {
            printed_ = text;
            return printError_;
        });
        form_->SetReporter([this](const QString& message) { reports_ << message; });
        form_->show();
    }

    bool Exposed() { return QTest::qWaitForWindowExposed(form_.get()); }

    template <typename T = QWidget>
    T* Get(const char* name) const
    {
        T* widget = form_->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) qFatal("no control named %s", name);
        return widget;
    }

    const CharacterRecord& Record() const { return form_->Record(); }
    QString Box(const char* name) const { return BoxText(Get<QPlainTextEdit>(name)); }
    QPushButton* Button(const char* name) const { return Get<QPushButton>(name); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

    // Plays careers, choosing at random among what is open, until the name is asked for.
    bool PlayToTheName()
    {
        std::mt19937 choices(7);
        for (int click = 0; click < 20000; ++click) {
            if (Button("Command2")->isEnabled()) return true;
            if (Record().Dead != 0 || click == 0) {
                Click("Command1");
                continue;
            }
            bool clicked = false;
            for (const char* name : {"List1", "List2", "List3"}) {
                auto* list = Get<QListWidget>(name);
                if (!list->isEnabled() || list->count() == 0) continue;
                QListWidgetItem* item = list->item(static_cast<int>(choices() % static_cast<unsigned>(list->count())));
                list->scrollToItem(item);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                clicked = true;
                break;
            }
            if (clicked) continue;
            const char* button = (choices() % 3 == 0 && Button("Command7")->isEnabled()) ? "Command7" : "Command6";
            Click(button);
        }
        return false;
    }

    // Pastes a text over the whole of a box's content, as a user would with the keyboard.
    void PasteOver(QWidget* box, const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    // Names the character and views its sheet.
    bool View(const QString& name)
    {
        PasteOver(Get<QLineEdit>("Text3"), name);
        Click("Command2");
        return Get<QPlainTextEdit>("Text4")->isVisible();
    }

    // Saves to `path`; returns the messages shown.
    QStringList Save(const QString& path)
    {
        chosen_ = path;
        reports_.clear();
        Click("Command3");
        return reports_;
    }

    QStringList Print(const QString& error)
    {
        printError_ = error;
        reports_.clear();
        Click("Command4");
        return reports_;
    }

    QString Printed() const { return printed_; }

    // The sheet is still shown, with Save and Print open: the window goes on after a failure.
    bool SheetStillShown() const
    {
        return Get<QPlainTextEdit>("Text4")->isVisible() && Button("Command3")->isEnabled() &&
               Button("Command4")->isEnabled() && !Button("Command2")->isEnabled();
    }

private:
    std::unique_ptr<Form1> form_;
    QString chosen_;
    QString printed_;
    QString printError_;
    QStringList reports_;
};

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
    std::unique_ptr<Window> window_;
    std::unique_ptr<QTemporaryDir> folder_;
};

void TestBadInput::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    window_ = std::make_unique<Window>();
    QVERIFY(window_->Exposed());
    QVERIFY2(window_->PlayToTheName(), "no career reached the name step");
}

void TestBadInput::cleanup()
{
    window_.reset();
    folder_.reset();
}

void TestBadInput::StrangeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("100 000 characters, kept whole") << QString(100000, u'N');
    QTest::newRow("control characters") << u"Ann\u0001\u0007\u001b[31m\u007f\tLee\u0008"_s;
    QTest::newRow("right-to-left text") << u"שלום עולם مرحبا"_s;
    QTest::newRow("right-to-left override and marks") << u"\u202eevil\u202c \u200fמ\u200e"_s;
    QTest::newRow("mixed directions and digits") << u"Ann 12 שלום 34 مرحبا."_s;
    QTest::newRow("combining marks and astral characters") << u"Zoë Z\u0308\u0301 😀𝔘"_s;
    QTest::newRow("only blanks") << u"   "_s;
    QTest::newRow("a NUL character") << QString(u"A\0B"_s);
    QTest::newRow("looks like the sheet's end") << u"ZAS Form 2\r\nZAS Form 2"_s;
}

void TestBadInput::StrangeName()
{
    QFETCH(QString, name);
    Window& w = *window_;
    QVERIFY(w.View(name));
    const QString held = w.Get<QLineEdit>("Text3")->text();
    QCOMPARE(held, name);
    QCOMPARE(QString::fromStdString(w.Record().CharacterName), name);
    const QString sheet = w.Box("Text4");
    QVERIFY(sheet.startsWith(u"PERSONAL DATA\r\n\r\nNAME: "_s + name + u"\r\n\r\n"_s));
    QVERIFY(sheet.endsWith(u"ZAS Form 2"_s));

    // The file holds the sheet box's text as UTF-8, byte for byte, and nothing is told.
    const QString path = folder_->filePath(u"strange.TXT"_s);
    QCOMPARE(w.Save(path), QStringList{});
    QCOMPARE(ReadFile(path), (sheet + u"\r\n"_s).toUtf8());
    QCOMPARE(QString::fromUtf8(ReadFile(path)), sheet + u"\r\n"_s);
    QCOMPARE(w.Print({}), QStringList{});
    QCOMPARE(w.Printed(), sheet);

    // And the window goes on: a new character starts as always.
    w.Click("Command1");
    QVERIFY(w.Get<QListWidget>("List1")->isEnabled());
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
    Window& w = *window_;
    const QString big = BigText(kMegabyte, oneLine);
    if (!sheetBox) {
        w.PasteOver(w.Get<QPlainTextEdit>("Text1"), big);
        QCOMPARE(w.Box("Text1"), big);
    }
    QVERIFY(w.View(u"Anna"_s));
    if (sheetBox) {
        w.PasteOver(w.Get<QPlainTextEdit>("Text4"), big);
        QCOMPARE(w.Box("Text4"), big);
    } else {
        // The skills block is the box's text followed by one break, whatever it holds.
        QVERIFY(w.Box("Text4").contains(u"\r\nSKILLS\r\n\r\n"_s + big + u"\r\n"_s));
        QVERIFY(w.Box("Text4").endsWith(u"ZAS Form 2"_s));
    }
    const QString sheet = w.Box("Text4");
    QVERIFY(sheet.size() >= kMegabyte);

    // Saving over an existing file twice leaves one copy, complete.
    const QString path = folder_->filePath(u"big.TXT"_s);
    QVERIFY(WriteFile(path, "an older sheet\r\n"));
    QCOMPARE(w.Save(path), QStringList{});
    QCOMPARE(w.Save(path), QStringList{});
    QCOMPARE(ReadFile(path), (sheet + u"\r\n"_s).toUtf8());
    QCOMPARE(w.Print({}), QStringList{});
    QCOMPARE(w.Printed(), sheet);
    QVERIFY(w.SheetStillShown());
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
    Window& w = *window_;
    QVERIFY(w.View(u"Anna"_s));
    QVERIFY(QDir(folder_->path()).mkpath(u"folder"_s));
    QVERIFY(WriteFile(folder_->filePath(u"folder/inside.TXT"_s), "a file in the folder\r\n"));
    QVERIFY(WriteFile(folder_->filePath(u"kept.TXT"_s), "a sheet saved before\r\n"));
    const QMap<QString, QByteArray> before = FilesUnder(folder_->path());
    const QString sheet = w.Box("Text4");
    const CharacterRecord record = w.Record();

    const QStringList reports = w.Save(folder_->filePath(target));
    QVERIFY2(OneClearMessage(reports, named), qPrintable(reports.join(u" | "_s)));
    QCOMPARE(FilesUnder(folder_->path()), before);
    QCOMPARE(w.Box("Text4"), sheet);
    QCOMPARE(w.Record().CharacterName, record.CharacterName);
    QCOMPARE(w.Record().Cash, record.Cash);
    QVERIFY(w.SheetStillShown());

    // The next save to a good place works.
    const QString good = folder_->filePath(u"good.TXT"_s);
    QCOMPARE(w.Save(good), QStringList{});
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
    Window& w = *window_;
    const QString disk = folder_->filePath(u"disk"_s);
    QVERIFY(QDir().mkpath(disk));
    FullDisk full(disk);
    if (const QString why = full.Mount(); !why.isEmpty()) QSKIP(qPrintable(why));

    QVERIFY(w.View(u"Anna"_s));
    const QString sheet = w.Box("Text4");
    const QString path = QDir(disk).filePath(u"sheet.TXT"_s);
    QCOMPARE(w.Save(path), QStringList{});
    const QByteArray saved = ReadFile(path);
    QCOMPARE(saved, (sheet + u"\r\n"_s).toUtf8());
    QVERIFY(full.Fill());

    // Over the old file: one message, and the old file is whole.
    w.PasteOver(w.Get<QPlainTextEdit>("Text4"), BigText(32 * 1024, false));
    QStringList reports = w.Save(path);
    QVERIFY2(OneClearMessage(reports, path), qPrintable(reports.join(u" | "_s)));
    QCOMPARE(ReadFile(path), saved);

    // A small sheet to a new file: one message, and no empty or partial file is left.
    w.PasteOver(w.Get<QPlainTextEdit>("Text4"), u"ZAS Form 2"_s);
    const QString fresh = QDir(disk).filePath(u"new.TXT"_s);
    reports = w.Save(fresh);
    QVERIFY2(OneClearMessage(reports, fresh), qPrintable(reports.join(u" | "_s)));
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList({u"filler"_s, u"sheet.TXT"_s}));
    QCOMPARE(ReadFile(path), saved);
    QVERIFY(w.SheetStillShown());
}

void TestBadInput::PrintThatFails()
{
    Window& w = *window_;
    QVERIFY(w.View(u"Anna"_s));
    const QString sheet = w.Box("Text4");
    const QString error = u"Could not print the sheet: the printer \"office\" could not start the document."_s;
    QCOMPARE(w.Print(error), QStringList{error});
    QCOMPARE(w.Print(error), QStringList{error});
    QCOMPARE(w.Box("Text4"), sheet);
    QVERIFY(w.SheetStillShown());
    QCOMPARE(w.Print({}), QStringList{});
    QCOMPARE(w.Printed(), sheet);
}

QTEST_MAIN(TestBadInput)
#include "TestBadInput.moc"
