#include <QtTest>

#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include "SheetExample.h"
#include "SheetFile.h"
#include "SheetPdf.h"
#include "SheetPrinter.h"

// Two runs of this program, each in its own process because the printing library keeps the
// print server it first talked to:
//   TestSheetPrinter                      prints to PDF files and on a private print system
//   TestSheetPrinter --no-print-system    checks what happens with no print system at all

namespace {

// CTest's SKIP_RETURN_CODE for this test: a case that could not run is reported, not passed.
constexpr int kSkippedExitCode = 77;
// The queue's driver file gives A4 a printable area from 36 pt below the top edge.
constexpr double kQueueTopMargin = 36;

const QString kAnna = QString::fromStdString(kAnnaSheet);

struct Word {
    QString Text;
    int Page = 0;  // from 1
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;  // points from the page's top left
};

// Runs a program to the end and returns its standard output, or sets `error`.
QByteArray Run(const QString& program, const QStringList& arguments, QString& error,
               int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        error = program + " could not be run: " + process.errorString();
        return {};
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        error = program + " did not finish in time";
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return {};
    }
    return process.readAllStandardOutput();
}

// Reads every word of a PDF with its box, in reading order.
QList<Word> ReadWords(const QString& pdf, QString& error)
{
    const QString html = QString::fromUtf8(Run("pdftotext", {"-bbox", pdf, "-"}, error));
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

// Reads the PDF's text lines as laid out on the page, blank lines and repeated blanks dropped.
QStringList ReadLines(const QString& pdf, QString& error)
{
    const QString text = QString::fromUtf8(Run("pdftotext", {"-layout", pdf, "-"}, error));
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

// A printer that writes a PDF file, so the printout can be read back without a print system.
void UsePdfFile(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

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
    void ReportsADocumentThatCannotStart();
    void PdfStartsEachSheetOnANewPage();
    void PdfIsLaidOutAsThePrintout();
    void SavedPdfFailsAsASavedText();
    void PrintsOnTheDefaultPrinter();

private:
    void SkipWithoutPdfToText();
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
    printSystem_ = QString::fromLocal8Bit(Run(PRINT_SYSTEM_SCRIPT, {"start"}, error)).trimmed();
    if (!error.isEmpty()) noPrintSystem_ = error;
    // Set before anything asks for a printer: the server is read once per process.
    const QString server = printSystem_.isEmpty() ? dir_.filePath("no-print-system.sock")
                                                  : printSystem_ + "/cups.sock";
    qputenv("CUPS_SERVER", QFile::encodeName(server));
}

void TestSheetPrinter::cleanupTestCase()
{
    if (printSystem_.isEmpty()) return;
    QString error;
    Run(PRINT_SYSTEM_SCRIPT, {"stop", printSystem_}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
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
    QPrinter printer(QPrinter::HighResolution);
    UsePdfFile(printer, dir_.filePath("anna.pdf"));
    QCOMPARE(PrintSheet(kAnna, printer), QString());
    CheckAnnaPrintout(dir_.filePath("anna.pdf"), printer.pageLayout().paintRect(QPageLayout::Point).top());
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
    QPrinter printer(QPrinter::HighResolution);
    UsePdfFile(printer, pdf);
    QCOMPARE(PrintSheet("Before\r\n" + line + "\r\nAfter", printer), QString());

    QString error;
    QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(words.size() >= 4);
    QCOMPARE(words.takeFirst().Text, QStringLiteral("Before"));
    QCOMPARE(words.takeLast().Text, QStringLiteral("After"));
    const double right = printer.pageLayout().paintRect(QPageLayout::Point).right();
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
    QPrinter printer(QPrinter::HighResolution);
    UsePdfFile(printer, pdf);
    QCOMPARE(PrintSheet(lines.join("\r\n"), printer), QString());

    QString error;
    const QList<Word> words = ReadWords(pdf, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Every line once, in order, and nothing else: no page numbers or headers.
    QCOMPARE(WordTexts(words).join(' '), lines.join(' '));
    QVERIFY2(words.last().Page >= 2, "200 lines fit on one page?");
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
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

void TestSheetPrinter::ReportsADocumentThatCannotStart()
{
    QPrinter printer(QPrinter::HighResolution);
    const QString path = dir_.filePath("missing/anna.pdf");
    UsePdfFile(printer, path);
    const QString message = PrintSheet(kAnna, printer);
    QVERIFY2(message.startsWith("Could not print the sheet"), qPrintable(message));
    QVERIFY2(message.contains(path), qPrintable(message));
}

// Many sheets in one PDF: each starts on a page of its own, at the top with its empty line, and
// looks there as it would alone.
void TestSheetPrinter::PdfStartsEachSheetOnANewPage()
{
    SkipWithoutPdfToText();
    QStringList longLines;
    for (int i = 1; i <= 200; ++i) longLines.append(QString("Line %1").arg(i, 3, 10, QChar('0')));
    const QString pdf = dir_.filePath("many.pdf");
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        SheetPdfWriter writer(&file);
        QVERIFY(writer.AddSheet(kAnna));
        QVERIFY(writer.AddSheet(longLines.join("\r\n") + "\r\n\r\n"));  // trailing breaks: no empty page
        QVERIFY(writer.AddSheet(kAnna));
        QVERIFY(writer.Finish());
        QCOMPARE(writer.ErrorString(), QString());
    }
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
    QVERIFY2(lastPage >= 4, "the long sheet fits on one page?");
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

// The PDF of a sheet and the printout on a PDF printer of the same paper are the same pages.
void TestSheetPrinter::PdfIsLaidOutAsThePrintout()
{
    SkipWithoutPdfToText();
    QStringList words;
    for (int i = 1; i <= 150; ++i) words.append(QString("w%1").arg(i, 3, 10, QChar('0')));
    const QString sheet = kAnna + "\r\n" + words.join(' ') + "\r\n" + QString(400, u'M');
    QPrinter printer(QPrinter::HighResolution);
    UsePdfFile(printer, dir_.filePath("printed.pdf"));
    QCOMPARE(PrintSheet(sheet, printer), QString());
    QCOMPARE(SaveSheetPdf(dir_.filePath("saved.pdf"), sheet), QString());

    QString error;
    const QList<Word> printed = ReadWords(dir_.filePath("printed.pdf"), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<Word> saved = ReadWords(dir_.filePath("saved.pdf"), error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(saved.size(), printed.size());
    for (int i = 0; i < saved.size(); ++i) {
        QCOMPARE(saved[i].Text, printed[i].Text);
        QCOMPARE(saved[i].Page, printed[i].Page);
        QCOMPARE(saved[i].XMin, printed[i].XMin);
        QCOMPARE(saved[i].YMin, printed[i].YMin);
    }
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

void TestSheetPrinter::PrintsOnTheDefaultPrinter()
{
    if (printSystem_.isEmpty()) {
        skipped_ = true;
        QSKIP(qPrintable("The private print system could not be started, so printing on a default "
                         "printer was not tested: " + noPrintSystem_));
    }
    SkipWithoutPdfToText();
    QCOMPARE(PrintSheetOnDefaultPrinter(kAnna), QString());
    QString error;
    Run(PRINT_SYSTEM_SCRIPT, {"wait", printSystem_, "30"}, error, 40000);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    CheckAnnaPrintout(printSystem_ + "/out/sheet.pdf", kQueueTopMargin);
}

// With no print system, there is no default printer: a message at once, never a hang.
class TestNoPrintSystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void NoDefaultPrinterGivesAMessage();
    void UnnamedPrinterCannotStart();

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

void TestNoPrintSystem::NoDefaultPrinterGivesAMessage()
{
    QCOMPARE(PrintSheetOnDefaultPrinter(kAnna),
             QStringLiteral("No default printer is set up, so the sheet was not printed."));
}

void TestNoPrintSystem::UnnamedPrinterCannotStart()
{
    QPrinter printer;  // no default to fall back on: QPrinter still calls itself valid
    const QString message = PrintSheet(kAnna, printer);
    QVERIFY2(message.startsWith("Could not print the sheet"), qPrintable(message));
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
