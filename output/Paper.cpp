// The drawing module: pango lays text out (shaping through HarfBuzz, faces found through
// fontconfig, a box for a character no installed face covers), cairo writes the PDF, SVG and
// PNG. Built as a module of its own and loaded on first use (see Paper.h).
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

#include "Paper.h"
#include "PaperText.h"
#include "StreamSafe.h"

namespace {

// The sheet's face and size, as Qt's own default face resolves here (DejaVu Sans 9 pt).
constexpr char kSheetFace[] = "Sans 9";
// A PDF's creation date as the PDF metadata wants it (ISO 8601, UTC).
std::string CreationDate(long long created)
{
    const std::time_t when = created >= 0 ? static_cast<std::time_t>(created) : std::time(nullptr);
    std::tm parts {};
    char text[32] = "2000-01-01T00:00:00Z";
    if (::gmtime_r(&when, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct IterFree {
    void operator()(PangoLayoutIter* iter) const { pango_layout_iter_free(iter); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

double Points(int pangoUnits)
{
    return pangoUnits / static_cast<double>(PANGO_SCALE);
}

// Where cairo's output goes: the caller's sink, until it fails once. A discarded document
// (destroyed unfinished) writes nothing more.
struct SinkState {
    ByteSink Sink;
    bool Failed = false;
    bool Discarded = false;
};

cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length)
{
    auto& state = *static_cast<SinkState*>(closure);
    if (state.Failed || state.Discarded) return CAIRO_STATUS_WRITE_ERROR;
    if (length == 0) return CAIRO_STATUS_SUCCESS;
    if (!state.Sink(reinterpret_cast<const char*>(data), length)) {
        state.Failed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
using AttrList = std::unique_ptr<PangoAttrList, AttrListUnref>;

// A paragraph is shaped a piece at a time where shaping it whole costs the square of its length:
// the shaper places each combining mark after walking back over every mark before it, and the
// line breaker shapes the rest of a piece again for each line it takes from it. Whole, a name of
// 40 000 marks took 7 s, and a line of 500 000 characters came out as one page holding 17 of its
// 100 000 words. A run of more than 30 marks (stream-safe text has them where a joiner stands
// between) is cut every 30 marks; a paragraph is cut after a space once a piece holds 1 000
// characters, or before any character but a mark once it holds 2 000. Line breaks are still found
// in the whole paragraph; only kerning and ligatures across a cut are lost, and no line of an
// ordinary sheet is cut.
constexpr int kPieceCharacters = 1000;

// Returns the attributes the text is laid out with: no hyphens at breaks, and the pieces, as
// attributes that change nothing but end pango's items where they end.
AttrList TextAttributes(std::string_view text)
{
    std::vector<int> cuts;
    int marks = 0, characters = 0;
    bool afterSpace = false;
    for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        const bool mark = g_unichar_ismark(c);
        ++characters;
        marks = mark ? marks + 1 : 0;
        if (marks > kMostMarksInARow ||
            (!mark && characters > kPieceCharacters && (afterSpace || characters > 2 * kPieceCharacters))) {
            cuts.push_back(static_cast<int>(at - text.data()));
            characters = 1;
            marks = mark ? 1 : 0;
        }
        if (c == '\n') characters = 0;
        afterSpace = c == ' ';
    }
    AttrList pieces(pango_attr_list_new());
    // A line broken inside a word shows only the word's own characters: no hyphen that the
    // sheet does not hold.
    pango_attr_list_insert(pieces.get(), pango_attr_insert_hyphens_new(FALSE));
    if (cuts.empty()) return pieces;
    cuts.push_back(static_cast<int>(text.size()));
    int start = 0;
    for (const int end : cuts) {
        // Fallback fonts are on by default, so the attribute only marks the piece.
        PangoAttribute* piece = pango_attr_fallback_new(TRUE);
        piece->start_index = static_cast<guint>(start);
        piece->end_index = static_cast<guint>(end);
        pango_attr_list_insert(pieces.get(), piece);
        start = end;
    }
    return pieces;
}

// A pango context of its own, in points (72 to the inch), with one layout to reuse. Its own
// font map too, freed with the document: pango's shared one keeps every face and shaping cache
// it ever loaded until its thread ends, which for the window is the program's life.
class TextSetter {
public:
    explicit TextSetter(cairo_t* cr)
        : fontMap_(pango_cairo_font_map_new()),
          context_(pango_font_map_create_context(fontMap_.get()))
    {
        pango_cairo_context_set_resolution(context_.get(), 72);
        // The surface's font options and transformation: outlines for a PDF, hinting at the
        // pixel size for a PNG drawn at twice its size.
        pango_cairo_update_context(cr, context_.get());
        layout_.reset(pango_layout_new(context_.get()));
    }

    PangoLayout* Layout() const { return layout_.get(); }
    PangoContext* Context() const { return context_.get(); }

    // Gives the layout `text` as it is drawn: printable, stream-safe (the sheet box may have been
    // edited) and shaped in pieces where it is long.
    void SetText(std::string_view text)
    {
        text_ = StreamSafe(PrintableText(text));
        pango_layout_set_text(layout_.get(), text_.data(), static_cast<int>(text_.size()));
        pango_layout_set_attributes(layout_.get(), TextAttributes(text_).get());
    }

private:
    GObjectPtr<PangoFontMap> fontMap_;
    GObjectPtr<PangoContext> context_;
    GObjectPtr<PangoLayout> layout_;
    std::string text_;
};

// ---- The sheet PDF ----

class CairoSheetPdf final : public SheetPdf {
public:
    CairoSheetPdf(const Paper& paper, ByteSink sink) : paper_(paper)
    {
        sink_.Sink = std::move(sink);
        surface_.reset(cairo_pdf_surface_create_for_stream(WriteToSink, &sink_, paper.Width, paper.Height));
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, "Character sheet");
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "Zenovaris Character Generator");
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATE_DATE, CreationDate(paper.Created).c_str());
        cr_.reset(cairo_create(surface_.get()));
        text_ = std::make_unique<TextSetter>(cr_.get());
        // Glyphs stand where the face puts them: pango would round each to a whole unit, a whole
        // point here, which widens a line of 9 pt text by a twentieth.
        pango_context_set_round_glyph_positions(text_->Context(), FALSE);

        const FontDescription face(pango_font_description_from_string(kSheetFace));
        PangoLayout* layout = text_->Layout();
        pango_layout_set_font_description(layout, face.get());
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        width_ = std::max(1.0, paper.Width - paper.Left - paper.Right);
        height_ = paper.Height - paper.Top - paper.Bottom;
        pango_layout_set_width(layout, static_cast<int>(width_ * PANGO_SCALE));
        // Every line one font height below the last, whatever a fallback face for some
        // character would ask for: the printout keeps one line pitch.
        PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(text_->Context()), text_->Context(), face.get());
        if (font != nullptr) {
            PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
            ascent_ = Points(pango_font_metrics_get_ascent(metrics));
            lineHeight_ = ascent_ + Points(pango_font_metrics_get_descent(metrics));
            pango_font_metrics_unref(metrics);
            g_object_unref(font);
        }
        if (lineHeight_ <= 0) lineHeight_ = ascent_ = 9;
    }

    ~CairoSheetPdf() override
    {
        // Unfinished, the document is dropped: nothing more reaches the sink.
        if (!finished_) sink_.Discarded = true;
        text_.reset();
        cr_.reset();
        surface_.reset();
    }

    bool AddSheet(std::string_view sheet) override
    {
        if (finished_ || !Healthy()) return false;
        // One empty line first, then the sheet's lines; breaks after its last line only moved the
        // pen down, so they start no page.
        PangoLayout* layout = text_->Layout();
        text_->SetText("\n" + std::string(TrimTrailingBreaks(sheet)));
        const std::unique_ptr<PangoLayoutIter, IterFree> iter(pango_layout_get_iter(layout));
        double y = 0;
        do {
            if (y > 0 && y + lineHeight_ > height_) {
                cairo_show_page(cr_.get());
                y = 0;
            }
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
            if (line->length > 0) {
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
                // The line's own x keeps a right-to-left paragraph at the right margin.
                cairo_move_to(cr_.get(), paper_.Left + Points(logical.x), paper_.Top + y + ascent_);
                pango_cairo_show_layout_line(cr_.get(), line);
            }
            y += lineHeight_;
        } while (pango_layout_iter_next_line(iter.get()));
        // The page goes out now, so a failing sink is told at the sheet that met it.
        cairo_show_page(cr_.get());
        return Healthy();
    }

    bool Finish() override
    {
        if (!finished_) {
            finished_ = true;
            cairo_surface_finish(surface_.get());
        }
        return Healthy();
    }

    std::string Error() const override
    {
        if (sink_.Failed) return "the document could not be written";
        const cairo_status_t status = cairo_surface_status(surface_.get());
        if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
        if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr_.get()));
        return {};
    }

private:
    bool Healthy() const
    {
        return !sink_.Failed && cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS &&
               cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS;
    }

