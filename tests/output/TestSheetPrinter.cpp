#include <QtTest>

#include <QGuiApplication>
#include <QPageLayout>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QThread>

#include <memory>

#include <cups/cups.h>

#include "PrintJobs.h"
#include "SheetExample.h"
#include "SheetFile.h"
#include "SheetPdf.h"
#include "SheetPrinter.h"
#include "ToolRun.h"

using namespace zenovaris;

// Two runs of this program, each in its own process, so that one never sees the other's print
// system:
//   TestSheetPrinter                      lays sheets out in PDF files and prints on a private
//                                         print system, in each state its queue can be in
//   TestSheetPrinter --no-print-system    checks what happens with no print system at all, and
//                                         with the print module missing or not loadable

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;
// The queue's driver file gives A4 a printable area from 36 pt below the top edge.
constexpr double kQueueTopMargin = 36;
// A saved PDF has A4 pages with margins of 10 pt, as a PDF printed by Qt's own printer had.
constexpr double kPdfMargin = 10;

const QString kAnna = QString::fromStdString(kAnnaSheet);

struct Word {
    QString Text;
    int Page = 0;  // from 1
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;  // points from the page's top left
};

// Reads every word of a PDF with its box, in reading order.
QList<Word> ReadWords(const QString& pdf, QString& error)
{
    const QString html = QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}, error));
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QList<Word> words;
    int page = 0;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        words.append({m.captured(5), page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// Counts the PDF's pages, those without words included.
int PageCount(const QString& pdf)
{
    QString error;
    return QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}, error)).count("<page ");
}

// Reads the PDF's text lines as laid out on the page, blank lines and repeated blanks dropped.
QStringList ReadLines(const QString& pdf, QString& error)
{
    const QString text = QString::fromUtf8(RunTool("pdftotext", {"-layout", pdf, "-"}, error));
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression("[\n\f]")))
        if (!line.trimmed().isEmpty()) lines.append(line.simplified());
    return lines;
}

QStringList WordTexts(const QList<Word>& words)
{
    QStringList texts;
    for (const Word& word : words) texts.append(word.Text);
    return texts;
}

// Checks that each printed line stands where its line number puts it: line `firstLine` of
// `lines` at `firstTop`, each further line one `lineSpacing` lower, its words in order, and
// no word anywhere else. A printout that drops or adds empty lines puts the lines after them
// at the wrong height.
void CheckLinesInPlace(const QList<Word>& words, const QStringList& lines, int firstLine,
                       double firstTop, double lineSpacing)
{
    QMap<int, QStringList> printed;  // line number the height gives -> its words
    for (const Word& word : words) {
        const double line = firstLine + (word.YMin - firstTop) / lineSpacing;
        QVERIFY2(qAbs(line - qRound(line)) < 0.1,
                 qPrintable(QString("\"%1\" stands %2 lines under the first line, between two lines")
                                .arg(word.Text).arg(line - firstLine)));
        printed[qRound(line)].append(word.Text);
    }
    QMap<int, QStringList> expected;
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) expected[i] = lines[i].simplified().split(' ');
    QCOMPARE(printed, expected);
}

