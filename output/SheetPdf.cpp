#include "SheetPdf.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextLayout>

#include <algorithm>
#include <vector>

#include "SheetFile.h"

namespace {

// ---- The layout, shared by the painter and the PDF writer ----

// Receives the laid-out lines of a sheet, page by page.
class LineSink {
public:
    virtual ~LineSink() = default;
    // Starts a new page; false when that failed.
    virtual bool NewPage() = 0;
    // Places one line of `layout`, its glyphs moved by `offset` (device pixels, from the top left
    // of the printable area).
    virtual void Place(const QTextLayout& layout, const QTextLine& line, QPointF offset) = 0;
};

// Lays the sheet out on pages whose printable area is `area` (device pixels): one empty line,
// then the sheet's lines, wrapped between words where they can be and inside a word only when
// the word alone is wider than the page; a line that does not fit below starts a new page.
bool LayOut(const QString& sheetText, const QFont& font, QPaintDevice* device, QSizeF area, LineSink& sink)
{
    QStringList lines = sheetText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    lines.prepend(QString());
    // Breaks after the last line only move the pen down; they must not start an empty page.
    while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();

    const QFontMetricsF metrics(font, device);
    const qreal lineHeight = metrics.lineSpacing();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal y = 0;
    const auto makeRoom = [&] {
        if (y > 0 && y + lineHeight > area.height()) {
            if (!sink.NewPage()) return false;
            y = 0;
        }
        return true;
    };
    for (const QString& line : lines) {
        if (line.isEmpty()) {
            if (!makeRoom()) return false;
            y += lineHeight;
            continue;
        }
        QTextLayout layout(line, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine())
            piece.setLineWidth(area.width());
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            if (!makeRoom()) return false;
            const QTextLine piece = layout.lineAt(i);
            // Every baseline one font ascent under the line's top, whatever the piece's own height
            // (a fallback font for some character may be taller).
            sink.Place(layout, piece, QPointF(-piece.x(), y + metrics.ascent() - piece.y() - piece.ascent()));
            y += lineHeight;
        }
    }
    return true;
}

class PainterSink : public LineSink {
public:
    PainterSink(QPainter& painter, QPagedPaintDevice& device) : painter_(painter), device_(device) {}
    bool NewPage() override { return device_.newPage(); }
    void Place(const QTextLayout&, const QTextLine& line, QPointF offset) override
    {
        for (const QGlyphRun& run : line.glyphRuns()) painter_.drawGlyphRun(offset, run);
    }

private:
    QPainter& painter_;
    QPagedPaintDevice& device_;
};

// ---- PDF output ----

// Device pixels per inch of the PDF's layout: the resolution Qt's PDF printer laid pages out at.
constexpr int kDpi = 1200;
constexpr double kPointsPerPixel = 72.0 / kDpi;
// Pages per node of the page tree: each node lists at most this many pages.
constexpr int kPagesPerNode = 256;
// Objects of each node: the node, then a page and its content for each of its pages.
constexpr int kNodeObjects = 1 + 2 * kPagesPerNode;
// Fixed objects, written at the end: 1 catalogue, 2 page tree, 3 resources; 4 is the information.
constexpr int kFirstNode = 5;
// The cross-reference table gives each object's place in ten digits.
constexpr qint64 kLargestOffset = 9999999999;

// A paint device that is nothing but a resolution, so that text is laid out as on paper.
class Resolution : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return kDpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 1000;  // width and height in pixels and millimetres: never asked for text
        }
    }
};

QByteArray Number(double value)
{
    QByteArray text = QByteArray::number(value, 'f', 3);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

QByteArray Ref(int object)
{
    return QByteArray::number(object) + " 0 R";
}

// A PDF string literal.
QByteArray Literal(const QString& text)
{
    QByteArray bytes = "(";
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\') bytes += '\\';
        bytes += c;
    }
    return bytes + ")";
}

QByteArray Compress(const QByteArray& bytes)
{
    return qCompress(bytes, 6).mid(4);  // the zlib stream, without Qt's length in front
}

quint16 Get16(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 2 > data.size()) return 0;
    return quint16((uchar(data[at]) << 8) | uchar(data[at + 1]));
}

