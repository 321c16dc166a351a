// The odds chart, in the drawing module: pango sets its words, cairo draws it as SVG or PNG.
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "PaperChart.h"
#include "PaperSurface.h"
#include "PaperText.h"

namespace {

// The picture's size in points; a PNG has two pixels to the point, so it stays sharp when shown
// large.
constexpr double kWidth = 880, kHeight = 540;
constexpr int kPngScale = 2;
// The margins leave a plot of 572 by 400 points, from (78, 78) to (650, 478); the wide right
// margin holds the legend.
constexpr double kLeft = 78, kRight = 230, kTop = 78, kBottom = 62;

struct Colour {
    double R, G, B;
};
// Splits 0xRRGGBB into cairo's channels from 0 to 1: 0xD55E00 gives 213 / 255, 94 / 255 and 0,
// about 0.84, 0.37 and 0.
constexpr Colour Rgb(unsigned value)
{
    return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0};
}

// Colours that stay apart for every common kind of colour blindness, and a mark for each line
// so that even a grey print keeps them apart.
enum class Mark { Circle, Square, Triangle, Diamond, Cross, Plus };
struct LineStyle {
    Colour Ink;
    Mark Shape;
};
constexpr std::array<LineStyle, 6> kStyles{{
    {Rgb(0x0072B2), Mark::Circle},
    {Rgb(0xD55E00), Mark::Square},
    {Rgb(0x009E73), Mark::Triangle},
    {Rgb(0xCC79A7), Mark::Diamond},
    {Rgb(0xE69F00), Mark::Cross},
    {Rgb(0x333333), Mark::Plus},
}};

// Paints the whole chart on one cairo context. All its words go through the one layout in `text_`,
// so the face chosen by SetFace holds for Advance, CapHeight and Text until the next SetFace, and
// each measurement replaces the text the layout held.
class ChartPainter {
public:
    explicit ChartPainter(cairo_t* cr) : cr_(cr), text_(cr, GlyphPositions::Rounded) {}

