#include "SheetPrinter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

#include "SheetPdf.h"
#include "SheetPrintModule.h"

namespace {

// Loads the print module at `path`; returns its entry, or nullptr with the reason. A module once
// loaded is never unloaded: the print system's library keeps threads and handlers of its own.
PrintPagesEntry LoadModule(const QString& path, QString& reason)
{
    static QMutex mutex;
    static QString loadedPath;
    static PrintPagesEntry loaded = nullptr;
    const QMutexLocker lock(&mutex);
    if (loaded != nullptr && loadedPath == path) return loaded;
    // Every symbol is bound now, so a library the module needs that lacks one is told here rather
    // than ending the program in the middle of a print.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // The loader's words, without the path the message names already.
        reason = QString::fromLocal8Bit(dlerror());
        if (const QString named = path + QStringLiteral(": "); reason.startsWith(named)) reason.remove(0, named.size());
        return nullptr;
    }
    const auto entry = reinterpret_cast<PrintPagesEntry>(dlsym(module, kPrintPagesEntryName));
    if (entry == nullptr) {
        dlclose(module);
        reason = QStringLiteral("it is not this version's print module");
        return nullptr;
    }
    loadedPath = path;
    loaded = entry;
    return entry;
}

}  // namespace

QStringList PrintModuleFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return {program, QDir::cleanPath(program + u'/' + QStringLiteral(PRINT_MODULE_FROM_PROGRAM))};
}

QString PrintSheetOnDefaultPrinter(const QString& sheetText)
{
    return PrintSheetWithModuleIn(PrintModuleFolders(), sheetText);
}

QString PrintSheetWithModuleIn(const QStringList& folders, const QString& sheetText)
{
    const QString fileName = QStringLiteral(PRINT_MODULE_FILE_NAME);
    QString path;
    for (const QString& folder : folders) {
        if (const QString candidate = QDir(folder).filePath(fileName); QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty())
        return QStringLiteral("Could not print the sheet: the program's print module %1 is not installed (it "
                              "was looked for in %2).")
            .arg(fileName, folders.join(QStringLiteral(" and ")));
    QString reason;
    const PrintPagesEntry print = LoadModule(path, reason);
    if (print == nullptr)
        return QStringLiteral("Could not print the sheet: the program's print module %1 could not be loaded (%2).")
            .arg(path, reason);

    const SheetPagesMaker makePages = [&sheetText](const QPageLayout& paper, QByteArray& pdf, QString& why) {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        SheetPdfWriter writer(&buffer, paper);
        if (writer.AddSheet(sheetText) && writer.Finish()) return true;
        why = writer.ErrorString();
        return false;
    };
    QString message;
    print(&makePages, &message);
    return message;
}
