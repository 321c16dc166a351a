/*
 * Turns sheet text into PDF pages through the drawing module. The constructor opens the document
 * with a callback that passes its bytes to the Qt device; AddSheet and Finish then drive it, and
 * the first failure recorded stays in failure_. Saving to a path runs the same writer into memory
 * before SaveBytes touches the file.
 */
#include "SheetPdf.h"

#include <QBuffer>
#include <QIODevice>
#include <QRectF>

#include "Paper.h"
#include "SheetFile.h"

namespace zenovaris {

namespace {

zenovaris::Paper PaperOf(const QPageLayout& layout)
{
    // The whole page, margins included: A4 gives 595 x 842 points.
    const QRectF full = layout.fullRect(QPageLayout::Point);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    return {full.width(), full.height(), margins.left(), margins.top(), margins.right(), margins.bottom()};
}

}  // namespace

SheetPdfWriter::SheetPdfWriter(QIODevice* device, const QPageSize& pageSize)
    : SheetPdfWriter(device, QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)))
{
}

SheetPdfWriter::SheetPdfWriter(QIODevice* device, const QPageLayout& pageLayout) : device_(device)
{
    std::string reason;
    const PaperModule* paper = LoadPaper(reason);
    if (paper == nullptr) {
        failure_ = QStringLiteral("the program's drawing module could not be loaded (%1)").arg(QString::fromStdString(reason));
        return;
    }
    pdf_ = paper->OpenSheetPdf(PaperOf(pageLayout), [this](const char* data, std::size_t size) {
        // A short write counts as a failure, just as -1 does.
        if (device_->write(data, static_cast<qint64>(size)) == static_cast<qint64>(size)) return true;
        if (failure_.isEmpty()) failure_ = device_->errorString();
        return false;
    });
}

SheetPdfWriter::~SheetPdfWriter()
{
    // The callback may still write here, so the device must outlive the writer.
    Finish();
}

bool SheetPdfWriter::AddSheet(const QString& sheetText)
{
    // Null when the module did not load; failure_ then already says why.
    if (!pdf_) return false;
    const QByteArray text = sheetText.toUtf8();
    if (pdf_->AddSheet({text.constData(), static_cast<std::size_t>(text.size())})) return true;
    // Keeps the device's own reason if the callback recorded one.
    if (failure_.isEmpty()) failure_ = QString::fromStdString(pdf_->Error());
    return false;
}

bool SheetPdfWriter::Finish()
{
    if (!pdf_) return false;
    if (pdf_->Finish()) return true;
    if (failure_.isEmpty()) failure_ = QString::fromStdString(pdf_->Error());
    return false;
}

QString SheetPdfWriter::ErrorString() const
{
    return failure_;
}

QString SaveSheetPdf(const QString& path, const QString& sheetText)
{
    // One sheet is a few kilobytes: made in memory, then saved with the same care as a text.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        SheetPdfWriter writer(&buffer);
        // Returning here leaves an existing file at the path as it was.
        if (!writer.AddSheet(sheetText) || !writer.Finish())
            return SaveFailureText(path, writer.ErrorString());
    }
    return SaveBytes(path, buffer.data());
}

}  // namespace zenovaris
