// Every text reaches paper: each script (those with no installed face among them), right-to-left
// and joined scripts, combining marks (a hundred thousand in a row among them), zero-width
// characters, emoji, a very long line and a very long word, an empty sheet and one of nothing but
// breaks, written into the window's sheet box and sent through Save as PDF and Print, and given
// to the batch program as a name for --pdf and --out. The program keeps running, the file or the
// job arrives, the PDF is sound with its fonts embedded, where a face covers the script the text
// reads back, and the sheet holds the name stream-safe.
#include <QtTest>

#include <QDateTime>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include "BatchProgramRun.h"
#include "Form1Driver.h"
#include "ToolRun.h"

using namespace zenovaris;

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;

// Whether pango or cairo is loaded in this process.
bool PaperLibrariesLoaded()
{
    QFile maps(u"/proc/self/maps"_qs);
    if (!maps.open(QIODevice::ReadOnly)) return true;
    const QByteArray mapped = maps.readAll();
    return mapped.contains("/libpango") || mapped.contains("/libcairo");
}

// The text with what pdftotext cannot be asked to keep taken out: white space (its line and
// word breaks are its own), format characters (direction marks, zero-width characters) and
// the difference between composed and decomposed or presentation forms.
QString Comparable(const QString& text)
{
    QString kept;
    for (const QChar c : text.normalized(QString::NormalizationForm_KC))
        if (!c.isSpace() && c.category() != QChar::Other_Format) kept += c;
    return kept;
}

// Checks one PDF: qpdf finds it sound, every font in it is embedded, the lines around the text
// are there, and the text reads back when `readsBack`.
void CheckPdf(const QString& pdf, const QString& text, bool readsBack)
{
    QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(pdf + " was not written"));
    QString error;
    RunTool(u"qpdf"_qs, {u"--check"_qs, pdf}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString fonts = QString::fromUtf8(RunTool(u"pdffonts"_qs, {pdf}, error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    static const QRegularExpression row(uR"(\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)"_qs);
    for (const QString& line : fonts.split(u'\n').mid(2)) {
        if (line.trimmed().isEmpty()) continue;
        const QRegularExpressionMatch m = row.match(line);
        QVERIFY2(m.hasMatch() && m.captured(1) == u"yes"_qs, qPrintable("a font is not embedded: " + line));
    }
    const QString printed = QString::fromUtf8(RunTool(u"pdftotext"_qs, {pdf, u"-"_qs}, error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(printed.contains(u"Before"_qs) && printed.contains(u"After"_qs), qPrintable("lines were lost: " + printed.left(300)));
    if (readsBack)
        QVERIFY2(Comparable(printed).contains(Comparable(text)), qPrintable("the text did not read back: " + printed.left(300)));
}

// The glyphs a PDF's pages draw, from its content streams written out plainly (qpdf --qdf): one
// a byte of a literal string (a simple font), one every four digits of a hexadecimal one (a
// font of two-byte glyph numbers), as the drawing module's PDFs give them.
qsizetype GlyphsDrawn(const QByteArray& pdf)
{
    qsizetype glyphs = 0;
    static const QRegularExpression shown(uR"((\[(?:[^\]\\]|\\.)*\]\s*TJ)|(\((?:[^()\\]|\\.)*\)\s*Tj)|(<[0-9A-Fa-f]*>\s*Tj))"_qs);
    static const QRegularExpression pieces(uR"(\(((?:[^()\\]|\\.)*)\)|<([0-9A-Fa-f]*)>)"_qs);
    static const QRegularExpression escape(uR"(\\([0-7]{1,3}|.))"_qs);
    const QString text = QString::fromLatin1(pdf);
    for (auto show = shown.globalMatch(text); show.hasNext();) {
        for (auto piece = pieces.globalMatch(show.next().captured(0)); piece.hasNext();) {
            const QRegularExpressionMatch m = piece.next();
            if (m.capturedStart(1) >= 0) glyphs += QString(m.captured(1)).replace(escape, u"x"_qs).size();
            else glyphs += m.captured(2).size() / 4;
        }
    }
    return glyphs;
}

}  // namespace

class TestPaperScripts : public QObject {
    Q_OBJECT
public:
    bool Skipped() const { return skipped_; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void LoadsPangoAndCairoOnlyOnFirstUse();
    void EveryTextReachesPaper_data();
    void EveryTextReachesPaper();
    void LongNameBreaksWithoutHyphens();
    void PdfsSayWhenTheyWereMade();

private:
    QTemporaryDir dir_;
    QString printSystem_;  // the private print system's folder, "" when it did not start
    QString noPrintSystem_;
    bool skipped_ = false;
};

void TestPaperScripts::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Qt's text engine in the sheet box says so for every script no face covers, many times a
    // row; the box shows boxes there, as it should. Any other message still reaches the log.
    static QtMessageHandler testHandler = nullptr;
    testHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.contains(u"OpenType support missing"_qs)) testHandler(type, context, message);
    });
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            skipped_ = true;
            QSKIP(qPrintable(QString::fromLatin1(tool) + " is not installed, so the PDFs cannot be checked."));
        }
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QString error;
    printSystem_ = QString::fromLocal8Bit(RunTool(PRINT_SYSTEM_SCRIPT, {u"start"_qs}, error)).trimmed();
    if (!error.isEmpty()) noPrintSystem_ = error;
    qputenv("CUPS_SERVER", QFile::encodeName(printSystem_.isEmpty() ? dir_.filePath(u"none.sock"_qs)
                                                                    : printSystem_ + u"/cups.sock"_qs));
}