// Checks a printout of Anna's sheet: one empty line under the top margin, then the sheet's lines
// in order, each at the height of its line number (the empty ones included), on one page.
void CheckAnnaPrintout(const QString& pdf, double topMargin)
{
    QString error;
    const QStringList lines = ReadLines(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList expected;
    for (const QString& line : kAnna.split("\r\n"))
        if (!line.isEmpty()) expected.append(line);
    QCOMPARE(lines, expected);

    const QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(words.size() > 10);
    QCOMPARE(words.first().Text, QStringLiteral("PERSONAL"));
    QCOMPARE(words.last().Page, 1);
    // Strength and Dexterity stand on consecutive lines, which gives the line spacing.
    const auto top = [&](const QString& text) {
        for (const Word& word : words)
            if (word.Text == text) return word.YMin;
        return -1.0;
    };
    const double lineSpacing = top("Dexterity:") - top("Strength:");
    QVERIFY(lineSpacing > 0);
    const double aboveFirst = words.first().YMin - topMargin;
    QVERIFY2(aboveFirst > 0.8 * lineSpacing && aboveFirst < 1.5 * lineSpacing,
             qPrintable(QString("the first line starts %1 pt under the margin; one line is %2 pt")
                            .arg(aboveFirst).arg(lineSpacing)));
    // The printout's line 0 is the empty line, so the sheet's line i is printed line i + 1.
    QStringList printedLines = kAnna.split("\r\n");
    printedLines.prepend(QString());
    CheckLinesInPlace(words, printedLines, 1, words.first().YMin, lineSpacing);
}

// Writes the sheets into one PDF file, with pages of `layout`; returns "" or what went wrong.
QString WritePdf(const QString& path, const QStringList& sheets, const QPageLayout& layout)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    SheetPdfWriter writer(&file, layout);
    for (const QString& sheet : sheets)
        if (!writer.AddSheet(sheet)) return "a sheet was not added: " + writer.ErrorString();
    if (!writer.Finish()) return "the document was not finished: " + writer.ErrorString();
    return {};
}

// Pages with margins of their own on every side, so a test sees which one it meets.
const QPageLayout kTestPage(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(20, 30, 40, 50));

// A device that takes `room` bytes and then fails every write, as a full disk does.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (size > room_) {
            setErrorString("No space left on device");
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

QMap<int, ipp_jstate_t> Jobs() { return PrintJobs(); }

}  // namespace

class TestSheetPrinter : public QObject {
    Q_OBJECT
public:
    bool Skipped() const { return skipped_; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void PrintsAnEmptyLineThenTheSheet();
    void WrapsLinesWiderThanThePage_data();
    void WrapsLinesWiderThanThePage();
    void GoesOnToNewPages();
    void StartsEachSheetOnANewPage();
    void GivesEachOfManySheetsItsPage();
    void KeepsEveryLineOnTheGrid();
    void KeepsTheTextAsTyped();
    void SetsGlyphsAtTheFacesOwnAdvances();
    void TellsADeviceThatFails_data();
    void TellsADeviceThatFails();
    void SavedPdfFailsAsASavedText();
    void PrintsOrTellsWhy_data();
    void PrintsOrTellsWhy();
    void HungPrintSystemIsToldTruly_data();
    void HungPrintSystemIsToldTruly();
    void BackgroundPrintAnswersItsReceiverOnly();

private:
    void SkipWithoutPdfToText();
    void SkipWithoutPrintSystem();
    QTemporaryDir dir_;
    QString printSystem_;  // the private print system's folder, "" when it did not start
    QString noPrintSystem_;  // why it did not start
    bool skipped_ = false;
};

void TestSheetPrinter::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Only the print system started here may be used: no other default destination.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QString error;
    printSystem_ = QString::fromLocal8Bit(RunTool(PRINT_SYSTEM_SCRIPT, {"start"}, error)).trimmed();
    if (!error.isEmpty()) noPrintSystem_ = error;
    const QString server = printSystem_.isEmpty() ? dir_.filePath("no-print-system.sock")
                                                  : printSystem_ + "/cups.sock";
    qputenv("CUPS_SERVER", QFile::encodeName(server));
}

void TestSheetPrinter::cleanupTestCase()
{
    if (printSystem_.isEmpty()) return;
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {"stop", printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSheetPrinter::SkipWithoutPrintSystem()
{
    if (printSystem_.isEmpty()) {
        skipped_ = true;
        QSKIP(qPrintable("The private print system could not be started, so printing was not tested: " +
                         noPrintSystem_));
    }
}

void TestSheetPrinter::SkipWithoutPdfToText()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        skipped_ = true;
        QSKIP("pdftotext (poppler-utils) is not installed, so the printout cannot be read back.");
    }
}

