#pragma once

// Everything on paper (the printout, the PDFs, the odds chart) is drawn by one module on pango
// and cairo, loaded on first use: the window starts without those libraries and the batch
// program's text runs never load them. This header is plain C++ and is all the callers see.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zenovaris {

// Takes the next bytes of a document; returns false when they could not be kept (the file or
// device failed). The caller owns the file: the module writes nothing itself.
using ByteSink = std::function<bool(const char* data, std::size_t size)>;

// A sheet of paper and its printable area, in points from the top left.
struct Paper {
    double Width = 595.0, Height = 842.0;  // A4 as a PDF gives it
    double Left = 10, Top = 10, Right = 10, Bottom = 10;  // the margins of a saved PDF
    // When a PDF says it was made, as seconds since 1970 (UTC); below 0 for the moment it is opened.
    long long Created = -1;
};

// Streams sheets into one PDF, each sheet starting on a new page: one empty line, then the
// sheet's lines, a line wider than the page wrapped between words (inside a word only when the
// word alone is wider), a line that does not fit below starting a new page. Every page is
// written out as soon as it is full, so memory stays flat however many sheets go in.
class SheetPdf {
public:
    virtual ~SheetPdf() = default;
    // Adds one sheet (UTF-8; CRLF, LF or CR breaks). Returns false once the sink has failed.
    virtual bool AddSheet(std::string_view text) = 0;
    // Ends the document. Returns false when the sink failed at any point.
    virtual bool Finish() = 0;
    // Says why the document failed, "" while it has not (the sink's own reason is the caller's).
    virtual std::string Error() const = 0;
};

// A chart of lines over whole steps 0..LastStep, values from 0 to 1, with a legend.
struct ChartLine {
    std::string Name, Caption;   // the legend's two lines
    std::vector<double> Values;  // one per step from 0; those past LastStep are not drawn
};
struct LineChart {
    std::string Title, Subtitle, XTitle, YTitle;
    int LastStep = 7;
    std::vector<ChartLine> Lines;
};
enum class PictureFormat { Svg, Png };

// The module's functions. The entry's name carries the interface's version, so a module of
// another version is refused rather than called wrongly.
struct PaperModule {
    // Starts a PDF of sheets on `paper`, written into `sink`.
    std::unique_ptr<SheetPdf> (*OpenSheetPdf)(const Paper& paper, ByteSink sink);
    // Draws the chart into `sink`. Returns "" or the reason it could not be drawn.
    std::string (*DrawChart)(const LineChart& chart, PictureFormat format, const ByteSink& sink);
};
using PaperEntry = const PaperModule* (*)();
inline constexpr char kPaperEntryName[] = "ZenovarisPaperV2";

// Loads the module on first use from the program's module folder (ModuleLoader.h); later calls
// return the same. Returns nullptr and sets `error` to the reason (for a sentence "... could not
// be loaded (reason)").
const PaperModule* LoadPaper(std::string& error);

}  // namespace zenovaris
