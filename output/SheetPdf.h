#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <memory>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

// Draws one sheet the way it is printed: one empty line, then the sheet's lines (CRLF breaks),
// wide lines wrapped between words or, for a word wider than the page, inside it, going on to
// new pages as needed. Starts at the top of the painter's current page, in the painter's font.
// Returns false when the device could not start a new page. SheetPdfWriter lays its pages out
// with the same code.
bool DrawSheet(QPainter& painter, QPagedPaintDevice& device, const QString& sheetText);

// Streams sheets into one PDF: each sheet starts on a new page, laid out as the printout is, in
// the application's font. Memory stays the same however many sheets are added: each page is
// written out once it is laid out. Needs a QGuiApplication (for the fonts).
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
    class Document;
    std::unique_ptr<Document> document_;
};

// Saves one sheet as a PDF file at `path`, with SaveSheet's safe replace and its messages.
// Returns "" on success, otherwise one sentence for the user naming the file and the reason.
QString SaveSheetPdf(const QString& path, const QString& sheetText);