void TestSheetPrinter::PrintsAnEmptyLineThenTheSheet()
{
    SkipWithoutPdfToText();
    QCOMPARE(SaveSheetPdf(dir_.filePath("anna.pdf"), kAnna), QString());
    CheckAnnaPrintout(dir_.filePath("anna.pdf"), kPdfMargin);
}

void TestSheetPrinter::WrapsLinesWiderThanThePage_data()
{
    QTest::addColumn<QString>("line");
    QStringList words;
    for (int i = 1; i <= 150; ++i) words.append(QString("w%1").arg(i, 3, 10, QChar('0')));
    QTest::newRow("a line of many words breaks between words") << words.join(' ');
    QTest::newRow("a word wider than the page breaks inside it") << QString(400, u'M');
}

void TestSheetPrinter::WrapsLinesWiderThanThePage()
{
    QFETCH(QString, line);
    SkipWithoutPdfToText();
    const QString pdf = dir_.filePath("wide.pdf");
    QCOMPARE(WritePdf(pdf, {"Before\r\n" + line + "\r\nAfter"}, kTestPage), QString());

    QString error;
    QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(words.size() >= 4);
    QCOMPARE(words.takeFirst().Text, QStringLiteral("Before"));
    QCOMPARE(words.takeLast().Text, QStringLiteral("After"));
    const double right = kTestPage.paintRect(QPageLayout::Point).right();
    QSet<int> lineTops;
    for (const Word& word : words) {
        QVERIFY2(word.XMax <= right + 0.5, qPrintable(word.Text + " runs past the right margin"));
        lineTops.insert(qRound(word.YMin));
    }
    QVERIFY2(lineTops.size() >= 2, "the wide line was not wrapped");
    if (line.contains(' '))
        QCOMPARE(WordTexts(words), line.split(' '));  // no word cut in two
    else
        QCOMPARE(WordTexts(words).join(QString()), line);
}

void TestSheetPrinter::GoesOnToNewPages()
{
    SkipWithoutPdfToText();
    QStringList lines;
    for (int i = 1; i <= 200; ++i) lines.append(QString("Line %1").arg(i, 3, 10, QChar('0')));
    const QString pdf = dir_.filePath("long.pdf");
    QCOMPARE(WritePdf(pdf, {lines.join("\r\n")}, kTestPage), QString());

    QString error;
    const QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Every line once, in order, and nothing else: no page numbers or headers.
    QCOMPARE(WordTexts(words).join(' '), lines.join(' '));
    QVERIFY2(words.last().Page >= 2, "200 lines fit on one page?");
    const QRectF area = kTestPage.paintRect(QPageLayout::Point);
    for (const Word& word : words)
        QVERIFY2(word.YMax <= area.bottom() + 0.5, qPrintable(word.Text + " runs past the bottom margin"));
    // A later page starts at its top, with no empty line of its own.
    const double lineSpacing = words[3].YMin - words[1].YMin;
    for (const Word& word : words) {
        if (word.Page == 2) {
            QVERIFY(word.YMin - area.top() < 0.5 * lineSpacing);
            break;
        }
    }
}

// Many sheets in one PDF: each starts on a page of its own, at the top with its empty line, and
// looks there as it would alone.
void TestSheetPrinter::StartsEachSheetOnANewPage()
{
    SkipWithoutPdfToText();
    QStringList longLines;
    for (int i = 1; i <= 200; ++i) longLines.append(QString("Line %1").arg(i, 3, 10, QChar('0')));
    const QString pdf = dir_.filePath("many.pdf");
    // Breaks after the long sheet's last line start no empty page.
    QCOMPARE(WritePdf(pdf, {kAnna, longLines.join("\r\n") + "\r\n\r\n", kAnna}, kTestPage), QString());

    QString error;
    const QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QList<Word> first, last;
    QStringList middle;
    const int lastPage = words.last().Page;
    for (const Word& word : words) {
        if (word.Page == 1) first.append(word);
        else if (word.Page == lastPage) last.append(word);
        else middle.append(word.Text);
    }
    QCOMPARE(middle.join(' '), longLines.join(' '));
    QCOMPARE(PageCount(pdf), lastPage);  // no page without words
    // The third sheet is the first again, word for word and box for box, on its own page.
    QCOMPARE(last.size(), first.size());
    for (int i = 0; i < first.size(); ++i) {
        QCOMPARE(last[i].Text, first[i].Text);
        QCOMPARE(last[i].YMin, first[i].YMin);
        QCOMPARE(last[i].XMin, first[i].XMin);
    }
    // The long sheet's first line stands where Anna's does: one empty line under the top.
    for (const Word& word : words) {
        if (word.Page == 2) {
            QCOMPARE(word.Text, QStringLiteral("Line"));
            QCOMPARE(word.YMin, first.first().YMin);
            break;
        }
    }
}

