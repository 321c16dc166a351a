#pragma once

#include <QString>

// Writes the sheet text followed by one CRLF to `path`, as UTF-8 with no byte-order mark, and
// replaces an existing file only once the new one is complete. Returns "" on success, otherwise
// one sentence for the user naming the file and the reason.
QString SaveSheet(const QString& path, const QString& sheetText);
