#include "SheetFile.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

QString Failure(const QString& path, QString reason)
{
    if (reason.isEmpty()) reason = QStringLiteral("the file could not be written");
    if (!reason.endsWith(u'.')) reason += u'.';
    return QStringLiteral("Could not save \"%1\": %2").arg(path, reason);
}

}  // namespace

QString SaveBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty()) return Failure(path, QStringLiteral("no file name was given"));
    const QFileInfo target(path);
    if (target.isDir()) return Failure(path, QStringLiteral("that is a folder, not a file"));
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists())
        return Failure(path, QStringLiteral("the folder \"%1\" does not exist").arg(folder.filePath()));
    if (!folder.isDir())
        return Failure(path, QStringLiteral("\"%1\" is a file, not a folder").arg(folder.filePath()));

    // The new text goes to a temporary file that replaces the old one only once it is complete,
    // so a full disk leaves the old sheet whole. Writing in place instead (where no temporary
    // file can be made) would give that up, so it stays off.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return Failure(path, file.errorString());

    // commit() alone is not enough: a text that sits in Qt's buffer is flushed inside commit(),
    // which renames the file into place even when that flush failed, and a write cut short by a
    // full disk sets no error. So check every byte and the flush, and cancel before commit().
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written) {
        QString reason = file.errorString();
        if (file.error() == QFileDevice::NoError)
            reason = QStringLiteral("the disk is full or the file could not be written completely");
        file.cancelWriting();
        file.commit();  // removes the temporary file; the old file is untouched
        return Failure(path, reason);
    }
    if (!file.commit()) return Failure(path, file.errorString());
    return {};
}

QString SaveSheet(const QString& path, const QString& sheetText)
{
    return SaveBytes(path, (sheetText + QStringLiteral("\r\n")).toUtf8());
}
