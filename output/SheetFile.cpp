#include "SheetFile.h"

#include <QFile>

#include <memory>
#include <string>

#include "SafeFile.h"
#include "SavedBytes.h"

namespace zenovaris {

// The window's save is the program's one file writer (SafeFile.h), and its sentence, with the path
// and the message in Qt's strings.
QString SaveBytes(const QString& path, const QByteArray& bytes)
{
    const std::string name = QFile::encodeName(path).toStdString();
    std::string error, reason;
    const std::unique_ptr<SafeFile> file = SafeFile::Open(name, error, &reason);
    if (file && file->Write(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        if (file->Commit().empty()) return {};
    }
    if (file) reason = file->Reason();
    return QFile::decodeName(QByteArray::fromStdString(SaveFailure(name, reason)));
}

QString SaveFailureText(const QString& path, const QString& reason)
{
    return QFile::decodeName(QByteArray::fromStdString(SaveFailure(QFile::encodeName(path).toStdString(), reason.toStdString())));
}

QString SaveSheet(const QString& path, const QString& sheetText)
{
    const std::string bytes = SavedBytes(sheetText.toStdString());
    return SaveBytes(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace zenovaris