    // Works from back to front: white ground, titles, grid, then each entry with its marks and
    // legend row. What is drawn later covers what lies under it, and y grows downwards.
    void Draw(const LineChart& chart)
    {
        cairo_t* cr = cr_;
        SetColour(Rgb(0xFFFFFF));
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        const double plotLeft = kLeft, plotTop = kTop, plotWidth = kWidth - kLeft - kRight,
                     plotHeight = kHeight - kTop - kBottom;
        const double plotRight = plotLeft + plotWidth, plotBottom = plotTop + plotHeight;
        // At least 1, so that a chart whose LastStep is 0 does not divide by zero in `x`.
        const int lastStep = std::max(1, chart.LastStep);
        // With a last step of 5, step 2 lands at 78 + 572 * 2 / 5 = 306.8. `step` is a double,
        // which keeps the division from being cut to whole numbers.
        const auto x = [&](double step) { return plotLeft + plotWidth * step / lastStep; };
        // A share of 0.25 lands at 478 - 400 * 0.25 = 378. Nothing is clipped, so a value has to
        // lie between 0 and 1 to stay inside the plot.
        const auto y = [&](double share) { return plotBottom - plotHeight * share; };

        SetFace(20, true);
        Text(kLeft, 32, chart.Title, Rgb(0x000000));
        SetFace(13);
        Text(kLeft, 54, chart.Subtitle, Rgb(0x444444));

        // Grid and axes.
        SetFace(12);
        // Measured here because it depends on the face just set, which the labels of both axes
        // share.
        const double capHeight = CapHeight();
        for (int step = 0; step <= 10; ++step) {
            const double share = step / 10.0;
            StraightLine(plotLeft, y(share), plotRight, y(share), step == 0 ? Rgb(0x333333) : Rgb(0xDDDDDD), 1);
            const std::string label = std::to_string(step * 10) + " %";
            // The label ends 8 points left of the axis, and its baseline sits half a capital's
            // height below the grid line, which centres the digits on that line.
            Text(plotLeft - 8 - Advance(label), y(share) + capHeight / 2, label, Rgb(0x333333));
        }
        for (int step = 0; step <= lastStep; ++step) {
            StraightLine(x(step), plotTop, x(step), plotBottom, step == 0 ? Rgb(0x333333) : Rgb(0xEEEEEE), 1);
            const std::string label = std::to_string(step);
            Text(x(step) - Advance(label) / 2, plotBottom + 18, label, Rgb(0x333333));
        }
        SetFace(13);
        Text(plotLeft + plotWidth / 2 - Advance(chart.XTitle) / 2, plotBottom + 44, chart.XTitle, Rgb(0x333333));
        cairo_save(cr);
        // Puts the origin halfway up the plot and turns it a quarter anticlockwise, so that the
        // title reads up the page and starting at minus half its width centres it. The restore
        // below must follow, since the entries are drawn in unturned coordinates.
        cairo_translate(cr, 22, plotTop + plotHeight / 2);
        cairo_rotate(cr, -M_PI / 2);
        Text(-Advance(chart.YTitle) / 2, 0, chart.YTitle, Rgb(0x333333));
        cairo_restore(cr);

        // One line per entry, and its legend.
        for (std::size_t i = 0; i < chart.Lines.size(); ++i) {
            const ChartLine& line = chart.Lines[i];
            // The styles repeat after six entries: the seventh line looks like the first.
            const LineStyle& style = kStyles[i % kStyles.size()];
            // Values past the last step are left out, and a shorter list ends its line early. An
            // empty list draws neither line nor marks but still gets its legend row.
            const int points = std::min(static_cast<int>(line.Values.size()), lastStep + 1);
            for (int step = 0; step < points; ++step) {
                const double atX = x(step), atY = y(line.Values[static_cast<std::size_t>(step)]);
                if (step == 0) cairo_move_to(cr, atX, atY);
                else cairo_line_to(cr, atX, atY);
            }
            Stroke(style.Ink, 2.5, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
            // The marks come after the stroke, so that their white filling covers the line
            // beneath. Step 0, on the vertical axis, gets none.
            for (int step = 1; step < points; ++step)
                DrawMark(x(step), y(line.Values[static_cast<std::size_t>(step)]), style, 4);

            // Each entry takes 40 points of height: the third has its sample line at 78 + 14 + 80
            // = 172, and the baselines of its name and caption at 177 and 191.
            const double legendY = plotTop + 14 + 40 * static_cast<double>(i);
            const double legendX = plotRight + 24;
            cairo_move_to(cr, legendX, legendY);
            cairo_line_to(cr, legendX + 30, legendY);
            Stroke(style.Ink, 2.5, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_BEVEL);
            DrawMark(legendX + 15, legendY, style, 4);
            SetFace(14, true);
            Text(legendX + 40, legendY + 5, line.Name, Rgb(0x000000));
            SetFace(11);
            Text(legendX + 40, legendY + 19, line.Caption, Rgb(0x555555));
        }
    }

private:
    void SetColour(Colour colour) { cairo_set_source_rgb(cr_, colour.R, colour.G, colour.B); }

    // Strokes the current path and clears it, so the next shape starts afresh. The default square
    // caps lengthen a line by half its width at each end, which closes the corner where the two
    // axes meet.
    void Stroke(Colour colour, double width, cairo_line_cap_t cap = CAIRO_LINE_CAP_SQUARE,
                cairo_line_join_t join = CAIRO_LINE_JOIN_BEVEL)
    {
        SetColour(colour);
        cairo_set_line_width(cr_, width);
        cairo_set_line_cap(cr_, cap);
        cairo_set_line_join(cr_, join);
        cairo_stroke(cr_);
    }

    void StraightLine(double x1, double y1, double x2, double y2, Colour colour, double width)
    {
        cairo_move_to(cr_, x1, y1);
        cairo_line_to(cr_, x2, y2);
        Stroke(colour, width);
    }

    // A mark filled white under its outline.
    void DrawMark(double atX, double atY, const LineStyle& style, double r)
    {
        cairo_t* cr = cr_;
        bool filled = true;
        switch (style.Shape) {
        // The new sub-path keeps cairo from joining a leftover current point to the start of the
        // arc.
        case Mark::Circle: cairo_new_sub_path(cr); cairo_arc(cr, atX, atY, r, 0, 2 * M_PI); break;
        case Mark::Square: cairo_rectangle(cr, atX - r, atY - r, 2 * r, 2 * r); break;
        // With r = 4 the tip is 4.8 above the centre and the base 3.2 below it, as tall in all as
        // the square's 8.
        case Mark::Triangle:
            cairo_move_to(cr, atX, atY - r * 1.2);
            cairo_line_to(cr, atX + r * 1.1, atY + r * 0.8);
            cairo_line_to(cr, atX - r * 1.1, atY + r * 0.8);
            cairo_close_path(cr);
            break;
        case Mark::Diamond:
            cairo_move_to(cr, atX, atY - r * 1.3);
            cairo_line_to(cr, atX + r, atY);
            cairo_line_to(cr, atX, atY + r * 1.3);
            cairo_line_to(cr, atX - r, atY);
            cairo_close_path(cr);
            break;
        case Mark::Cross:
            // Open strokes enclose no area, so there is nothing to fill and the chart's line stays
            // visible through the mark.
            filled = false;
            cairo_move_to(cr, atX - r, atY - r);
            cairo_line_to(cr, atX + r, atY + r);
            cairo_move_to(cr, atX - r, atY + r);
            cairo_line_to(cr, atX + r, atY - r);
            break;
        case Mark::Plus:
            filled = false;
            cairo_move_to(cr, atX - r * 1.2, atY);
            cairo_line_to(cr, atX + r * 1.2, atY);
            cairo_move_to(cr, atX, atY - r * 1.2);
            cairo_line_to(cr, atX, atY + r * 1.2);
            break;
        }
        // The fill keeps the path for the outline that follows. The outline is 2 wide and
        // straddles the path, so a circle with r = 4 reaches 5 points from its centre.
        if (filled) {
            SetColour(Rgb(0xFFFFFF));
            cairo_fill_preserve(cr);
        }
        Stroke(style.Ink, 2);
    }

    void SetFace(double pixels, bool bold = false)
    {
        const FontDescription face(pango_font_description_new());
        pango_font_description_set_family(face.get(), "Liberation Sans");
        // An absolute size does not depend on the font resolution. It is rounded to a whole number
        // first, so 12.5 would be set as 13.
        pango_font_description_set_absolute_size(face.get(), std::lround(pixels) * PANGO_SCALE);
        pango_font_description_set_weight(face.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        // The layout takes a copy, so the description may go at the end of this method.
        pango_layout_set_font_description(text_.Layout(), face.get());
    }

    // Returns the logical width of `text`, how far the pen moves, not the extent of its ink. Used
    // inside an argument of Text, it is done with the shared layout before Text sets its own words
    // there.
    double Advance(const std::string& text)
    {
        PangoLayout* layout = text_.Layout();
        text_.SetText(text);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return Points(logical.width);
    }

    // The height of a capital above the baseline, in the current face.
    double CapHeight()
    {
        PangoLayout* layout = text_.Layout();
        text_.SetText("H");
        PangoRectangle ink;
        pango_layout_get_extents(layout, &ink, nullptr);
        // Both are measured down from the layout's top: a baseline at 11 and ink starting at 2
        // make a capital 9 high.
        return Points(pango_layout_get_baseline(layout) - ink.y);
    }

    // Draws `text` with its baseline's left end at (x, y).
    void Text(double x, double y, const std::string& text, Colour colour)
    {
        PangoLayout* layout = text_.Layout();
        text_.SetText(text);
        SetColour(colour);
        // Pango places a layout by its top left corner, so the point is raised by the distance
        // from there to the baseline.
        cairo_move_to(cr_, x, y - Points(pango_layout_get_baseline(layout)));
        pango_cairo_show_layout(cr_, layout);
    }

    cairo_t* cr_;
    TextSetter text_;
};

// Makes text fit to stand between XML tags: "A<B & C" becomes "A&lt;B &amp; C". One pass over the
// input means that the ampersands it adds are not escaped again. Quotes stay as they are, so the
// result is not meant for attributes.
std::string Escaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// cairo draws an SVG's text as glyph outlines, so the chart looks the same wherever it is shown.
// Its words go in the picture's title and description, for screen readers and searches.
std::string Described(const std::string& svg, const LineChart& chart)
{
    // Looks for the root tag first, because an XML declaration before it has a '>' of its own. The
    // words go in right after the tag's end, as the first children of the root; if no such tag is
    // found, the SVG is returned unchanged.
    const std::size_t open = svg.find("<svg");
    const std::size_t end = open == std::string::npos ? open : svg.find('>', open);
    if (end == std::string::npos) return svg;
    std::string description = PrintableText(chart.Subtitle) + ". " + PrintableText(chart.XTitle) + ": 0 to " +
                              std::to_string(chart.LastStep) + "; " + PrintableText(chart.YTitle) + ": 0 % to 100 %.";
    for (const ChartLine& line : chart.Lines)
        description += " " + PrintableText(line.Name) + ": " + PrintableText(line.Caption) + ".";
    return svg.substr(0, end + 1) + "\n<title>" + Escaped(PrintableText(chart.Title)) + "</title>\n<desc>" +
           Escaped(description) + "</desc>" + svg.substr(end + 1);
}

}  // namespace

std::string DrawChart(const LineChart& chart, PictureFormat format, const ByteSink& sink)
{
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (format == PictureFormat::Svg) {
        // A chart is a few hundred kilobytes: made whole, then described and handed on.
        std::string svg;
        // The surface below keeps a pointer to `state`, which in turn appends to `svg`, so both
        // are declared before it and outlive it.
        SinkState state{[&svg](const char* data, std::size_t size) {
            svg.append(data, size);
            return true;
        }};
        {
            const Surface surface(
                cairo_svg_surface_create_for_stream(WriteToSink, &state, kWidth, kHeight));
            {
                const Cairo cr(cairo_create(surface.get()));
                ChartPainter(cr.get()).Draw(chart);
            }
            // Finishing makes cairo write whatever it still holds, so `svg` is complete, and the
            // status tells of a failure in that last part, only after this call.
            cairo_surface_finish(surface.get());
            status = cairo_surface_status(surface.get());
        }
        // The caller's sink has been given nothing yet, so a failure here leaves no partial
        // picture in it.
        if (status != CAIRO_STATUS_SUCCESS) return std::string("the picture could not be made (") + cairo_status_to_string(status) + ")";
        const std::string described = Described(svg, chart);
        return sink(described.data(), described.size()) ? std::string() : "the picture could not be written";
    }

    const Surface surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth) * kPngScale, static_cast<int>(kHeight) * kPngScale));
    {
        const Cairo cr(cairo_create(surface.get()));
        // The painter goes on working in points; the scale spreads them over 1760 by 1080 pixels.
        cairo_scale(cr.get(), kPngScale, kPngScale);
        ChartPainter(cr.get()).Draw(chart);
    }
    cairo_surface_flush(surface.get());
    // This also catches a surface that could not be created: cairo then returns one in an error
    // state, not null, and ignores drawing on it.
    if ((status = cairo_surface_status(surface.get())) != CAIRO_STATUS_SUCCESS)
        return std::string("the picture could not be made (") + cairo_status_to_string(status) + ")";
    SinkState state{sink};
    status = cairo_surface_write_to_png_stream(surface.get(), WriteToSink, &state);
    // Asked before the status, because a refused write also comes back from cairo as an error and
    // would be reported as a picture that could not be made.
    if (state.Failed) return "the picture could not be written";
    if (status != CAIRO_STATUS_SUCCESS) return std::string("the picture could not be made (") + cairo_status_to_string(status) + ")";
    return {};
}
