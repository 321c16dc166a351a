// The referee's cards, in the drawing module: pango lays each card's texts out, cairo writes the
// PDF, four cards to a page.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <type_traits>

#include "PaperCards.h"
#include "PaperText.h"
#include "StreamSafe.h"

namespace {

// A card holds a few words of each text; what is longer is cut before it is laid out, so no text
// of any length or script costs a card more than its own few lines.
constexpr glong kMostCharacters = 600;

constexpr char kNameFace[] = "Sans Bold 14";
constexpr char kProfileFace[] = "Monospace Bold 22";
constexpr char kLabelFace[] = "Sans Bold 8";
constexpr char kTextFace[] = "Sans 9";
constexpr char kSmallFace[] = "Sans 6.5";
constexpr char kCodeFace[] = "Monospace";
constexpr double kCodeSize = 9, kSmallestCodeSize = 5;
constexpr double kPadding = 18;     // inside each card
constexpr double kLabelWidth = 64;  // the column of labels
constexpr double kGap = 4;          // between lines

std::string CreationDate(long long created)
{
    const std::time_t when = created >= 0 ? static_cast<std::time_t>(created) : std::time(nullptr);
    std::tm parts {};
    char text[32] = "2000-01-01T00:00:00Z";
    if (::gmtime_r(&when, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

double Points(int pangoUnits) { return pangoUnits / static_cast<double>(PANGO_SCALE); }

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
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;
struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};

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

// The text as a card lays it out: printable, at most kMostCharacters long (an ellipsis where it
// was cut), on one line, stream-safe.
std::string CardText(const std::string& text)
{
    std::string printable = PrintableText(text);
    for (char& c : printable)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (g_utf8_strlen(printable.data(), static_cast<gssize>(printable.size())) > kMostCharacters) {
        const char* cut = g_utf8_offset_to_pointer(printable.data(), kMostCharacters);
        printable.resize(static_cast<std::size_t>(cut - printable.data()));
        printable += "\xE2\x80\xA6";
    }
    return StreamSafe(std::move(printable));
}

class CairoCardPdf final : public CardPdf {
public:
    CairoCardPdf(const Paper& paper, ByteSink sink) : paper_(paper)
    {
        sink_.Sink = std::move(sink);
        surface_.reset(cairo_pdf_surface_create_for_stream(WriteToSink, &sink_, paper.Width, paper.Height));
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, "Character cards");
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "Zenovaris Character Generator");
        cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATE_DATE, CreationDate(paper.Created).c_str());
        cr_.reset(cairo_create(surface_.get()));
        // A font map of its own, freed with the document, as the sheet's PDF has.
        fontMap_.reset(pango_cairo_font_map_new());
        context_.reset(pango_font_map_create_context(fontMap_.get()));
        pango_cairo_context_set_resolution(context_.get(), 72);
        pango_cairo_update_context(cr_.get(), context_.get());
        pango_context_set_round_glyph_positions(context_.get(), FALSE);
        layout_.reset(pango_layout_new(context_.get()));
        noHyphens_.reset(pango_attr_list_new());
        pango_attr_list_insert(noHyphens_.get(), pango_attr_insert_hyphens_new(FALSE));
        for (const auto& [face, name] : {std::pair{&nameFace_, kNameFace}, {&profileFace_, kProfileFace},
                                         {&labelFace_, kLabelFace}, {&textFace_, kTextFace}, {&smallFace_, kSmallFace},
                                         {&codeFace_, kCodeFace}})
            face->reset(pango_font_description_from_string(name));
        cardWidth_ = (paper.Width - paper.Left - paper.Right) / 2;
        cardHeight_ = (paper.Height - paper.Top - paper.Bottom) / 2;
    }

    ~CairoCardPdf() override
    {
        if (!finished_) sink_.Discarded = true;
        layout_.reset();
        context_.reset();
        fontMap_.reset();
        cr_.reset();
        surface_.reset();
    }

