#include "ChartPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The picture's size in points; a PNG has two pixels to the point, so it stays sharp when shown
// large.
constexpr QSizeF kSize(880, 540);
constexpr int kPngScale = 2;
constexpr qreal kLeft = 78, kRight = 230, kTop = 78, kBottom = 62;

// Colours that stay apart for every common kind of colour blindness, and a mark for each line
// so that even a grey print keeps them apart.
enum class Mark { Circle, Square, Triangle, Diamond, Cross, Plus };
struct LineStyle {
    QColor Colour;
    Mark Shape;
};
const std::array<LineStyle, 6> kStyles{{
    {QColor(0x00, 0x72, 0xB2), Mark::Circle},
    {QColor(0xD5, 0x5E, 0x00), Mark::Square},
    {QColor(0x00, 0x9E, 0x73), Mark::Triangle},
    {QColor(0xCC, 0x79, 0xA7), Mark::Diamond},
    {QColor(0xE6, 0x9F, 0x00), Mark::Cross},
    {QColor(0x33, 0x33, 0x33), Mark::Plus},
}};

QFont Face(qreal pixels, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(static_cast<int>(std::lround(pixels)));
    font.setBold(bold);
    return font;
}

void DrawMark(QPainter& painter, QPointF at, Mark shape, qreal r)
{
    switch (shape) {
    case Mark::Circle: painter.drawEllipse(at, r, r); break;
    case Mark::Square: painter.drawRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r)); break;
    case Mark::Triangle:
        painter.drawPolygon(QPolygonF{{at.x(), at.y() - r * 1.2}, {at.x() + r * 1.1, at.y() + r * 0.8}, {at.x() - r * 1.1, at.y() + r * 0.8}});
        break;
    case Mark::Diamond:
        painter.drawPolygon(QPolygonF{{at.x(), at.y() - r * 1.3}, {at.x() + r, at.y()}, {at.x(), at.y() + r * 1.3}, {at.x() - r, at.y()}});
        break;
    case Mark::Cross:
        painter.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
        painter.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
        break;
    case Mark::Plus:
        painter.drawLine(at + QPointF(-r * 1.2, 0), at + QPointF(r * 1.2, 0));
        painter.drawLine(at + QPointF(0, -r * 1.2), at + QPointF(0, r * 1.2));
        break;
    }
}

// The last term worth a place on the axis: where the longest line has fallen below half a
// percent, and never fewer than the seven terms before the retirement roll.
int LastTerm(const SurvivalChart& chart)
{
    int last = 7;
    for (const SurvivalLine& line : chart.Lines)
        for (int term = 0; term < static_cast<int>(line.AliveAfter.size()); ++term)
            if (line.AliveAfter[static_cast<std::size_t>(term)] >= 0.005) last = std::max(last, term + 1);
    return std::min(last, 20);
}

