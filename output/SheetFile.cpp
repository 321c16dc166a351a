#include "SheetFile.h"

#include <QFile>

#include <memory>
#include <string>

#include "SafeFile.h"
#include "SavedBytes.h"

// The window's save is the program's one file writer (SafeFile.h), with the path and the message
// in Qt's strings.
QString SaveBytes(const QString& path, const QByteArray& bytes)
{
    std::string error, reason;
    const std::unique_ptr<SafeFile> file = SafeFile::Open(QFile::encodeName(path).toStdString(), error, &reason);
    if (file && file->Write(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        if (file->Commit().empty()) return {};
    }
    if (file) reason = file->Reason();
    if (reason.empty()) reason = "the file could not be written";
    if (!reason.ends_with('.')) reason += '.';
    return QStringLiteral("Could not save \"%1\": %2").arg(path, QFile::decodeName(QByteArray::fromStdString(reason)));
}

QString SaveSheet(const QString& path, const QString& sheetText)
{
    const std::string bytes = SavedBytes(sheetText.toStdString());
    return SaveBytes(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
