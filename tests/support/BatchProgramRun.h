#pragma once

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <sys/stat.h>

#include "BatchSheet.h"

namespace zenovaris {

// The batch program built beside the test.
inline QString BatchProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/zenovaris-batch"); }

// How one run of the batch program ended; ExitCode -1 when it did not finish normally.
struct Outcome {
    int ExitCode = -1;
    QByteArray Out;
    QString Err;
    QString Text() const { return QString::fromUtf8(Out); }
};

// Runs the batch program to its end with these arguments, in `folder`.
inline Outcome Run(const QStringList& arguments, const QString& folder = QDir::currentPath(),
                   const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess batch;
    batch.setWorkingDirectory(folder);
    batch.setProcessEnvironment(environment);
    batch.start(BatchProgram(), arguments);
    if (!batch.waitForFinished(300000) || batch.exitStatus() != QProcess::NormalExit) return {};
    return {batch.exitCode(), batch.readAllStandardOutput(), QString::fromUtf8(batch.readAllStandardError())};
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Everything under a folder as it is on disk: each entry's inode, owner, mode and bytes (or where a
// link points), so that a refused run can be shown to have touched nothing.
inline QMap<QString, QString> Snapshot(const QString& folder)
{
    QMap<QString, QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(QFile::encodeName(path).constData(), &info);
        QString what = QStringLiteral("%1 %2 %3 ").arg(info.st_ino).arg(info.st_uid).arg(info.st_mode, 0, 8);
        if (S_ISLNK(info.st_mode)) what += QStringLiteral("-> ") + it.fileInfo().symLinkTarget();
        else if (S_ISREG(info.st_mode)) what += QString::fromLatin1(QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex());
        entries.insert(path.mid(folder.size()), what);
    }
    return entries;
}

// The bytes sheet `number` of a run gets, played here by the same player.
inline QByteArray ExpectedFile(quint64 seed, long long number, const std::string& name, const PlayerPolicy& policy = {})
{
    SheetStreams streams(seed, number);
    CharacterRecord record;
    PlaySheet(streams.Dice, streams.Choices, policy, name, record);
    return QByteArray::fromStdString(SavedBytes(SheetOf(record)));
}

}  // namespace zenovaris
