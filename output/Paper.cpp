// The drawing module's sheets, and its entry: pango lays text out (shaping through HarfBuzz, faces
// found through fontconfig, a box for a character no installed face covers), cairo writes the PDF.
// The chart is drawn in PaperChart.cpp and the cards in PaperCards.cpp. Built as a module of its
// own and loaded on first use (see Paper.h).
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "Paper.h"
#include "PaperChart.h"
#include "PaperSurface.h"
#include "PaperText.h"

namespace {

// The sheet's face and size, as Qt's own default face resolves here (DejaVu Sans 9 pt).
constexpr char kSheetFace[] = "Sans 9";

struct IterFree {
    void operator()(PangoLayoutIter* iter) const { pango_layout_iter_free(iter); }
};

class CairoSheetPdf final : public SheetPdf {
public:
    CairoSheetPdf(const Paper& paper, ByteSink sink)
        : paper_(paper), pdf_(paper, std::move(sink), "Character sheet"),
          // Glyphs stand where the face puts them, or a line of the sheet would come out wider.
          text_(pdf_.Cr(), GlyphPositions::AsTheFacePutsThem)
    {
        const FontDescription face(pango_font_description_from_string(kSheetFace));
        PangoLayout* layout = text_.Layout();
        pango_layout_set_font_description(layout, face.get());
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        width_ = std::max(1.0, paper.Width - paper.Left - paper.Right);
        height_ = paper.Height - paper.Top - paper.Bottom;
        pango_layout_set_width(layout, static_cast<int>(width_ * PANGO_SCALE));
        // Every line one font height below the last, whatever a fallback face for some
        // character would ask for: the printout keeps one line pitch.
        PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(text_.Context()), text_.Context(), face.get());
        if (font != nullptr) {
            PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
            ascent_ = Points(pango_font_metrics_get_ascent(metrics));
            lineHeight_ = ascent_ + Points(pango_font_metrics_get_descent(metrics));
            pango_font_metrics_unref(metrics);
            g_object_unref(font);
        }
        if (lineHeight_ <= 0) lineHeight_ = ascent_ = 9;
    }

    bool AddSheet(std::string_view sheet) override
    {
        if (pdf_.Finished() || !pdf_.Healthy()) return false;
        cairo_t* cr = pdf_.Cr();
        // One empty line first, then the sheet's lines; breaks after its last line only moved the
        // pen down, so they start no page.
        PangoLayout* layout = text_.Layout();
        text_.SetText("\n" + std::string(TrimTrailingBreaks(sheet)));
        const std::unique_ptr<PangoLayoutIter, IterFree> iter(pango_layout_get_iter(layout));
        double y = 0;
        do {
            if (y > 0 && y + lineHeight_ > height_) {
                cairo_show_page(cr);
                y = 0;
            }
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
            if (line->length > 0) {
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
                // The line's own x keeps a right-to-left paragraph at the right margin.
                cairo_move_to(cr, paper_.Left + Points(logical.x), paper_.Top + y + ascent_);
                pango_cairo_show_layout_line(cr, line);
            }
            y += lineHeight_;
        } while (pango_layout_iter_next_line(iter.get()));
        // The page goes out now, so a failing sink is told at the sheet that met it.
        cairo_show_page(cr);
        return pdf_.Healthy();
    }

    bool Finish() override
    {
        pdf_.Finish();
        return pdf_.Healthy();
    }

    std::string Error() const override { return pdf_.Error(); }

private:
    Paper paper_;
    PdfDocument pdf_;
    TextSetter text_;  // destroyed before the document it lays text out on
    double width_ = 0, height_ = 0, ascent_ = 0, lineHeight_ = 0;
};

std::unique_ptr<SheetPdf> OpenSheetPdf(const Paper& paper, ByteSink sink)
{
    return std::make_unique<CairoSheetPdf>(paper, std::move(sink));
}

constexpr PaperModule kModule{&OpenSheetPdf, &DrawChart};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PaperModule* ZenovarisPaperV2()
{
    return &kModule;
}
static_assert(std::is_same_v<decltype(&ZenovarisPaperV2), PaperEntry>);
