// The drawing part of zenovaris-batch, loaded only for a PDF or a chart: Qt's painter and
// fonts, on the offscreen platform, so neither needs a display.
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>
#include <sys/statvfs.h>
#include <memory>

#include "ChartPicture.h"
#include "Drawing.h"
#include "SheetPdf.h"

namespace {

// Fonts need an application object. The offscreen platform is asked for on the command line
// Qt reads, which outweighs QT_QPA_PLATFORM, so a display or its absence changes nothing.
void StartQt()
{
    if (QCoreApplication::instance() != nullptr) return;
    static char program[] = "zenovaris-batch";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {program, platformOption, platform, nullptr};
    static int argc = 3;
    // The program tells its own failures; Qt's notes on its surroundings (no runtime folder, and
    // the like) would only puzzle a batch user.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    // Lives until the process ends, since the fonts it loads are used until the last page, and
    // is then taken down properly, which lets Qt release what it holds of the font library.
    static QGuiApplication application(argc, argv);
}

QString Reason(const QFileDevice& file)
{
    QString reason = file.errorString();
    if (file.error() == QFileDevice::NoError || reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = QStringLiteral("the disk is full or the file could not be written completely");
    return reason;
}

class QtPdfSink final : public PdfSink {
public:
    explicit QtPdfSink(const QString& path) : file_(path) { file_.setDirectWriteFallback(false); }

    // Returns "" once the file is open for writing, else the reason it cannot be.
    std::string Open()
    {
        const QFileInfo target(file_.fileName());
        if (target.isDir()) return "that is a folder, not a file";
        const QFileInfo folder(target.absolutePath());
        // Named as the user wrote it.
        const std::string folderName = target.path().toStdString();
        if (!folder.exists()) return "the folder \"" + folderName + "\" does not exist";
        if (!folder.isDir()) return "\"" + folderName + "\" is a file, not a folder";
        if (!file_.open(QIODevice::WriteOnly)) return file_.errorString().toStdString();
        writer_ = std::make_unique<SheetPdfWriter>(&file_);
        return {};
    }

    // Without Finish(), the temporary file is removed and nothing takes the name.
    ~QtPdfSink() override
    {
        writer_.reset();
        file_.cancelWriting();
    }

    bool Add(std::string_view sheetText) override
    {
        return writer_->AddSheet(QString::fromUtf8(sheetText.data(), static_cast<qsizetype>(sheetText.size())));
    }

    std::string Finish() override
    {
        // commit() alone is not enough: it flushes the file's buffer and renames the file into
        // place even when that flush failed. So flush and check first, and cancel on failure.
        if (!writer_->Finish() || !file_.flush() || file_.error() != QFileDevice::NoError) {
            const std::string reason = Error();
            file_.cancelWriting();
            return reason;
        }
        if (!file_.commit()) return Reason(file_).toStdString();
        return {};
    }

    std::string Error() const override
    {
        // Said the way the sheet files say it.
        struct statvfs disk {};
        if (::statvfs(QFileInfo(file_.fileName()).absolutePath().toLocal8Bit().constData(), &disk) == 0 && disk.f_bavail == 0)
            return "the disk is full";
        const QString reason = writer_->ErrorString();
        return (reason.isEmpty() ? Reason(file_) : reason).toStdString();
    }

private:
    QSaveFile file_;
    std::unique_ptr<SheetPdfWriter> writer_;  // writes to file_, so goes first
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PdfSink* ZenovarisBatchOpenPdf(const char* path, std::string* error)
{
    StartQt();
    auto sink = std::make_unique<QtPdfSink>(QString::fromUtf8(path));
    if (std::string reason = sink->Open(); !reason.empty()) {
        *error = std::move(reason);
        return nullptr;
    }
    return sink.release();
}

extern "C" __attribute__((visibility("default"))) bool ZenovarisBatchDrawChart(const SurvivalChart* chart, const char* path,
                                                                               std::string* error)
{
    StartQt();
    const QString reason = SaveChart(*chart, QString::fromUtf8(path));
    if (reason.isEmpty()) return true;
    *error = reason.toStdString();
    return false;
}