quint32 Get32(const QByteArray& data, qsizetype at)
{
    return (quint32(Get16(data, at)) << 16) | Get16(data, at + 2);
}

void Put16(QByteArray& data, quint16 value)
{
    data += char(value >> 8);
    data += char(value & 0xff);
}

void Put32(QByteArray& data, quint32 value)
{
    Put16(data, quint16(value >> 16));
    Put16(data, quint16(value & 0xffff));
}

// Builds a font file from its tables, each padded to four bytes, with their check sums.
QByteArray FontFile(quint32 version, const QList<QPair<QByteArray, QByteArray>>& tables)
{
    const auto checkSum = [](const QByteArray& table) {
        quint32 sum = 0;
        for (qsizetype at = 0; at < table.size(); at += 4) {
            QByteArray word = table.mid(at, 4);
            word.resize(4, '\0');
            sum += Get32(word, 0);
        }
        return sum;
    };
    const int count = int(tables.size());
    int power = 1, log = 0;
    while (power * 2 <= count) power *= 2, ++log;
    QByteArray file;
    Put32(file, version);
    Put16(file, quint16(count));
    Put16(file, quint16(power * 16));
    Put16(file, quint16(log));
    Put16(file, quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * count;
    QByteArray body;
    for (const auto& [tag, table] : tables) {  // sorted by tag by the caller
        file += tag;
        Put32(file, checkSum(table));
        Put32(file, offset + quint32(body.size()));
        Put32(file, quint32(table.size()));
        body += table;
        while (body.size() % 4) body += '\0';
    }
    return file + body;
}

// One font of the document: which glyphs its pages use, and what text each stands for.
class PdfFont {
public:
    PdfFont(const QRawFont& raw, int index) : raw_(raw), name_("F" + QByteArray::number(index))
    {
        head_ = raw.fontTable("head");
        const QByteArray hhea = raw.fontTable("hhea");
        hmtx_ = raw.fontTable("hmtx");
        unitsPerEm_ = Get16(head_, 18);
        metrics_ = Get16(hhea, 34);
        glyf_ = raw.fontTable("glyf");
        trueType_ = !glyf_.isEmpty() && !raw.fontTable("loca").isEmpty();
        cff_ = !trueType_ && !raw.fontTable("CFF ").isEmpty();
        embeddable_ = (trueType_ || cff_) && unitsPerEm_ > 0 && metrics_ > 0 && !hmtx_.isEmpty();
        key_ = Key(raw);
    }

    static QByteArray Key(const QRawFont& raw)
    {
        return raw.familyName().toUtf8() + '\0' + raw.styleName().toUtf8() + '\0' + raw.fontTable("head");
    }
    const QByteArray& KeyBytes() const { return key_; }
    const QRawFont& Raw() const { return raw_; }
    const QByteArray& Name() const { return name_; }
    bool Embeddable() const { return embeddable_; }

    // The glyph's advance in thousandths of the font size.
    double Width(quint32 glyph) const
    {
        const quint32 entry = std::min<quint32>(glyph, metrics_ - 1);
        return Get16(hmtx_, qsizetype(entry) * 4) * 1000.0 / unitsPerEm_;
    }
    void Use(quint32 glyph) { used_.insert(glyph); }
    // The glyph the font's own table gives a character, without shaping.
    quint32 GlyphOf(char32_t character)
    {
        if (const auto found = cmap_.constFind(character); found != cmap_.cend()) return *found;
        const QList<quint32> glyphs = raw_.glyphIndexesForString(QString::fromUcs4(&character, 1));
        const quint32 glyph = glyphs.size() == 1 ? glyphs.first() : 0;
        cmap_.insert(character, glyph);
        return glyph;
    }
    void SetText(quint32 glyph, const QString& text)
    {
        if (!text.isEmpty() && !text_.contains(glyph)) text_.insert(glyph, text);
    }

    // Writes the font's objects, numbered from `first` on (five of them), through `write`.
    template <class Write>
    void WriteObjects(int first, Write write) const
    {
        const QByteArray base = BaseName();
        write(first, "<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding /Identity-H /DescendantFonts [" +
                         Ref(first + 1) + "] /ToUnicode " + Ref(first + 4) + " >>");
        QByteArray widths = "[";
        QList<quint32> glyphs = used_.values();
        std::sort(glyphs.begin(), glyphs.end());
        for (const quint32 glyph : glyphs)
            widths += QByteArray::number(glyph) + " [" + Number(Width(glyph)) + "] ";
        widths += "]";
        write(first + 1, "<< /Type /Font /Subtype /" + QByteArray(trueType_ ? "CIDFontType2" : "CIDFontType0") +
                             " /BaseFont /" + base +
                             " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                             " /FontDescriptor " + Ref(first + 2) +
                             (trueType_ ? QByteArray(" /CIDToGIDMap /Identity") : QByteArray()) +
                             " /DW 1000 /W " + widths + " >>");
        const auto scaled = [&](qint16 units) { return Number(units * 1000.0 / unitsPerEm_); };
        const QByteArray hhea = raw_.fontTable("hhea");
        write(first + 2, "<< /Type /FontDescriptor /FontName /" + base + " /Flags 4 /FontBBox [" +
                             scaled(qint16(Get16(head_, 36))) + " " + scaled(qint16(Get16(head_, 38))) + " " +
                             scaled(qint16(Get16(head_, 40))) + " " + scaled(qint16(Get16(head_, 42))) +
                             "] /ItalicAngle 0 /Ascent " + scaled(qint16(Get16(hhea, 4))) + " /Descent " +
                             scaled(qint16(Get16(hhea, 6))) + " /CapHeight " + scaled(qint16(Get16(hhea, 4))) +
                             " /StemV 80 " + (trueType_ ? "/FontFile2 " : "/FontFile3 ") + Ref(first + 3) + " >>");
        const QByteArray file = Compress(trueType_ ? TrueTypeSubset() : OpenTypeFile());
        write(first + 3, "<< /Length " + QByteArray::number(file.size()) + " /Filter /FlateDecode" +
                             (cff_ ? QByteArray(" /Subtype /OpenType") : QByteArray()) + " >>\nstream\n" + file +
                             "\nendstream");
        const QByteArray cmap = Compress(ToUnicode());
        write(first + 4, "<< /Length " + QByteArray::number(cmap.size()) + " /Filter /FlateDecode >>\nstream\n" +
                             cmap + "\nendstream");
    }

private:
    // The font's name with a tag of six capitals, as a font file with only some glyphs is named.
    QByteArray BaseName() const
    {
        QByteArray name;
        for (const QChar c : raw_.familyName() + raw_.styleName())
            if (c.isLetterOrNumber() && c.unicode() < 128) name += char(c.unicode());
        if (name.isEmpty()) name = "Font";
        QByteArray tag;
        for (size_t hash = qHash(name_) ^ qHash(key_) ^ size_t(used_.size()); tag.size() < 6; hash /= 26)
            tag += char('A' + hash % 26);
        return tag + '+' + name;
    }

    // The font file with every glyph the pages do not use left empty, so it stays small; glyph
    // numbers stay as they are.
    QByteArray TrueTypeSubset() const
    {
        const QByteArray loca = raw_.fontTable("loca");
        const bool longOffsets = Get16(head_, 50) == 1;
        const int glyphCount = Get16(raw_.fontTable("maxp"), 4);
        const auto span = [&](quint32 glyph) -> QPair<quint32, quint32> {
            if (int(glyph) >= glyphCount) return {0, 0};
            if (longOffsets) return {Get32(loca, glyph * 4), Get32(loca, glyph * 4 + 4)};
            return {Get16(loca, glyph * 2) * 2u, Get16(loca, glyph * 2 + 2) * 2u};
        };
        // A composite glyph is drawn from others: keep those too.
        QSet<quint32> keep = used_;
        keep.insert(0);
        QList<quint32> todo = keep.values();
        while (!todo.isEmpty()) {
            const auto [start, end] = span(todo.takeLast());
            if (end <= start || end > quint32(glyf_.size()) || qint16(Get16(glyf_, start)) >= 0) continue;
            for (qsizetype at = start + 10;;) {
                const quint16 flags = Get16(glyf_, at);
                const quint32 component = Get16(glyf_, at + 2);
                if (!keep.contains(component)) keep.insert(component), todo.append(component);
                at += 4 + ((flags & 0x1) ? 4 : 2);
                if (flags & 0x8) at += 2;
                else if (flags & 0x40) at += 4;
                else if (flags & 0x80) at += 8;
                if (!(flags & 0x20) || at >= end) break;
            }
        }
        QByteArray glyf, newLoca;
        for (int glyph = 0; glyph < glyphCount; ++glyph) {
            Put32(newLoca, quint32(glyf.size()));
            const auto [start, end] = span(glyph);
            if (keep.contains(glyph) && end > start && end <= quint32(glyf_.size())) {
                glyf += glyf_.mid(start, end - start);
                while (glyf.size() % 4) glyf += '\0';
            }
        }
        Put32(newLoca, quint32(glyf.size()));
        QByteArray head = head_;
        if (head.size() >= 54) {
            head[8] = head[9] = head[10] = head[11] = '\0';  // the whole-file check sum: not needed
            head[50] = '\0';
            head[51] = '\1';  // long offsets in the new index
        }
        QList<QPair<QByteArray, QByteArray>> tables;
        for (const char* tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
            QByteArray table = QByteArray(tag) == "glyf"   ? glyf
                               : QByteArray(tag) == "loca" ? newLoca
                               : QByteArray(tag) == "head" ? head
                                                           : raw_.fontTable(tag);
            if (!table.isEmpty()) tables.append({QByteArray(tag), table});
        }
        return FontFile(0x00010000, tables);
    }

    // The whole font file of a font with PostScript outlines.
    QByteArray OpenTypeFile() const
    {
        QList<QPair<QByteArray, QByteArray>> tables;
        for (const char* tag : {"CFF ", "OS/2", "cmap", "head", "hhea", "hmtx", "maxp", "name", "post"})
            if (const QByteArray table = raw_.fontTable(tag); !table.isEmpty()) tables.append({QByteArray(tag), table});
        return FontFile(0x4F54544F, tables);  // "OTTO"
    }

    // What text each glyph stands for, so that the PDF's text can be searched and copied.
    QByteArray ToUnicode() const
    {
        QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                          "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                          "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                          "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        QList<quint32> glyphs = text_.keys();
        std::sort(glyphs.begin(), glyphs.end());
        for (qsizetype at = 0; at < glyphs.size(); at += 100) {
            const qsizetype count = std::min<qsizetype>(100, glyphs.size() - at);
            cmap += QByteArray::number(count) + " beginbfchar\n";
            for (qsizetype i = at; i < at + count; ++i) {
                QByteArray units;
                for (const QChar c : text_.value(glyphs[i])) units += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
                cmap += "<" + QByteArray::number(glyphs[i], 16).rightJustified(4, '0') + "> <" + units + ">\n";
            }
            cmap += "endbfchar\n";
        }
        return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    }

    QRawFont raw_;
    QByteArray name_, key_, head_, hmtx_, glyf_;
    int unitsPerEm_ = 0, metrics_ = 0;
    bool trueType_ = false, cff_ = false, embeddable_ = false;
    QSet<quint32> used_;
    QHash<quint32, QString> text_;  // bounded by the font's glyphs, however many pages
    QHash<char32_t, quint32> cmap_;
};

// Each object's place in the file, kept in a temporary file rather than in memory: twenty bytes
// an object, in the cross-reference table's own format.
class Places {
public:
    bool Set(int object, qint64 offset)
    {
        if (!file_.isOpen() && !file_.open()) return false;
        const QByteArray entry = QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        return file_.seek(qint64(object) * 20) && file_.write(entry) == 20;
    }
    QTemporaryFile& File() { return file_; }

private:
    QTemporaryFile file_;
};

}  // namespace

