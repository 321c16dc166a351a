// Arbitrary sheets on arbitrary paper for the drawing module's layout: any bytes as the sheet's
// text (broken UTF-8, NUL bytes, controls, marks with nothing to sit on, endless words), on
// pages from a sliver to a poster. The layout never crashes or stops: every sheet is taken, the
// document ends, and what comes out is a whole PDF. The text handed to pango is valid UTF-8
// without NUL bytes, and a text that already was one is handed on unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "Paper.h"
#include "PaperText.h"

using namespace zenovaris;

// The module's entry, compiled into this program rather than loaded.
extern "C" const PaperModule* ZenovarisPaperV2();

namespace {

void Expect(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// A check of its own, not PaperText's: decodes with the standard's table of well-formed
// sequences (Unicode 15, table 3-7).
bool WellFormed(std::string_view text)
{
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0x100u; };
    while (i < text.size()) {
        const unsigned lead = byte(i);
        const auto in = [&](std::size_t at, unsigned low, unsigned high) { return byte(at) >= low && byte(at) <= high; };
        if (lead == 0) return false;
        if (lead < 0x80) i += 1;
        else if (lead >= 0xC2 && lead <= 0xDF && in(i + 1, 0x80, 0xBF)) i += 2;
        else if (lead == 0xE0 && in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF)) i += 3;
        else if (((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF)) i += 3;
        else if (lead == 0xED && in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF)) i += 3;
        else if (lead == 0xF0 && in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) i += 4;
        else if (lead >= 0xF1 && lead <= 0xF3 && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) i += 4;
        else if (lead == 0xF4 && in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) i += 4;
        else return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string printable = PrintableText(input);
    Expect(WellFormed(printable), "the text for pango is well-formed UTF-8 without NUL bytes");
    if (WellFormed(input)) Expect(printable == input, "a well-formed text is handed on unchanged");

    // The first two bytes choose the paper: 1 to 1 024 points wide, 1 to 1 024 high, margins
    // that may leave no room at all.
    const unsigned wide = size > 0 ? data[0] : 0, high = size > 1 ? data[1] : 0;
    Paper paper;
    paper.Width = 1 + wide * 4.0;
    paper.Height = 1 + high * 4.0;
    paper.Left = paper.Right = (wide % 7) * 6.0;
    paper.Top = paper.Bottom = (high % 5) * 8.0;
    std::string pdf;
    const std::unique_ptr<SheetPdf> document = ZenovarisPaperV2()->OpenSheetPdf(paper, [&pdf](const char* bytes, std::size_t length) {
        pdf.append(bytes, length);
        return true;
    });
    // Two sheets: the text as it is, and the text again after the paper bytes, so one input
    // also checks that a sheet starts cleanly after any other.
    Expect(document->AddSheet(input), "a sheet is taken");
    Expect(document->AddSheet(input.substr(std::min<std::size_t>(2, size))), "a second sheet is taken");
    Expect(document->Finish(), "the document ends");
    Expect(pdf.rfind("%PDF-", 0) == 0, "the PDF starts with its header");
    Expect(pdf.find("%%EOF") != std::string::npos && pdf.size() - pdf.rfind("%%EOF") <= 7, "the PDF ends with its trailer");
    return 0;
}
