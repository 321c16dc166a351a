#pragma once

#include <QByteArray>
#include <QString>

namespace zenovaris {

// Writes `bytes` to `path`, replacing an existing file only once the new one is complete.
// Returns "" on success, otherwise one sentence for the user naming the file and the reason.
QString SaveBytes(const QString& path, const QByteArray& bytes);

// The sentence the window shows for a file that could not be saved (SaveFailure, in Qt's strings).
QString SaveFailureText(const QString& path, const QString& reason);

// Writes the sheet text followed by one CRLF to `path`, as UTF-8 with no byte-order mark, as
// SaveBytes does.
QString SaveSheet(const QString& path, const QString& sheetText);

}  // namespace zenovaris