bool DrawSheet(QPainter& painter, QPagedPaintDevice& device, const QString& sheetText)
{
    PainterSink sink(painter, device);
    return LayOut(sheetText, painter.font(), &device, painter.viewport().size(), sink);
}

class SheetPdfWriter::Document : public LineSink {
public:
    Document(QIODevice* device, const QPageLayout& layout)
        : out_(device), font_(QGuiApplication::font())
    {
        const QRectF page = layout.fullRect(QPageLayout::Point);
        pageHeight_ = page.height();
        mediaBox_ = "[0 0 " + Number(page.width()) + " " + Number(page.height()) + "]";
        paint_ = layout.paintRect(QPageLayout::Point);
        area_ = paint_.size() / kPointsPerPixel;
        Write("%PDF-1.6\n%\xe2\xe3\xcf\xd3\n");
        WriteObject(4, "<< /Title " + Literal(QStringLiteral("Character sheet")) + " /Creator " +
                           Literal(QStringLiteral("Zenovaris Character Generator")) + " >>");
    }

    bool AddSheet(const QString& sheetText)
    {
        if (finished_ || !failure_.isEmpty()) return false;
        OpenPage();
        if (!LayOut(sheetText, font_, &resolution_, area_, *this)) return false;
        ClosePage();
        return failure_.isEmpty();
    }

