#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zenovaris {

// Runs a program to its end; returns its standard output, or sets `error` to what went wrong, with
// what the program said (some tools, qpdf among them, report on standard output).
inline QByteArray RunTool(const QString& program, const QStringList& arguments, QString& error, int timeoutMs = 60000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        error = program + QStringLiteral(" could not be run: ") + process.errorString();
        return {};
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        error = program + QStringLiteral(" did not finish in time");
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ") +
                QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
        return {};
    }
    return process.readAllStandardOutput();
}

// The text pdftotext finds in a PDF, page by page.
inline QStringList PdfPages(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(120000) || pdftotext.exitCode() != 0) return {QStringLiteral("<pdftotext failed>")};
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().isEmpty()) pages.removeLast();
    return pages;
}

}  // namespace zenovaris
