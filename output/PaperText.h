#pragma once

// The text side of the drawing module, shared by its sheets, charts and cards: what pango is
// handed, and a pango context of its own to lay it out in.

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace zenovaris {

// The text pango is handed: valid UTF-8 without NUL bytes. Each byte that does not start a
// valid sequence, and each NUL, becomes U+FFFD, so a broken name still prints on its line
// rather than stopping the layout.
std::string PrintableText(std::string_view text);

// The sheet without the line breaks after its last line (CRLF, LF or CR).
std::string_view TrimTrailingBreaks(std::string_view text);

inline double Points(int pangoUnits) { return pangoUnits / static_cast<double>(PANGO_SCALE); }

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;
struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
using AttrList = std::unique_ptr<PangoAttrList, AttrListUnref>;

// How glyphs are placed: pango rounds each to a whole unit of the context, which for text set in
// points is a whole point, and widens a line of 9 pt text by a twentieth.
enum class GlyphPositions { Rounded, AsTheFacePutsThem };

// A pango context of its own, in points (72 to the inch), with one layout to reuse. Its own
// font map too, freed with the document: pango's shared one keeps every face and shaping cache
// it ever loaded until its thread ends, which for the window is the program's life.
class TextSetter {
public:
    TextSetter(cairo_t* cr, GlyphPositions glyphs);

    PangoLayout* Layout() const { return layout_.get(); }
    PangoContext* Context() const { return context_.get(); }

    // Gives the layout `text` as it is drawn: printable, stream-safe (the sheet box may have been
    // edited), with no hyphens at breaks and shaped in pieces where it is long.
    void SetText(std::string_view text);

private:
    GObjectPtr<PangoFontMap> fontMap_;
    GObjectPtr<PangoContext> context_;
    GObjectPtr<PangoLayout> layout_;
    std::string text_;
};

}  // namespace zenovaris
