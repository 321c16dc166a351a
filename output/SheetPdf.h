#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <memory>

class QIODevice;

namespace zenovaris {

class SheetPdf;

// Streams sheets into one PDF through the drawing module (Paper.h), loaded on first use: each
// sheet starts on a new page with one empty line, then its lines, wrapped and carried on to new
// pages as the printout is. Memory stays the same however many sheets are added.
class SheetPdfWriter {
public:
    // Writes to `device`, already open for writing; pages of `pageSize` (A4 unless told), with
    // margins of 10 pt.
    explicit SheetPdfWriter(QIODevice* device, const QPageSize& pageSize = QPageSize(QPageSize::A4));
    // Writes pages of this size and printable area (a printer's paper).
    SheetPdfWriter(QIODevice* device, const QPageLayout& pageLayout);
    // Finishes the document if Finish() was not called.
    ~SheetPdfWriter();
    SheetPdfWriter(const SheetPdfWriter&) = delete;
    SheetPdfWriter& operator=(const SheetPdfWriter&) = delete;

    // Adds one sheet (CRLF line breaks). Returns false once the device has failed.
    bool AddSheet(const QString& sheetText);
    // Ends the document. Returns false when the device failed at any point.
    bool Finish();
    // Says why the document failed, in the device's words ("" while it has not).
    QString ErrorString() const;

private:
    QIODevice* device_;
    std::unique_ptr<SheetPdf> pdf_;
    QString failure_;
};

// Saves one sheet as a PDF file at `path`, with SaveSheet's safe replace and its messages.
// Returns "" on success, otherwise one sentence for the user naming the file and the reason.
QString SaveSheetPdf(const QString& path, const QString& sheetText);

}  // namespace zenovaris