void Draw(QPainter& painter, const SurvivalChart& chart)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), kSize), Qt::white);
    const QRectF plot(kLeft, kTop, kSize.width() - kLeft - kRight, kSize.height() - kTop - kBottom);
    const int lastTerm = LastTerm(chart);
    const auto x = [&](qreal term) { return plot.left() + plot.width() * term / lastTerm; };
    const auto y = [&](qreal share) { return plot.bottom() - plot.height() * share; };

    painter.setPen(Qt::black);
    painter.setFont(Face(20, true));
    painter.drawText(QPointF(kLeft, 32), QStringLiteral("Alive and still serving after each term"));
    painter.setFont(Face(13));
    painter.setPen(QColor(0x44, 0x44, 0x44));
    painter.drawText(QPointF(kLeft, 54), QStringLiteral("%1 careers, %2; each line counts the careers that ended in that service")
                                             .arg(chart.Careers)
                                             .arg(QString::fromStdString(chart.Policy)));

    // Grid and axes.
    painter.setFont(Face(12));
    const QFontMetricsF metrics(painter.font());
    for (int step = 0; step <= 10; ++step) {
        const qreal share = step / 10.0;
        painter.setPen(QPen(step == 0 ? QColor(0x33, 0x33, 0x33) : QColor(0xDD, 0xDD, 0xDD), 1));
        painter.drawLine(QPointF(plot.left(), y(share)), QPointF(plot.right(), y(share)));
        painter.setPen(QColor(0x33, 0x33, 0x33));
        const QString label = QStringLiteral("%1 %").arg(step * 10);
        painter.drawText(QPointF(plot.left() - 8 - metrics.horizontalAdvance(label), y(share) + metrics.capHeight() / 2), label);
    }
    for (int term = 0; term <= lastTerm; ++term) {
        painter.setPen(QPen(term == 0 ? QColor(0x33, 0x33, 0x33) : QColor(0xEE, 0xEE, 0xEE), 1));
        painter.drawLine(QPointF(x(term), plot.top()), QPointF(x(term), plot.bottom()));
        painter.setPen(QColor(0x33, 0x33, 0x33));
        const QString label = QString::number(term);
        painter.drawText(QPointF(x(term) - metrics.horizontalAdvance(label) / 2, plot.bottom() + 18), label);
    }
    painter.setFont(Face(13));
    const QString xTitle = QStringLiteral("terms served");
    painter.drawText(QPointF(plot.center().x() - QFontMetricsF(painter.font()).horizontalAdvance(xTitle) / 2, plot.bottom() + 44), xTitle);
    painter.save();
    painter.translate(22, plot.center().y());
    painter.rotate(-90);
    const QString yTitle = QStringLiteral("share alive and serving");
    painter.drawText(QPointF(-QFontMetricsF(painter.font()).horizontalAdvance(yTitle) / 2, 0), yTitle);
    painter.restore();

    // One line per service, and its legend entry.
    for (std::size_t i = 0; i < chart.Lines.size(); ++i) {
        const SurvivalLine& line = chart.Lines[i];
        const LineStyle& style = kStyles[i % kStyles.size()];
        QPainterPath path;
        const int points = std::min(static_cast<int>(line.AliveAfter.size()), lastTerm + 1);
        for (int term = 0; term < points; ++term) {
            const QPointF at(x(term), y(line.AliveAfter[static_cast<std::size_t>(term)]));
            if (term == 0) path.moveTo(at);
            else path.lineTo(at);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(style.Colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setBrush(Qt::white);
        painter.setPen(QPen(style.Colour, 2));
        for (int term = 1; term < points; ++term)
            DrawMark(painter, QPointF(x(term), y(line.AliveAfter[static_cast<std::size_t>(term)])), style.Shape, 4);

        const qreal legendY = plot.top() + 14 + 40 * static_cast<qreal>(i);
        const qreal legendX = plot.right() + 24;
        painter.setPen(QPen(style.Colour, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(legendX, legendY), QPointF(legendX + 30, legendY));
        painter.setPen(QPen(style.Colour, 2));
        DrawMark(painter, QPointF(legendX + 15, legendY), style.Shape, 4);
        painter.setPen(Qt::black);
        painter.setFont(Face(14, true));
        painter.drawText(QPointF(legendX + 40, legendY + 5), QString::fromStdString(line.Service));
        painter.setFont(Face(11));
        painter.setPen(QColor(0x55, 0x55, 0x55));
        painter.drawText(QPointF(legendX + 40, legendY + 19), QStringLiteral("%1 careers").arg(line.Careers));
    }
}

}  // namespace

QString SaveChart(const SurvivalChart& chart, const QString& path)
{
    const QFileInfo target(path);
    if (target.isDir()) return QStringLiteral("that is a folder, not a file");
    if (!QFileInfo(target.absolutePath()).isDir())
        return QStringLiteral("the folder \"%1\" does not exist").arg(target.path());

    QByteArray bytes;
    if (path.endsWith(QLatin1String(".svg"))) {
        QBuffer buffer(&bytes);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(kSize.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), kSize));
        svg.setTitle(QStringLiteral("Alive and still serving after each term"));
        svg.setDescription(QStringLiteral("%1 careers").arg(chart.Careers));
        QPainter painter(&svg);
        Draw(painter, chart);
    } else {
        QImage image((kSize * kPngScale).toSize(), QImage::Format_RGB32);
        image.setDotsPerMeterX(72 * kPngScale * 10000 / 254);
        image.setDotsPerMeterY(72 * kPngScale * 10000 / 254);
        {
            QPainter painter(&image);
            painter.scale(kPngScale, kPngScale);
            Draw(painter, chart);
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return QStringLiteral("the picture could not be made");
    }

    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // Every byte and the flush are checked before commit(), which would rename a short file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return QStringLiteral("the disk is full or the file could not be written completely");
    }
    if (!file.commit()) return file.errorString();
    return {};
}
