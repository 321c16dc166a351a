#pragma once

// The cairo side of the drawing module, shared by its sheets, charts and cards: surfaces that
// write into the caller's ByteSink, and the PDF document both of its PDFs are.

#include <cairo.h>

#include <memory>
#include <string>

#include "Paper.h"

namespace zenovaris {

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Cairo = std::unique_ptr<cairo_t, CairoDestroy>;

// Where cairo's output goes: the caller's sink, until it fails once. A discarded document
// (destroyed unfinished) writes nothing more.
struct SinkState {
    ByteSink Sink;
    bool Failed = false;
    bool Discarded = false;
};
// cairo's write function for a SinkState.
cairo_status_t WriteToSink(void* closure, const unsigned char* data, unsigned int length);

// A PDF on `paper` written into `sink` page by page, saying its title, this program as its maker
// and when it was made (Paper::Created).
class PdfDocument {
public:
    PdfDocument(const Paper& paper, ByteSink sink, const char* title);
    // Unfinished, the document is dropped: nothing more reaches the sink.
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    cairo_t* Cr() const { return cr_.get(); }
    // Ends the document, once.
    void Finish();
    bool Finished() const { return finished_; }
    // Whether the sink and cairo have taken everything so far.
    bool Healthy() const;
    // Says why the document failed, "" while it has not.
    std::string Error() const;

private:
    SinkState sink_;  // cairo writes into it until the surface is gone, so it outlives it
    Surface surface_;
    Cairo cr_;
    bool finished_ = false;
};

}  // namespace zenovaris
