#pragma once

#include <QString>

// Prints the sheet on the print system's default printer, with its default paper: the pages of
// SheetPdfWriter, handed over as a PDF; no dialog. Returns "" once the print system has taken the
// sheet, otherwise one sentence for the user naming the printer and the reason (also when the
// sheet waits in the queue of a paused printer).
QString PrintSheetOnDefaultPrinter(const QString& sheetText);
