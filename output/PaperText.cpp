#include "PaperText.h"

#include <vector>

#include "StreamSafe.h"

namespace zenovaris {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return lead == 0 ? 0 : 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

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

}  // namespace

std::string PrintableText(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    while (!text.empty()) {
        // Plain ASCII in one go: nearly every sheet is nothing else.
        std::size_t plain = 0;
        while (plain < text.size() && static_cast<unsigned char>(text[plain]) - 1u < 0x7Fu) ++plain;
        printable.append(text.substr(0, plain));
        text.remove_prefix(plain);
        if (text.empty()) break;
        if (const std::size_t length = SequenceLength(text); length > 0) {
            printable.append(text.substr(0, length));
            text.remove_prefix(length);
        } else {
            printable.append(kReplacement);
            text.remove_prefix(1);
        }
    }
    return printable;
}

std::string_view TrimTrailingBreaks(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

TextSetter::TextSetter(cairo_t* cr, GlyphPositions glyphs)
    : fontMap_(pango_cairo_font_map_new()), context_(pango_font_map_create_context(fontMap_.get()))
{
    pango_cairo_context_set_resolution(context_.get(), 72);
    // The surface's font options and transformation: outlines for a PDF, hinting at the pixel
    // size for a PNG drawn at twice its size.
    pango_cairo_update_context(cr, context_.get());
    if (glyphs == GlyphPositions::AsTheFacePutsThem) pango_context_set_round_glyph_positions(context_.get(), FALSE);
    layout_.reset(pango_layout_new(context_.get()));
}

void TextSetter::SetText(std::string_view text)
{
    text_ = StreamSafe(PrintableText(text));
    pango_layout_set_text(layout_.get(), text_.data(), static_cast<int>(text_.size()));
    pango_layout_set_attributes(layout_.get(), TextAttributes(text_).get());
}

}  // namespace zenovaris
