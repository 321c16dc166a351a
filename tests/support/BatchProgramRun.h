#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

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
