#include "SheetPrinter.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "SheetPdf.h"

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

}  // namespace

QString PrintSheet(const QString& sheetText, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("Could not print the sheet%1: the document could not be started.")
            .arg(Where(printer));

    if (!DrawSheet(painter, printer, sheetText)) {
        painter.end();
        return QStringLiteral("Could not print the whole sheet%1: a new page could not be started.")
            .arg(Where(printer));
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
