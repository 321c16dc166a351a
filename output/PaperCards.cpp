// The referee's cards, in the drawing module: pango lays each card's texts out, cairo writes the
// PDF, four cards to a page.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "PaperCards.h"
#include "PaperSurface.h"
#include "PaperText.h"
#include "StreamSafe.h"

namespace zenovaris {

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
    CairoCardPdf(const Paper& paper, ByteSink sink)
        : paper_(paper), pdf_(paper, std::move(sink), "Character cards"),
          // Glyphs stand where the face puts them, as on the sheet's PDF.
          text_(pdf_.Cr(), GlyphPositions::AsTheFacePutsThem)
    {
        noHyphens_.reset(pango_attr_list_new());
        pango_attr_list_insert(noHyphens_.get(), pango_attr_insert_hyphens_new(FALSE));
        for (const auto& [face, name] : {std::pair{&nameFace_, kNameFace}, {&profileFace_, kProfileFace},
                                         {&labelFace_, kLabelFace}, {&textFace_, kTextFace}, {&smallFace_, kSmallFace},
                                         {&codeFace_, kCodeFace}})
            face->reset(pango_font_description_from_string(name));
        cardWidth_ = (paper.Width - paper.Left - paper.Right) / 2;
        cardHeight_ = (paper.Height - paper.Top - paper.Bottom) / 2;
    }

    bool AddCard(const Card& card) override
    {
        if (pdf_.Finished() || !pdf_.Healthy()) return false;
        cairo_t* cr = pdf_.Cr();
        const int slot = cards_ % 4;
        if (slot == 0 && cards_ > 0) cairo_show_page(cr);
        if (slot == 0) DrawCuttingLines();
        ++cards_;
        const double left = paper_.Left + cardWidth_ * (slot % 2) + kPadding;
        const double top = paper_.Top + cardHeight_ * (slot / 2) + kPadding;
        const double width = cardWidth_ - 2 * kPadding;
        const double bottom = top + cardHeight_ - 2 * kPadding;

        double y = top;
        y += Draw(card.Name, nameFace_.get(), left, y, width, 2) + kGap;
        y += Draw(card.Profile, profileFace_.get(), left, y, width, 1) + kGap;
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 0.5);
        cairo_move_to(cr, left, y + 0.25);
        cairo_line_to(cr, left + width, y + 0.25);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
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
        return pdf_.Healthy();
    }

    bool Finish() override
    {
        if (!pdf_.Finished() && cards_ > 0) cairo_show_page(pdf_.Cr());
        pdf_.Finish();
        return pdf_.Healthy();
    }

    std::string Error() const override { return pdf_.Error(); }

private:
    // Light dashed lines where the page is cut into its four cards.
    void DrawCuttingLines()
    {
        cairo_t* cr = pdf_.Cr();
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
        PangoLayout* layout = text_.Layout();
        shown_ = CardText(text);
        pango_layout_set_font_description(layout, face);
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_height(layout, -lines);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_text(layout, shown_.data(), static_cast<int>(shown_.size()));
        pango_layout_set_attributes(layout, noHyphens_.get());
    }

    double Height() const
    {
        PangoRectangle logical;
        pango_layout_get_extents(text_.Layout(), nullptr, &logical);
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
        cairo_move_to(pdf_.Cr(), x, y);
        pango_cairo_show_layout(pdf_.Cr(), text_.Layout());
        return Height();
    }

    // The code on one line, in a fixed face made smaller until it fits the card's width.
    void DrawCode(const std::string& code, double x, double y, double width)
    {
        PangoLayout* layout = text_.Layout();
        shown_ = CardText(code);
        pango_layout_set_width(layout, -1);
        pango_layout_set_height(layout, -1);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
        pango_layout_set_text(layout, shown_.data(), static_cast<int>(shown_.size()));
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
        cairo_move_to(pdf_.Cr(), x, y);
        pango_cairo_show_layout(pdf_.Cr(), layout);
    }

    Paper paper_;
    PdfDocument pdf_;
    TextSetter text_;  // destroyed before the document it lays text out on
    AttrList noHyphens_;
    FontDescription nameFace_, profileFace_, labelFace_, textFace_, smallFace_, codeFace_;
    std::string shown_;  // the text the layout holds
    double cardWidth_ = 0, cardHeight_ = 0;
    long long cards_ = 0;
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

}  // namespace zenovaris