    bool Finish()
    {
        if (finished_) return failure_.isEmpty();
        finished_ = true;
        if (pages_ == 0) {  // a document with no sheet still has its one (empty) page
            OpenPage();
            ClosePage();
        }
        // The last node lists the pages it has; the numbers kept for the rest are null objects.
        const int nodes = (pages_ + kPagesPerNode - 1) / kPagesPerNode;
        const int inLast = pages_ - (nodes - 1) * kPagesPerNode;
        if (inLast < kPagesPerNode) {
            WriteNode(nodes - 1, inLast);
            for (int page = inLast; page < kPagesPerNode; ++page) {
                WriteObject(PageObject(pages_ - inLast + page), "null");
                WriteObject(PageObject(pages_ - inLast + page) + 1, "null");
            }
        }
        int next = kFirstNode + nodes * kNodeObjects;
        QByteArray fonts;
        for (const auto& font : fonts_) {
            if (!font->Embeddable()) continue;
            font->WriteObjects(next, [this](int object, const QByteArray& body) { WriteObject(object, body); });
            fonts += "/" + font->Name() + " " + Ref(next) + " ";
            next += 5;
        }
        WriteObject(3, "<< /Font << " + fonts + ">> /ProcSet [/PDF /Text] >>");
        QByteArray kids;
        for (int node = 0; node < nodes; ++node) kids += Ref(kFirstNode + node * kNodeObjects) + " ";
        WriteObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages_) +
                           " /MediaBox " + mediaBox_ + " >>");
        WriteObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
        WriteTable(next);
        if (auto* file = qobject_cast<QFileDevice*>(out_); file && failure_.isEmpty() && !file->flush())
            Fail(file->errorString());
        return failure_.isEmpty();
    }

    QString Failure() const { return failure_; }

    bool NewPage() override
    {
        ClosePage();
        OpenPage();
        return failure_.isEmpty();
    }

    void Place(const QTextLayout& layout, const QTextLine& line, QPointF offset) override
    {
        const QList<QGlyphRun> runs = line.glyphRuns();
        NameText(layout, line, runs);
        for (const QGlyphRun& run : runs) {
            PdfFont& font = FontFor(run.rawFont());
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            if (!font.Embeddable()) {
                Outline(run, offset);
                continue;
            }
            const double size = run.rawFont().pixelSize() * kPointsPerPixel;
            content_ += "BT\n/" + font.Name() + " " + Number(size) + " Tf\n";
            double penX = 0, lineY = 0;
            bool open = false;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                const double x = paint_.left() + (positions[i].x() + offset.x()) * kPointsPerPixel;
                const double y = pageHeight_ - paint_.top() - (positions[i].y() + offset.y()) * kPointsPerPixel;
                if (!open || qAbs(y - lineY) > 0.001) {
                    if (open) content_ += "] TJ\n";
                    content_ += "1 0 0 1 " + Number(x) + " " + Number(y) + " Tm [";
                    penX = x, lineY = y, open = true;
                } else if (const double shift = (penX - x) * 1000 / size; qAbs(shift) > 0.01) {
                    content_ += Number(shift);  // where Qt put the glyph, not where its width would
                    penX = x;
                }
                content_ += "<" + QByteArray::number(glyphs[i], 16).rightJustified(4, '0') + ">";
                penX += font.Width(glyphs[i]) * size / 1000;
                font.Use(glyphs[i]);
            }
            if (open) content_ += "] TJ\n";
            content_ += "ET\n";
        }
    }

