#pragma once

#include <QString>

class QPrinter;

// Prints one empty line, then the sheet's lines (CRLF breaks), wrapping wide lines and going on
// to further pages as needed. Returns "" on success, otherwise one sentence for the user.
QString PrintSheet(const QString& sheetText, QPrinter& printer);

// Prints on the system's default printer with its defaults; no dialog. Returns "" on success,
// otherwise one sentence for the user (also when there is no default printer).
QString PrintSheetOnDefaultPrinter(const QString& sheetText);
