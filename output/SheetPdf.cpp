#include "SheetPdf.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include "SheetFile.h"

namespace {

// Splits one line of the sheet into the pieces that fit the page width, breaking between words
// where it can and inside a word only when the word alone is wider than the page.
QList<QString> Wrap(const QString& line, const QFont& font, QPaintDevice* device, qreal width)
{
    if (line.isEmpty()) return {line};
    QTextLayout layout(line, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QString> pieces;
    layout.beginLayout();
    for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
        piece.setLineWidth(width);
        pieces.append(line.mid(piece.textStart(), piece.textLength()));
    }
    layout.endLayout();
    return pieces;
}

// Passes every write on to the real device and remembers the first failure: the PDF engine
// goes on writing after a failed write and has no way to say so.
class GuardedDevice : public QIODevice {
public:
    explicit GuardedDevice(QIODevice* target) : target_(target) { open(QIODevice::WriteOnly); }

    bool Failed() const { return !failure_.isEmpty(); }
    QString Failure() const { return failure_; }

    // A file keeps its last bytes in a buffer; they count only once they reach the file.
    bool FlushTarget()
    {
        if (auto* file = qobject_cast<QFileDevice*>(target_); file && !Failed() && !file->flush())
            Fail();
        return !Failed();
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (Failed()) return -1;
        for (qint64 done = 0; done < size;) {
            const qint64 written = target_->write(data + done, size - done);
            if (written <= 0) {
                Fail();
                return -1;
            }
            done += written;
        }
        // A buffered file takes the bytes and fails only when it passes them on.
        if (auto* file = qobject_cast<QFileDevice*>(target_); file && file->error() != QFileDevice::NoError) {
            Fail();
            return -1;
        }
        return size;
    }

private:
    void Fail()
    {
        failure_ = target_->errorString();
        if (failure_.isEmpty() || failure_ == QLatin1String("Unknown error"))
            failure_ = QStringLiteral("the sheet could not be written");
    }

    QIODevice* target_;
    QString failure_;
};

}  // namespace

bool DrawSheet(QPainter& painter, QPagedPaintDevice& device, const QString& sheetText)
{
    // The printout starts with one empty line, then each line of the sheet.
    QStringList lines = sheetText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    lines.prepend(QString());
    // Breaks after the last line only move the pen down; they must not start an empty page.
    while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();

    const QRectF page = painter.viewport();  // the printable area, in the painter's units
    const QFontMetricsF metrics(painter.font(), &device);
    const qreal lineHeight = metrics.lineSpacing();
    qreal y = 0;
    for (const QString& line : lines) {
        for (const QString& piece : Wrap(line, painter.font(), &device, page.width())) {
            if (y > 0 && y + lineHeight > page.height()) {
                if (!device.newPage()) return false;
                y = 0;
            }
            painter.drawText(QPointF(0, y + metrics.ascent()), piece);
            y += lineHeight;
        }
    }
    return true;
}

struct SheetPdfWriter::Parts {
    Parts(QIODevice* device, const QPageLayout& layout) : guarded(device), pdf(&guarded)
    {
        pdf.setPageLayout(layout);
        pdf.setTitle(QStringLiteral("Character sheet"));
        pdf.setCreator(QStringLiteral("Zenovaris Character Generator"));
    }
    GuardedDevice guarded;
    QPdfWriter pdf;
    QPainter painter;
    bool begun = false;  // the painter has started the document and its first page
    bool firstPageUsed = false;
    bool finished = false;
    bool failed = false;  // the document could not be started or a page not added
};

SheetPdfWriter::SheetPdfWriter(QIODevice* device, const QPageSize& pageSize)
    : SheetPdfWriter(device, QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)))
{
}

SheetPdfWriter::SheetPdfWriter(QIODevice* device, const QPageLayout& pageLayout)
    : parts_(std::make_unique<Parts>(device, pageLayout))
{
}

SheetPdfWriter::~SheetPdfWriter()
{
    Finish();
}

bool SheetPdfWriter::AddSheet(const QString& sheetText)
{
    Parts& p = *parts_;
    if (p.finished || p.failed || p.guarded.Failed()) return false;
    if (!p.begun) {
        p.begun = true;
        if (!p.painter.begin(&p.pdf)) {
            p.failed = true;
            return false;
        }
    }
    // The first sheet takes the page the document starts with; each later one a new page.
    if (p.firstPageUsed && !p.pdf.newPage()) p.failed = true;
    p.firstPageUsed = true;
    if (!p.failed && !DrawSheet(p.painter, p.pdf, sheetText)) p.failed = true;
    return !p.failed && !p.guarded.Failed();
}

bool SheetPdfWriter::Finish()
{
    Parts& p = *parts_;
    if (!p.finished) {
        p.finished = true;
        // A document with no sheet still gets its one (empty) page, so the file is a whole PDF.
        if (!p.begun && !p.painter.begin(&p.pdf)) p.failed = true;
        if (p.painter.isActive() && !p.painter.end()) p.failed = true;
        p.guarded.FlushTarget();
    }
    return !p.failed && !p.guarded.Failed();
}

QString SheetPdfWriter::ErrorString() const
{
    if (parts_->guarded.Failed()) return parts_->guarded.Failure();
    if (parts_->failed) return QStringLiteral("the document could not be laid out");
    return {};
}

QString SaveSheetPdf(const QString& path, const QString& sheetText)
{
    // One sheet is a few kilobytes: made in memory, then saved with the same care as a text.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SheetPdfWriter writer(&buffer);
    if (!writer.AddSheet(sheetText) || !writer.Finish())
        return QStringLiteral("Could not save \"%1\": %2.").arg(path, writer.ErrorString());
    return SaveBytes(path, buffer.data());
}