    Paper paper_;
    SinkState sink_;  // cairo writes into it until the surface is gone, so it outlives it
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface_;
    std::unique_ptr<cairo_t, CairoDestroy> cr_;
    std::unique_ptr<TextSetter> text_;
    double width_ = 0, height_ = 0, ascent_ = 0, lineHeight_ = 0;
    bool finished_ = false;
};

std::unique_ptr<SheetPdf> OpenSheetPdf(const Paper& paper, ByteSink sink)
{
    return std::make_unique<CairoSheetPdf>(paper, std::move(sink));
}

// ---- The chart ----

// The picture's size in points; a PNG has two pixels to the point, so it stays sharp when shown
// large.
constexpr double kWidth = 880, kHeight = 540;
constexpr int kPngScale = 2;
constexpr double kLeft = 78, kRight = 230, kTop = 78, kBottom = 62;

struct Colour {
    double R, G, B;
};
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

class ChartPainter {
public:
    explicit ChartPainter(cairo_t* cr) : cr_(cr), text_(cr) {}

    void Draw(const LineChart& chart)
    {
        cairo_t* cr = cr_;
        SetColour(Rgb(0xFFFFFF));
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        const double plotLeft = kLeft, plotTop = kTop, plotWidth = kWidth - kLeft - kRight,
                     plotHeight = kHeight - kTop - kBottom;
        const double plotRight = plotLeft + plotWidth, plotBottom = plotTop + plotHeight;
        const int lastStep = std::max(1, chart.LastStep);
        const auto x = [&](double step) { return plotLeft + plotWidth * step / lastStep; };
        const auto y = [&](double share) { return plotBottom - plotHeight * share; };

        SetFace(20, true);
        Text(kLeft, 32, chart.Title, Rgb(0x000000));
        SetFace(13);
        Text(kLeft, 54, chart.Subtitle, Rgb(0x444444));

        // Grid and axes.
        SetFace(12);
        const double capHeight = CapHeight();
        for (int step = 0; step <= 10; ++step) {
            const double share = step / 10.0;
            StraightLine(plotLeft, y(share), plotRight, y(share), step == 0 ? Rgb(0x333333) : Rgb(0xDDDDDD), 1);
            const std::string label = std::to_string(step * 10) + " %";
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
        cairo_translate(cr, 22, plotTop + plotHeight / 2);
        cairo_rotate(cr, -M_PI / 2);
        Text(-Advance(chart.YTitle) / 2, 0, chart.YTitle, Rgb(0x333333));
        cairo_restore(cr);

        // One line per entry, and its legend.
        for (std::size_t i = 0; i < chart.Lines.size(); ++i) {
            const ChartLine& line = chart.Lines[i];
            const LineStyle& style = kStyles[i % kStyles.size()];
            const int points = std::min(static_cast<int>(line.Values.size()), lastStep + 1);
            for (int step = 0; step < points; ++step) {
                const double atX = x(step), atY = y(line.Values[static_cast<std::size_t>(step)]);
                if (step == 0) cairo_move_to(cr, atX, atY);
                else cairo_line_to(cr, atX, atY);
            }
            Stroke(style.Ink, 2.5, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
            for (int step = 1; step < points; ++step)
                DrawMark(x(step), y(line.Values[static_cast<std::size_t>(step)]), style, 4);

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
        case Mark::Circle: cairo_new_sub_path(cr); cairo_arc(cr, atX, atY, r, 0, 2 * M_PI); break;
        case Mark::Square: cairo_rectangle(cr, atX - r, atY - r, 2 * r, 2 * r); break;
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
        pango_font_description_set_absolute_size(face.get(), std::lround(pixels) * PANGO_SCALE);
        pango_font_description_set_weight(face.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(text_.Layout(), face.get());
    }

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
        return Points(pango_layout_get_baseline(layout) - ink.y);
    }

    // Draws `text` with its baseline's left end at (x, y).
    void Text(double x, double y, const std::string& text, Colour colour)
    {
        PangoLayout* layout = text_.Layout();
        text_.SetText(text);
        SetColour(colour);
        cairo_move_to(cr_, x, y - Points(pango_layout_get_baseline(layout)));
        pango_cairo_show_layout(cr_, layout);
    }

    cairo_t* cr_;
    TextSetter text_;
};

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

std::string DrawChart(const LineChart& chart, PictureFormat format, const ByteSink& sink)
{
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (format == PictureFormat::Svg) {
        // A chart is a few hundred kilobytes: made whole, then described and handed on.
        std::string svg;
        SinkState state{[&svg](const char* data, std::size_t size) {
            svg.append(data, size);
            return true;
        }};
        {
            const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
                cairo_svg_surface_create_for_stream(WriteToSink, &state, kWidth, kHeight));
            {
                const std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
                ChartPainter(cr.get()).Draw(chart);
            }
            cairo_surface_finish(surface.get());
            status = cairo_surface_status(surface.get());
        }
        if (status != CAIRO_STATUS_SUCCESS) return std::string("the picture could not be made (") + cairo_status_to_string(status) + ")";
        const std::string described = Described(svg, chart);
        return sink(described.data(), described.size()) ? std::string() : "the picture could not be written";
    }

    const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth) * kPngScale, static_cast<int>(kHeight) * kPngScale));
    {
        const std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), kPngScale, kPngScale);
        ChartPainter(cr.get()).Draw(chart);
    }
    cairo_surface_flush(surface.get());
    if ((status = cairo_surface_status(surface.get())) != CAIRO_STATUS_SUCCESS)
        return std::string("the picture could not be made (") + cairo_status_to_string(status) + ")";
    SinkState state{sink};
    status = cairo_surface_write_to_png_stream(surface.get(), WriteToSink, &state);
    if (state.Failed) return "the picture could not be written";
    if (status != CAIRO_STATUS_SUCCESS) return std::string("the picture could not be made (") + cairo_status_to_string(status) + ")";
    return {};
}

constexpr PaperModule kModule{&OpenSheetPdf, &DrawChart};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PaperModule* ZenovarisPaperV2()
{
    return &kModule;
}
static_assert(std::is_same_v<decltype(&ZenovarisPaperV2), PaperEntry>);