// More sheets than one node of the page tree holds: every page in its place.
void TestSheetPrinter::GivesEachOfManySheetsItsPage()
{
    SkipWithoutPdfToText();
    QStringList sheets;
    for (int i = 1; i <= 600; ++i) sheets.append(QString("Sheet %1\r\nZAS Form 2").arg(i));
    const QString pdf = dir_.filePath("600.pdf");
    QCOMPARE(WritePdf(pdf, sheets, kTestPage), QString());
    QCOMPARE(PageCount(pdf), 600);
    QString error;
    for (const int page : {1, 256, 257, 512, 513, 600}) {
        const QString text = QString::fromUtf8(
            RunTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"}, error));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(text.simplified(), QString("Sheet %1 ZAS Form 2").arg(page));
    }
}

// Wrapped lines, a word broken inside, lines in faces of other heights and the pages they run
// onto: every line stands on the page's grid of one line pitch, nothing is lost or repeated.
void TestSheetPrinter::KeepsEveryLineOnTheGrid()
{
    SkipWithoutPdfToText();
    QStringList words;
    for (int i = 1; i <= 150; ++i) words.append(QString("w%1").arg(i, 3, 10, QChar('0')));
    // A line in a script whose face is taller than the sheet's must not push the next one down.
    QString sheet = kAnna + "\r\n" + words.join(' ') + "\r\n" + QString(400, u'M') + "\r\n" +
                    QString::fromUtf8("Tall \xe4\xb8\xad\xe6\x96\x87 line");
    for (int i = 1; i <= 60; ++i) sheet += QString("\r\nLine %1").arg(i);
    const QString pdf = dir_.filePath("grid.pdf");
    QCOMPARE(WritePdf(pdf, {sheet}, kTestPage), QString());

    QString error;
    const QList<Word> ours = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(ours.last().Page >= 2);
    QString printed, typed = sheet;
    for (const Word& word : ours) printed += word.Text;
    typed.remove(QRegularExpression("\\s"));
    QCOMPARE(printed, typed);
    // The pitch is that of two consecutive sheet lines, the grid starts one line under the top.
    const auto top = [&](const QString& text) {
        for (const Word& word : ours)
            if (word.Text == text) return word.YMin;
        return -1.0;
    };
    const double pitch = top("Dexterity:") - top("Strength:");
    QVERIFY(pitch > 0);
    const double areaTop = kTestPage.paintRect(QPageLayout::Point).top();
    for (const Word& word : ours) {
        const double line = (word.YMin - ours.first().YMin) / pitch;
        QVERIFY2(qAbs(line - qRound(line)) < 0.05,
                 qPrintable(QString("\"%1\" on page %2 stands between two lines").arg(word.Text).arg(word.Page)));
        QVERIFY2(word.YMin >= areaTop - 0.5, qPrintable(word.Text + " stands above the top margin"));
    }
}

// Read back from the PDF, the text is what was typed: letters that the font joins into one
// glyph (fi, fl, ffi) and letters beyond ASCII included.
void TestSheetPrinter::KeepsTheTextAsTyped()
{
    SkipWithoutPdfToText();
    const QStringList lines{"Rifle-1 Officer Sniffle Waffle", QString::fromUtf8("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m \xc3\x9f \xe2\x86\x92")};
    const QString pdf = dir_.filePath("typed.pdf");
    QCOMPARE(WritePdf(pdf, {lines.join("\r\n")}, kTestPage), QString());
    QString error;
    const QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(WordTexts(words).join(' '), lines.join(' '));
}

// Each word is as wide as its face makes it at the sheet's size: glyph positions rounded to whole
// points (or hinted at 9 pixels) would widen the lines by a twentieth and wrap them early.
void TestSheetPrinter::SetsGlyphsAtTheFacesOwnAdvances()
{
    SkipWithoutPdfToText();
    QString error;
    const QString face = QString::fromUtf8(RunTool("fc-match", {"-f", "%{file}", "Sans:style=Book"}, error)).trimmed();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QRawFont raw(face, 9);  // 9 pt on a page measured in points
    QVERIFY(raw.isValid());
    QCOMPARE(SaveSheetPdf(dir_.filePath("advances.pdf"), kAnna), QString());
    const QList<Word> words = ReadWords(dir_.filePath("advances.pdf"), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    int checked = 0;
    for (const Word& word : words) {
        if (!QStringList{"PERSONAL", "UNIVERSAL", "PERSONALITY", "Intelligence:", "Education:"}.contains(word.Text)) continue;
        const QList<quint32> glyphs = raw.glyphIndexesForString(word.Text);
        double width = 0;
        for (const QPointF advance : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics | QRawFont::KernedAdvances))
            width += advance.x();
        QVERIFY2(qAbs(word.XMax - word.XMin - width) < 0.2,
                 qPrintable(QString("%1 is %2 pt wide, its face makes it %3").arg(word.Text).arg(word.XMax - word.XMin).arg(width)));
        ++checked;
    }
    QCOMPARE(checked, 5);
}

void TestSheetPrinter::TellsADeviceThatFails_data()
{
    QTest::addColumn<qint64>("room");  // bytes the device takes before it fails
    QTest::addColumn<int>("sheets");
    QTest::newRow("a device that fails at once") << qint64(0) << 1;
    QTest::newRow("a device that fails after the first pages") << qint64(40000) << 50;
}

// A failed write is told by AddSheet from then on and by Finish, with the device's reason.
void TestSheetPrinter::TellsADeviceThatFails()
{
    QFETCH(qint64, room);
    QFETCH(int, sheets);
    FillingDevice device(room);
    SheetPdfWriter writer(&device);
    int added = 0;
    while (added < sheets && writer.AddSheet(kAnna)) ++added;
    QVERIFY2(added < sheets, "every sheet was taken by a device that failed");
    QVERIFY(!writer.AddSheet(kAnna));
    QVERIFY(!writer.Finish());
    QCOMPARE(writer.ErrorString(), QStringLiteral("No space left on device"));
}

// A PDF is saved with the text's rules: the same message for the same fault, nothing left behind.
void TestSheetPrinter::SavedPdfFailsAsASavedText()
{
    const QString path = dir_.filePath("missing/anna.pdf");
    QCOMPARE(SaveSheetPdf(path, kAnna), SaveSheet(path, kAnna));
    QVERIFY(!QFileInfo::exists(dir_.filePath("missing")));
    QCOMPARE(SaveSheetPdf(dir_.filePath("anna.pdf"), kAnna), QString());
    QFile file(dir_.filePath("anna.pdf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
}

void TestSheetPrinter::PrintsOrTellsWhy_data()
{
    QTest::addColumn<QString>("state");    // the queue's state (print-system.sh set)
    QTest::addColumn<QByteArray>("printerVariable");  // PRINTER, or empty for none
    QTest::addColumn<QString>("message");  // what the user is told
    QTest::addColumn<QString>("job");      // printed, waiting, cancelled or none
    QTest::newRow("a queue that accepts jobs: the printout arrives")
        << "accepting" << QByteArray() << QString() << "printed";
    QTest::newRow("a queue that rejects jobs")
        << "rejecting" << QByteArray()
        << R"(Could not print the sheet on the printer "sheet": the printer is not accepting jobs.)" << "none";
    QTest::newRow("a paused queue: the sheet waits in it")
        << "paused" << QByteArray()
        << R"(The sheet waits in the queue of the printer "sheet", which is paused: it is printed once the printer is resumed.)"
        << "waiting";
    QTest::newRow("a queue that refuses this user: no job is made")
        << "denied" << QByteArray()
        << R"(Could not print the sheet on the printer "sheet": the print job could not be created (Not allowed to print).)"
        << "none";
    QTest::newRow("a print system that refuses the document: the job is cancelled")
        << "small" << QByteArray()
        << R"(Could not print the sheet on the printer "sheet": the print system did not take the whole sheet (Request Entity Too Large).)"
        << "cancelled";
    QTest::newRow("no queue, so no default printer")
        << "missing" << QByteArray() << "No default printer is set up, so the sheet was not printed." << "none";
    QTest::newRow("a default printer named by PRINTER that does not exist")
        << "accepting" << QByteArray("nowhere")
        << R"(Could not print the sheet: the default printer "nowhere" is not set up in the print system.)"
        << "none";
    QTest::newRow("the print system stopped")
        << "stopped" << QByteArray()
        << "Could not print the sheet: the print system is not running or cannot be reached." << "none";
    // %job stands for the job's name, as the print system's own tools show it.
    QTest::newRow("a device that fails: the job stops, and that is told")
        << "failing" << QByteArray()
        << R"(The printer "sheet" stopped printing the sheet with an error: the sheet (job %job) waits in its queue until the printer is put right and the job is started again.)"
        << "stopped";
}

void TestSheetPrinter::PrintsOrTellsWhy()
{
    QFETCH(QString, state);
    QFETCH(QByteArray, printerVariable);
    QFETCH(QString, message);
    QFETCH(QString, job);
    SkipWithoutPrintSystem();
    SkipWithoutPdfToText();
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {"set", printSystem_, state}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (!printerVariable.isEmpty()) qputenv("PRINTER", printerVariable);
    const QString told = PrintSheetOnDefaultPrinter(kAnna);
    qunsetenv("PRINTER");
    if (message.contains("%job")) message.replace("%job", "sheet-" + QString::number(Jobs().keys().value(0)));
    QCOMPARE(told, message);

    const QString printout = printSystem_ + "/out/sheet.pdf";
    if (job == "printed") {
        RunTool(PRINT_SYSTEM_SCRIPT, {"wait", printSystem_, "30"}, error, 40000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(Jobs().values(), QList<ipp_jstate_t>{IPP_JSTATE_COMPLETED});
        CheckAnnaPrintout(printout, kQueueTopMargin);
        return;
    }
    QVERIFY2(!QFileInfo::exists(printout), "a sheet was printed");
    if (state == "stopped") return;  // nobody to ask about jobs
    const QList<ipp_jstate_t> jobs = Jobs().values();
    if (job == "waiting") {
        QCOMPARE(jobs.size(), 1);
        QVERIFY2(jobs.first() == IPP_JSTATE_PENDING || jobs.first() == IPP_JSTATE_HELD,
                 qPrintable(QString("the job is in state %1").arg(jobs.first())));
    } else if (job == "cancelled") {
        QCOMPARE(jobs, QList<ipp_jstate_t>{IPP_JSTATE_CANCELED});
    } else if (job == "stopped") {
        QCOMPARE(jobs, QList<ipp_jstate_t>{IPP_JSTATE_STOPPED});
    } else {
        QCOMPARE(jobs, QList<ipp_jstate_t>());
    }
}

void TestSheetPrinter::HungPrintSystemIsToldTruly_data()
{
    QTest::addColumn<int>("stage");       // where the scheduler hangs (a PrintStage); -1 before the print
    QTest::addColumn<QString>("message");  // %job stands for the job's name
    QTest::addColumn<QString>("printed");  // none, once, or "at most once"
    const QString notAnswering =
        "Could not print the sheet: the print system is not answering (no answer in 2 seconds). The sheet was not "
        "sent, so it will not print; print it again once the print system answers.";
    const QString mayPrint =
        R"(The print system stopped answering while it was taking the sheet for the printer "sheet" (no answer in 2 seconds). The sheet may still print, as job %job, once the print system answers again, so it was not sent again.)";
    QTest::newRow("hung before the print: not sent, never printed") << -1 << notAnswering << "none";
    QTest::newRow("hung once the job was made: it may print, once at most")
        << int(PrintStage::JobMade) << mayPrint << "at most once";
    QTest::newRow("hung once the whole sheet went out: it prints once, when the print system goes on")
        << int(PrintStage::DocumentSent) << mayPrint << "once";
}

// A scheduler that hangs (stopped, as an overloaded or stuck one stands) gets no longer than the
// bound, and the message says truly whether the sheet may still print; once the scheduler goes
// on, the sheet prints once or never, as told, and never twice.
void TestSheetPrinter::HungPrintSystemIsToldTruly()
{
    QFETCH(int, stage);
    QFETCH(QString, message);
    QFETCH(QString, printed);
    SkipWithoutPrintSystem();
    SkipWithoutPdfToText();
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {"set", printSystem_, "accepting"}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PrintOptions options;
    options.AnswerWithin = std::chrono::seconds(2);
    options.OnStage = [&](PrintStage reached) {
        if (int(reached) == stage) RunTool(PRINT_SYSTEM_SCRIPT, {"hang", printSystem_}, error);
    };
    if (stage < 0) RunTool(PRINT_SYSTEM_SCRIPT, {"hang", printSystem_}, error);
    QElapsedTimer timer;
    timer.start();
    const QString told = PrintSheetOnDefaultPrinter(kAnna, options);
    const qint64 waited = timer.elapsed();
    RunTool(PRINT_SYSTEM_SCRIPT, {"resume", printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(waited < 8000, qPrintable(QString("the print gave up after %1 ms").arg(waited)));

    const QString printout = printSystem_ + "/out/sheet.pdf";
    if (printed == "once") {
        RunTool(PRINT_SYSTEM_SCRIPT, {"wait", printSystem_, "30"}, error, 40000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        CheckAnnaPrintout(printout, kQueueTopMargin);
    } else {
        // Time for the scheduler to take up what it was sent while it stood.
        QTest::qWait(3000);
    }
    const QMap<int, ipp_jstate_t> jobs = Jobs();
    if (message.contains("%job")) message.replace("%job", "sheet-" + QString::number(jobs.keys().value(0)));
    QCOMPARE(told, message);
    const int completed = static_cast<int>(jobs.values().count(IPP_JSTATE_COMPLETED));
    QCOMPARE(QFileInfo::exists(printout), completed > 0);
    if (printed == "none") QCOMPARE(completed, 0);
    if (printed == "once") QCOMPARE(completed, 1);
    QVERIFY2(completed <= 1, "the sheet was printed twice");
    QVERIFY(jobs.size() <= 1);
}

// A print in the background gives its message to its receiver's thread; a receiver gone by then
// gets nothing, and a program that ends waits for the print no longer than its bound.
void TestSheetPrinter::BackgroundPrintAnswersItsReceiverOnly()
{
    SkipWithoutPrintSystem();
    QString error;
    RunTool(PRINT_SYSTEM_SCRIPT, {"set", printSystem_, "accepting"}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QObject receiver;
    QStringList answers;
    bool onItsThread = false;
    PrintSheetInBackground(kAnna, &receiver, [&](const QString& message) {
        answers << message;
        onItsThread = QThread::currentThread() == receiver.thread();
    });
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(answers, QStringList{QString()}, 20000);
    QVERIFY(onItsThread);
    QTRY_COMPARE(receiver.children().size(), 0);  // nothing left behind

    RunTool(PRINT_SYSTEM_SCRIPT, {"hang", printSystem_}, error);
    auto gone = std::make_unique<QObject>();
    bool called = false;
    PrintOptions options;
    options.AnswerWithin = std::chrono::seconds(2);
    PrintSheetInBackground(kAnna, gone.get(), [&](const QString&) { called = true; }, options);
    gone.reset();
    QElapsedTimer timer;
    timer.start();
    FinishPrintsInBackground();
    const qint64 waited = timer.elapsed();
    RunTool(PRINT_SYSTEM_SCRIPT, {"resume", printSystem_}, error);
    QVERIFY2(waited < 8000, qPrintable(QString("the end waited %1 ms").arg(waited)));
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

// With no print system, a message at once, never a hang.
class TestNoPrintSystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void NoPrintSystemGivesAMessage();
    void FindsThePrintModuleOrTellsWhy_data();
    void FindsThePrintModuleOrTellsWhy();

private:
    QTemporaryDir dir_;
};

void TestNoPrintSystem::initTestCase()
{
    QVERIFY(dir_.isValid());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    qputenv("CUPS_SERVER", QFile::encodeName(dir_.filePath("cups.sock")));  // nothing listens
}

void TestNoPrintSystem::NoPrintSystemGivesAMessage()
{
    QCOMPARE(PrintSheetOnDefaultPrinter(kAnna),
             QStringLiteral("Could not print the sheet: the print system is not running or cannot be reached."));
}

void TestNoPrintSystem::FindsThePrintModuleOrTellsWhy_data()
{
    // Two folders to look in; the module is put in the second, as in an installed program.
    QTest::addColumn<QString>("module");   // none, garbage, other (a library without the entry), real
    QTest::addColumn<QString>("message");  // %1 the first folder, %2 the second; a trailing * stands
                                           // for the loader's own words
    QTest::newRow("no module in either folder")
        << "none"
        << "Could not print the sheet: the program's print module zenovaris-print.so is not installed (it "
           "was looked for in %1 and %2).";
    QTest::newRow("a file that is no library")
        << "garbage" << "Could not print the sheet: the program's print module %2/zenovaris-print.so could not be loaded (*";
    QTest::newRow("a library of another version")
        << "other"
        << "Could not print the sheet: the program's print module %2/zenovaris-print.so could not be loaded (it is "
           "not this version's print module).";
    QTest::newRow("the module in the second folder prints")
        << "real" << "Could not print the sheet: the print system is not running or cannot be reached.";
}

void TestNoPrintSystem::FindsThePrintModuleOrTellsWhy()
{
    QFETCH(QString, module);
    QFETCH(QString, message);
    const QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QString first = folders.filePath("program");
    const QString second = folders.filePath("lib");
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    const QString installed = second + "/zenovaris-print.so";
    if (module == "garbage") {
        QFile file(installed);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a library\n") > 0);
    } else if (module == "other") {
        QVERIFY(QFile::copy(OTHER_PRINT_MODULE, installed));
    } else if (module == "real") {
        QVERIFY(QFile::copy(PrintModuleFolders().first() + "/zenovaris-print.so", installed));
    }
    const QString told = PrintSheetWithModuleIn({first, second}, kAnna);
    QString expected = message;
    expected.replace("%1", first).replace("%2", second);
    if (expected.endsWith(u'*')) {
        expected.chop(1);
        QVERIFY2(told.startsWith(expected) && told.endsWith(").") && told.size() > expected.size() + 2,
                 qPrintable(told));
    } else {
        QCOMPARE(told, expected);
    }
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    if (arguments.removeAll("--no-print-system") > 0) {
        TestNoPrintSystem test;
        return QTest::qExec(&test, arguments);
    }
    TestSheetPrinter test;
    const int failures = QTest::qExec(&test, arguments);
    return failures == 0 && test.Skipped() ? kSkippedExitCode : failures;
}

#include "TestSheetPrinter.moc"
