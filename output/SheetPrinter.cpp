#include "SheetPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextLayout>

namespace {

// Names where the sheet was going, for messages: " on the printer ..." or " to the file ...".
QString Where(const QPrinter& printer)
{
    if (!printer.printerName().isEmpty())
        return QStringLiteral(" on the printer \"%1\"").arg(printer.printerName());
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral(" to the file \"%1\"").arg(printer.outputFileName());
    return {};
}

// Splits one line of the sheet into the pieces that fit the page width, breaking between words
// where it can and inside a word only when the word alone is wider than the page.
QList<QString> Wrap(const QString& line, const QFont& font, QPaintDevice* device, qreal width)
{
    if (line.isEmpty()) return {line};
    QTextLayout layout(line, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QString> pieces;
    layout.beginLayout();
    for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
        piece.setLineWidth(width);
        pieces.append(line.mid(piece.textStart(), piece.textLength()));
    }
    layout.endLayout();
    return pieces;
}

}  // namespace

QString PrintSheet(const QString& sheetText, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("Could not print the sheet%1: the document could not be started.")
            .arg(Where(printer));

    // The printout starts with one empty line, then each line of the sheet.
    QStringList lines = sheetText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    lines.prepend(QString());
    // Breaks after the last line only move the pen down; they must not start an empty page.
    while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();

    const QRectF page = painter.viewport();  // the printable area, in the painter's units
    const QFontMetricsF metrics(painter.font(), &printer);
    const qreal lineHeight = metrics.lineSpacing();
    qreal y = 0;
    for (const QString& line : lines) {
        for (const QString& piece : Wrap(line, painter.font(), &printer, page.width())) {
            if (y > 0 && y + lineHeight > page.height()) {
                if (!printer.newPage()) {
                    painter.end();
                    return QStringLiteral("Could not print the whole sheet%1: a new page could not "
                                          "be started.")
                        .arg(Where(printer));
                }
                y = 0;
            }
            painter.drawText(QPointF(0, y + metrics.ascent()), piece);
            y += lineHeight;
        }
    }
    if (!painter.end())
        return QStringLiteral("Could not print the sheet%1: the document could not be finished.")
            .arg(Where(printer));
    return {};
}

QString PrintSheetOnDefaultPrinter(const QString& sheetText)
{
    // With no print system, or no queue, there is no default printer and nothing to print on.
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (defaultPrinter.isNull())
        return QStringLiteral("No default printer is set up, so the sheet was not printed.");
    QPrinter printer(defaultPrinter, QPrinter::HighResolution);
    printer.setPrinterName(defaultPrinter.printerName());
    printer.setDocName(QStringLiteral("Character sheet"));
    return PrintSheet(sheetText, printer);
}
