#pragma once

#include <QString>
#include <QStringList>

// Prints the sheet on the print system's default printer, with its default paper: the pages of
// SheetPdfWriter, handed over as a PDF; no dialog. Returns "" once the print system has taken the
// sheet, otherwise one sentence for the user naming the printer and the reason (also when the
// sheet waits in the queue of a paused printer). The print system's side lives in the print
// module (SheetPrintModule.h), loaded on the first call; without it, the sentence says so.
QString PrintSheetOnDefaultPrinter(const QString& sheetText);

// The folders the print module is looked for in, in this order: the program's own, then the
// installed program's library folder.
QStringList PrintModuleFolders();

// Prints as PrintSheetOnDefaultPrinter does, with the print module of the first of `folders` that
// holds one.
QString PrintSheetWithModuleIn(const QStringList& folders, const QString& sheetText);