private:
    int PageObject(int page) const
    {
        return kFirstNode + (page / kPagesPerNode) * kNodeObjects + 1 + 2 * (page % kPagesPerNode);
    }

    void OpenPage()
    {
        content_.clear();
        pageOpen_ = true;
    }

    void ClosePage()
    {
        if (!pageOpen_) return;
        pageOpen_ = false;
        const int page = pages_++;
        const int object = PageObject(page);
        const int node = kFirstNode + (page / kPagesPerNode) * kNodeObjects;
        WriteObject(object, "<< /Type /Page /Parent " + Ref(node) + " /Resources 3 0 R /Contents " +
                                Ref(object + 1) + " >>");
        const QByteArray data = Compress(content_);
        WriteObject(object + 1, "<< /Length " + QByteArray::number(data.size()) +
                                    " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream");
        if (pages_ % kPagesPerNode == 0) WriteNode(page / kPagesPerNode, kPagesPerNode);
    }

    void WriteNode(int node, int pages)
    {
        QByteArray kids;
        for (int page = 0; page < pages; ++page) kids += Ref(PageObject(node * kPagesPerNode + page)) + " ";
        WriteObject(kFirstNode + node * kNodeObjects, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids +
                                                          "] /Count " + QByteArray::number(pages) + " >>");
    }

    PdfFont& FontFor(const QRawFont& raw)
    {
        if (last_ && last_->Raw() == raw) return *last_;
        const QByteArray key = PdfFont::Key(raw);
        for (const auto& font : fonts_) {
            if (font->KeyBytes() == key) return *(last_ = font.get());
        }
        fonts_.push_back(std::make_unique<PdfFont>(raw, int(fonts_.size()) + 1));
        return *(last_ = fonts_.back().get());
    }

    // Tells each glyph's font which text the glyph stands for. Where glyphs and characters pair
    // off one to one (nearly always), that is plain; otherwise (a ligature such as "fi", a script
    // that joins letters) each character is asked for its glyphs.
    void NameText(const QTextLayout& layout, const QTextLine& line, const QList<QGlyphRun>& runs)
    {
        const QString text = layout.text();
        const int start = line.textStart(), length = line.textLength();
        if (runs.size() == 1 && runs.first().glyphIndexes().size() == qsizetype(length)) {
            PdfFont& font = FontFor(runs.first().rawFont());
            const QList<quint32> glyphs = runs.first().glyphIndexes();
            bool plain = true;
            for (int i = 0; i < length && plain; ++i)
                plain = !text[start + i].isSurrogate() && font.GlyphOf(text[start + i].unicode()) == glyphs[i];
            if (plain) {
                for (int i = 0; i < length; ++i) font.SetText(glyphs[i], text.mid(start + i, 1));
                return;
            }
        }
        // One glyph drawn for several characters (a ligature) is the same glyph at the same place.
        struct Drawn {
            PdfFont* Font;
            quint32 Glyph;
            QString Text;
        };
        QHash<QPair<quintptr, qint64>, Drawn> drawn;  // (font, glyph and place) -> its characters
        for (int i = start; i < start + length;) {
            const int size = text[i].isHighSurrogate() && i + 1 < start + length ? 2 : 1;
            for (const QGlyphRun& run : line.glyphRuns(i, size)) {
                PdfFont* font = &FontFor(run.rawFont());
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size(); ++g) {
                    const qint64 place = (qint64(glyphs[g]) << 32) ^ qRound64(positions[g].x() * 64);
                    Drawn& entry = drawn[{quintptr(font), place}];
                    entry.Font = font;
                    entry.Glyph = glyphs[g];
                    entry.Text += text.mid(i, size);
                }
            }
            i += size;
        }
        for (const Drawn& entry : std::as_const(drawn)) entry.Font->SetText(entry.Glyph, entry.Text);
    }

    // Draws the glyphs of a font that cannot be embedded as filled outlines.
    void Outline(const QGlyphRun& run, QPointF offset)
    {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const auto point = [&](QPointF at, QPointF origin) {
            const QPointF p = at + origin + offset;
            return Number(paint_.left() + p.x() * kPointsPerPixel) + " " +
                   Number(pageHeight_ - paint_.top() - p.y() * kPointsPerPixel);
        };
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPainterPath path = run.rawFont().pathForGlyph(glyphs[i]);
            if (path.isEmpty()) continue;
            for (int e = 0; e < path.elementCount(); ++e) {
                const QPainterPath::Element element = path.elementAt(e);
                if (element.isMoveTo()) {
                    content_ += point(element, positions[i]) + " m\n";
                } else if (element.isLineTo()) {
                    content_ += point(element, positions[i]) + " l\n";
                } else if (element.isCurveTo() && e + 2 < path.elementCount()) {
                    content_ += point(element, positions[i]) + " " + point(path.elementAt(e + 1), positions[i]) +
                                " " + point(path.elementAt(e + 2), positions[i]) + " c\n";
                    e += 2;
                }
            }
            content_ += "f\n";
        }
    }

    void WriteObject(int object, const QByteArray& body)
    {
        if (!failure_.isEmpty()) return;
        if (!places_.Set(object, written_)) {
            Fail(QStringLiteral("the PDF's index could not be kept in a temporary file (%1)")
                     .arg(places_.File().errorString()));
            return;
        }
        Write(QByteArray::number(object) + " 0 obj\n" + body + "\nendobj\n");
    }

    // The cross-reference table, copied from the temporary file, then the trailer.
    void WriteTable(int size)
    {
        if (!failure_.isEmpty()) return;
        const qint64 table = written_;
        Write("xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n");
        QTemporaryFile& file = places_.File();
        if (!file.flush() || !file.seek(20)) Fail(file.errorString());
        for (qint64 left = qint64(size - 1) * 20; left > 0 && failure_.isEmpty();) {
            const QByteArray chunk = file.read(std::min<qint64>(left, 1 << 20));
            if (chunk.isEmpty()) {
                Fail(QStringLiteral("the PDF's index could not be read back (%1)").arg(file.errorString()));
                break;
            }
            Write(chunk);
            left -= chunk.size();
        }
        Write("trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
              QByteArray::number(table) + "\n%%EOF\n");
    }

    void Write(const QByteArray& bytes)
    {
        if (!failure_.isEmpty()) return;
        if (written_ + bytes.size() > kLargestOffset) {
            Fail(QStringLiteral("the PDF would be larger than the 10 GB a PDF's index can address"));
            return;
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const qint64 n = out_->write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0) {
                Fail(out_->errorString());
                return;
            }
            done += n;
        }
        // A buffered file takes the bytes and fails only when it passes them on.
        if (auto* file = qobject_cast<QFileDevice*>(out_); file && file->error() != QFileDevice::NoError) {
            Fail(file->errorString());
            return;
        }
        written_ += bytes.size();
    }

    void Fail(const QString& reason)
    {
        if (!failure_.isEmpty()) return;
        failure_ = reason;
        if (failure_.isEmpty() || failure_ == QLatin1String("Unknown error"))
            failure_ = QStringLiteral("the PDF could not be written");
    }

    QIODevice* out_;
    QFont font_;
    Resolution resolution_;
    QRectF paint_;       // the printable area, in points from the page's top left
    QSizeF area_;        // the printable area, in layout pixels
    double pageHeight_ = 0;
    QByteArray mediaBox_;
    Places places_;
    qint64 written_ = 0;
    int pages_ = 0;
    bool pageOpen_ = false;
    bool finished_ = false;
    QByteArray content_;  // the open page's drawing
    std::vector<std::unique_ptr<PdfFont>> fonts_;
    PdfFont* last_ = nullptr;
    QString failure_;
};

SheetPdfWriter::SheetPdfWriter(QIODevice* device, const QPageSize& pageSize)
    : SheetPdfWriter(device, QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10)))
{
}

SheetPdfWriter::SheetPdfWriter(QIODevice* device, const QPageLayout& pageLayout)
    : document_(std::make_unique<Document>(device, pageLayout))
{
}

SheetPdfWriter::~SheetPdfWriter()
{
    Finish();
}

bool SheetPdfWriter::AddSheet(const QString& sheetText)
{
    return document_->AddSheet(sheetText);
}

bool SheetPdfWriter::Finish()
{
    return document_->Finish();
}

QString SheetPdfWriter::ErrorString() const
{
    return document_->Failure();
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