void TestPaperScripts::cleanupTestCase()
{
    if (printSystem_.isEmpty()) return;
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {u"stop"_qs, printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The window starts, plays and shows its sheet without pango or cairo; the first PDF save
// brings them in. Runs first: later tests load them for good.
void TestPaperScripts::LoadsPangoAndCairoOnlyOnFirstUse()
{
    QVERIFY2(!PaperLibrariesLoaded(), "pango or cairo is loaded before the window is made");
    Form1Driver driver;
    driver.KeepMessages();
    QVERIFY2(!PaperLibrariesLoaded(), "the window loads pango or cairo at start");
    driver.PlayToName();
    driver.TypeName(u"Kim"_qs);
    driver.Click("Command2");
    QVERIFY2(!PaperLibrariesLoaded(), "pango or cairo was loaded before the sheet went to paper");
    const QString pdf = dir_.filePath(u"kim.pdf"_qs);
    driver.Form().SetSaveChooser([pdf](QWidget*) { return Form1::SaveChoice(pdf, Form1::PdfFilter()); });
    driver.Click("Command3");
    QCOMPARE(driver.Told(), QStringList());
    QVERIFY(PaperLibrariesLoaded());
}

void TestPaperScripts::EveryTextReachesPaper_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readsBack");  // an installed face covers it (DejaVu, WenQuanYi)
    QTest::addColumn<QString>("sheetName");  // what the batch program's sheet holds as the name
    const auto row = [](const char* name, const char* utf8, bool readsBack) {
        QTest::newRow(name) << QString::fromUtf8(utf8) << readsBack << QString::fromUtf8(utf8);
    };
    // Indic and South-East Asian scripts: no face here, so boxes, never a crash.
    row("Devanagari", "हिन्दी नाम", false);
    row("Tamil", "தமிழ்", false);
    row("Khmer", "ខ្មែរ", false);
    row("Sinhala", "සිංහල", false);
    row("Bengali", "বাংলা", false);
    row("Telugu", "తెలుగు", false);
    row("Kannada", "ಕನ್ನಡ", false);
    row("Malayalam", "മലയാളം", false);
    row("Gujarati", "ગુજરાતી", false);
    row("Gurmukhi", "ਪੰਜਾਬੀ", false);
    // Right to left and joined, in their own order.
    row("Arabic, joined", "مرحبا بالعالم", true);
    row("Hebrew", "שלום עולם", true);
    row("Arabic and Latin in one line", "NAME: مرحبا Kim", true);
    // The lam-alef ligature carries its two letters in order, but pdftotext hands them back
    // the wrong way round inside a right-to-left run: it cannot be read back here.
    row("Arabic lam-alef ligature", "سلام", false);
    row("Chinese", "中文名字", true);
    row("Greek and Cyrillic", "Ωμέγα Жуков", true);
    row("combining marks", "e\xcc\x81 a\xcc\x88 n\xcc\x83 Z\xcc\xb5\xcc\xb6", true);
    row("zero-width characters", "a\xe2\x80\x8b" "b\xe2\x80\x8d" "c\xef\xbb\xbf" "d\xe2\x80\x8c" "e", true);
    row("emoji, a face for some only", "\xf0\x9f\x98\x80\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", false);
    const QString longLine = QString(u"Longname "_qs).repeated(1111) + u"x"_qs;
    QTest::newRow("a line of 10 000 characters") << longLine << true << longLine;
    const QString longerLine = QString(u"Longname "_qs).repeated(55555) + u"x"_qs;
    QTest::newRow("a line of 500 000 characters") << longerLine << true << longerLine;
    const QString longWord = u"Long"_qs + QString(u"a"_qs).repeated(100000);
    QTest::newRow("a word of 100 000 letters") << longWord << true << longWord;
    // Stacked so high that pdftotext reads the marks as lines of their own. The sheet holds a
    // joiner after every 30 marks; the window's box is taken as it is and made so on paper.
    const QString acute(QChar(0x0301));
    QTest::newRow("a name of 100 000 combining marks")
        << u"a"_qs + acute.repeated(100000) << false
        << u"a"_qs + (acute.repeated(30) + QChar(0x034F)).repeated(3333) + acute.repeated(10);
    QTest::newRow("an empty sheet") << QString() << true << QString();
    QTest::newRow("nothing but line breaks") << QString(u"\n"_qs).repeated(200) << true << QString();
}

void TestPaperScripts::EveryTextReachesPaper()
{
    QFETCH(QString, text);
    QFETCH(bool, readsBack);
    QFETCH(QString, sheetName);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"\\W+"_qs), u"-"_qs);

    // The window: the text written into the sheet box between two lines of its own.
    Form1Driver driver;
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_qs);
    driver.Click("Command2");
    const QString boxText = u"Before\n"_qs + text + u"\nAfter"_qs;
    driver.Get<QPlainTextEdit>("Text4")->setPlainText(boxText);

    const QString saved = dir_.filePath(tag + u".pdf"_qs);
    driver.Form().SetSaveChooser([saved](QWidget*) { return Form1::SaveChoice(saved, Form1::PdfFilter()); });
    driver.Click("Command3");
    QCOMPARE(driver.Told(), QStringList());
    CheckPdf(saved, text, readsBack);
    if (QTest::currentTestFailed()) return;

    if (printSystem_.isEmpty()) {
        skipped_ = true;
        qWarning("The private print system could not be started, so Print was not tested: %s", qPrintable(noPrintSystem_));
    } else {
        QString error;
        RunTool(PRINT_SYSTEM_SCRIPT, {u"set"_qs, printSystem_, u"accepting"_qs}, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        driver.Click("Command4");
        RunTool(PRINT_SYSTEM_SCRIPT, {u"wait"_qs, printSystem_, u"60"_qs}, error, 70000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The print is out until the job has been watched; Print is held till then, and only
        // then would a word about it have come.
        QTRY_VERIFY_WITH_TIMEOUT(driver.Get<QWidget>("Command4")->isEnabled(), 30000);
        QCOMPARE(driver.Told(), QStringList());
        CheckPdf(printSystem_ + u"/out/sheet.pdf"_qs, text, readsBack);
        if (QTest::currentTestFailed()) return;
    }
    // The window is still there, with the sheet as it was.
    QVERIFY(driver.Form().isVisible());
    QCOMPARE(driver.Get<QPlainTextEdit>("Text4")->toPlainText(), boxText);

    // The batch program: the text as every character's name, where a name can hold it (one
    // line, not empty).
    if (text.isEmpty() || text.contains(u'\n')) return;
    QFile names(dir_.filePath(tag + u".names"_qs));
    QVERIFY(names.open(QIODevice::WriteOnly) && names.write(text.toUtf8() + '\n') > 0);
    names.close();
    const QString batchPdf = tag + u"-batch.pdf"_qs;
    const Outcome run = Run({u"--count"_qs, u"3"_qs, u"--seed"_qs, u"5"_qs, u"--names"_qs, names.fileName(), u"--pdf"_qs, batchPdf,
                             u"--out"_qs, tag + u"-sheets"_qs},
                            dir_.path());
    QCOMPARE(run.ExitCode, 0);
    const QByteArray sheet = ReadFile(dir_.filePath(tag + u"-sheets/character-1.txt"_qs));
    QVERIFY2(sheet.contains("\r\nNAME: " + sheetName.toUtf8() + "\r\n"), "the sheet does not hold the name as it should");
    // The sheet's first lines are "PERSONAL DATA" and the name: Before and After stand for them.
    QString error;
    const QString pdf = dir_.filePath(batchPdf);
    RunTool(u"qpdf"_qs, {u"--check"_qs, pdf}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Read in the order drawn: a tower of marks over the heading would be read in among its words.
    const QString drawn = QString::fromUtf8(RunTool(u"pdftotext"_qs, {u"-raw"_qs, pdf, u"-"_qs}, error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(drawn.count(u"PERSONAL DATA"_qs), 3);
    const QString printed = QString::fromUtf8(RunTool(u"pdftotext"_qs, {pdf, u"-"_qs}, error));
    if (readsBack) QCOMPARE(Comparable(printed).count(Comparable(u"NAME:"_qs + text)), 3);
}

// A name of 2 000 characters with no space in it is broken into lines where the page ends, and
// each line holds only the name's own characters: no hyphen is drawn at a break.
void TestPaperScripts::LongNameBreaksWithoutHyphens()
{
    QString name;
    for (int i = 0; i < 200; ++i) name += QString::number(i % 10) + u"Abcdefghi"_qs;
    Form1Driver driver;
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_qs);
    driver.Click("Command2");
    driver.Get<QPlainTextEdit>("Text4")->setPlainText(u"Before\n"_qs + name + u"\nAfter"_qs);
    const QString saved = dir_.filePath(u"unbroken.pdf"_qs);
    driver.Form().SetSaveChooser([saved](QWidget*) { return Form1::SaveChoice(saved, Form1::PdfFilter()); });
    driver.Click("Command3");
    QCOMPARE(driver.Told(), QStringList());
    CheckPdf(saved, name, true);
    if (QTest::currentTestFailed()) return;
    // A hyphen at a break is a glyph that the text read back does not show, so the glyphs are counted.
    QString error;
    const QString plain = dir_.filePath(u"unbroken-plain.pdf"_qs);
    RunTool(u"qpdf"_qs, {u"--qdf"_qs, u"--object-streams=disable"_qs, saved, plain}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(GlyphsDrawn(ReadFile(plain)), qsizetype(6 + name.size() + 5));
}

// The window's PDF says it was made when it was saved; the batch program's, when the run began,
// or at SOURCE_DATE_EPOCH where that is set, so a build can make the same bytes again.
void TestPaperScripts::PdfsSayWhenTheyWereMade()
{
    const auto created = [](const QString& pdf) {
        QString error;
        const QString info = QString::fromUtf8(RunTool(u"pdfinfo"_qs, {u"-isodates"_qs, pdf}, error));
        const QRegularExpressionMatch m = QRegularExpression(u"CreationDate:\\s+(\\S+)"_qs).match(info);
        return m.hasMatch() ? QDateTime::fromString(m.captured(1), Qt::ISODate) : QDateTime();
    };
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    Form1Driver driver;
    driver.KeepMessages();
    driver.PlayToName();
    driver.TypeName(u"Kim"_qs);
    driver.Click("Command2");
    const QString saved = dir_.filePath(u"dated.pdf"_qs);
    driver.Form().SetSaveChooser([saved](QWidget*) { return Form1::SaveChoice(saved, Form1::PdfFilter()); });
    driver.Click("Command3");
    QCOMPARE(driver.Told(), QStringList());
    const QDateTime window = created(saved);
    QVERIFY2(window >= before && window <= QDateTime::currentDateTimeUtc().addSecs(1), qPrintable(window.toString(Qt::ISODate)));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"SOURCE_DATE_EPOCH"_qs);
    QCOMPARE(Run({u"--count"_qs, u"2"_qs, u"--seed"_qs, u"1"_qs, u"--pdf"_qs, u"now.pdf"_qs}, dir_.path(), environment).ExitCode, 0);
    const QDateTime now = created(dir_.filePath(u"now.pdf"_qs));
    QVERIFY2(now >= before && now <= QDateTime::currentDateTimeUtc().addSecs(1), qPrintable(now.toString(Qt::ISODate)));
    environment.insert(u"SOURCE_DATE_EPOCH"_qs, u"1700000000"_qs);
    for (const QString& file : {u"fixed-1.pdf"_qs, u"fixed-2.pdf"_qs}) {
        QCOMPARE(Run({u"--count"_qs, u"2"_qs, u"--seed"_qs, u"1"_qs, u"--pdf"_qs, file}, dir_.path(), environment).ExitCode, 0);
        QCOMPARE(created(dir_.filePath(file)), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    }
    QCOMPARE(ReadFile(dir_.filePath(u"fixed-1.pdf"_qs)), ReadFile(dir_.filePath(u"fixed-2.pdf"_qs)));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPaperScripts test;
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && test.Skipped() ? kSkippedExitCode : failures;
}

#include "TestPaperScripts.moc"