    bool AddCard(const Card& card) override
    {
        if (finished_ || !Healthy()) return false;
        const int slot = cards_ % 4;
        if (slot == 0 && cards_ > 0) cairo_show_page(cr_.get());
        if (slot == 0) DrawCuttingLines();
        ++cards_;
        const double left = paper_.Left + cardWidth_ * (slot % 2) + kPadding;
        const double top = paper_.Top + cardHeight_ * (slot / 2) + kPadding;
        const double width = cardWidth_ - 2 * kPadding;
        const double bottom = top + cardHeight_ - 2 * kPadding;

        double y = top;
        y += Draw(card.Name, nameFace_.get(), left, y, width, 2) + kGap;
        y += Draw(card.Profile, profileFace_.get(), left, y, width, 1) + kGap;
        cairo_set_source_rgb(cr_.get(), 0.6, 0.6, 0.6);
        cairo_set_line_width(cr_.get(), 0.5);
        cairo_move_to(cr_.get(), left, y + 0.25);
        cairo_line_to(cr_.get(), left + width, y + 0.25);
        cairo_stroke(cr_.get());
        cairo_set_source_rgb(cr_.get(), 0, 0, 0);
        y += kGap + 2;

        // The code stands at the card's foot; the lines take the room above it.
        const double note = Measure(card.CodeNote, smallFace_.get(), width, 2);
        const double codeTop = bottom - note - 14;
        for (const CardLine& line : card.Lines) {
            if (y >= codeTop - 10) break;
            const double labelHeight = Draw(line.Label, labelFace_.get(), left, y + 0.8, kLabelWidth - 4, 1);
            const double textHeight = Draw(line.Text, textFace_.get(), left + kLabelWidth, y, width - kLabelWidth,
                                           std::max(1, line.MostLines));
            y += std::max(labelHeight, textHeight) + kGap;
        }
        DrawCode(card.Code, left, codeTop, width);
        Draw(card.CodeNote, smallFace_.get(), left, bottom - note, width, 2);
        return Healthy();
    }

    bool Finish() override
    {
        if (!finished_) {
            finished_ = true;
            if (cards_ > 0) cairo_show_page(cr_.get());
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

    // Light dashed lines where the page is cut into its four cards.
    void DrawCuttingLines()
    {
        cairo_t* cr = cr_.get();
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_set_line_width(cr, 0.5);
        const double dash[] = {3, 3};
        cairo_set_dash(cr, dash, 2, 0);
        const double middleX = paper_.Left + cardWidth_, middleY = paper_.Top + cardHeight_;
        cairo_move_to(cr, middleX, paper_.Top);
        cairo_line_to(cr, middleX, paper_.Top + 2 * cardHeight_);
        cairo_move_to(cr, paper_.Left, middleY);
        cairo_line_to(cr, paper_.Left + 2 * cardWidth_, middleY);
        cairo_rectangle(cr, paper_.Left, paper_.Top, 2 * cardWidth_, 2 * cardHeight_);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    void SetUp(const std::string& text, const PangoFontDescription* face, double width, int lines)
    {
        PangoLayout* layout = layout_.get();
        text_ = CardText(text);
        pango_layout_set_font_description(layout, face);
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(layout, -lines);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
        pango_layout_set_attributes(layout, noHyphens_.get());
    }

    double Height() const
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout_.get(), nullptr, &logical);
        return Points(logical.height);
    }

    double Measure(const std::string& text, const PangoFontDescription* face, double width, int lines)
    {
        if (text.empty()) return 0;
        SetUp(text, face, width, lines);
        return Height();
    }

    // Draws `text` from (x, y) downwards; returns the height it took.
    double Draw(const std::string& text, const PangoFontDescription* face, double x, double y, double width, int lines)
    {
        if (text.empty()) return 0;
        SetUp(text, face, width, lines);
        cairo_move_to(cr_.get(), x, y);
        pango_cairo_show_layout(cr_.get(), layout_.get());
        return Height();
    }

    // The code on one line, in a fixed face made smaller until it fits the card's width.
    void DrawCode(const std::string& code, double x, double y, double width)
    {
        PangoLayout* layout = layout_.get();
        text_ = CardText(code);
        pango_layout_set_width(layout, -1);
        pango_layout_set_height(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
        pango_layout_set_attributes(layout, nullptr);
        double size = kCodeSize;
        for (;;) {
            pango_font_description_set_size(codeFace_.get(), static_cast<gint>(size * PANGO_SCALE));
            pango_layout_set_font_description(layout, codeFace_.get());
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            if (Points(logical.width) <= width || size <= kSmallestCodeSize) break;
            size = std::max(kSmallestCodeSize, size * width / Points(logical.width));
        }
        cairo_move_to(cr_.get(), x, y);
        pango_cairo_show_layout(cr_.get(), layout);
    }

    Paper paper_;
    SinkState sink_;
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface_;
    std::unique_ptr<cairo_t, CairoDestroy> cr_;
    GObjectPtr<PangoFontMap> fontMap_;
    GObjectPtr<PangoContext> context_;
    GObjectPtr<PangoLayout> layout_;
    std::unique_ptr<PangoAttrList, AttrListUnref> noHyphens_;
    FontDescription nameFace_, profileFace_, labelFace_, textFace_, smallFace_, codeFace_;
    std::string text_;
    double cardWidth_ = 0, cardHeight_ = 0;
    long long cards_ = 0;
    bool finished_ = false;
};

std::unique_ptr<CardPdf> OpenCardPdf(const Paper& paper, ByteSink sink)
{
    return std::make_unique<CairoCardPdf>(paper, std::move(sink));
}

constexpr CardModule kCards{&OpenCardPdf};

}  // namespace

extern "C" __attribute__((visibility("default"))) const CardModule* ZenovarisCardsV1()
{
    return &kCards;
}
static_assert(std::is_same_v<decltype(&ZenovarisCardsV1), CardEntry>);
