/*
 * Passes cairo's output on to the caller's sink and runs the life of a PDF around it. Cairo hands
 * its bytes to WriteToSink; the first refusal is remembered in the SinkState, and every later
 * write is then turned away. PdfDocument owns that state together with the surface and the drawing
 * context. Finish has to come before destruction for the end of the PDF to reach the sink.
 */
#include "PaperSurface.h"

#include <cairo-pdf.h>

#include <ctime>

namespace zenovaris {

namespace {

// A PDF's creation date as the PDF metadata wants it (ISO 8601, UTC).
std::string CreationDate(long long created)
{
    // A negative time stands for now, while 0 is a date like others: 1970-01-01T00:00:00Z.
    const std::time_t when = created >= 0 ? static_cast<std::time_t>(created) : std::time(nullptr);
    std::tm parts {};
    char text[32] = "2000-01-01T00:00:00Z";
    if (::gmtime_r(&when, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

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

PdfDocument::PdfDocument(const Paper& paper, ByteSink sink, const char* title)
{
    sink_.Sink = std::move(sink);
    surface_.reset(cairo_pdf_surface_create_for_stream(WriteToSink, &sink_, paper.Width, paper.Height));
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_TITLE, title);
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "Zenovaris Character Generator");
    cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATE_DATE, CreationDate(paper.Created).c_str());
    cr_.reset(cairo_create(surface_.get()));
}

PdfDocument::~PdfDocument()
{
    // Destroying an unfinished surface makes cairo finish it, which would still write; the flag
    // must be set first so that WriteToSink refuses those bytes.
    if (!finished_) sink_.Discarded = true;
    cr_.reset();
    surface_.reset();
}

void PdfDocument::Finish()
{
    if (finished_) return;
    finished_ = true;
    cairo_surface_finish(surface_.get());
}

bool PdfDocument::Healthy() const
{
    return !sink_.Failed && cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS &&
           cairo_status(cr_.get()) == CAIRO_STATUS_SUCCESS;
}

std::string PdfDocument::Error() const
{
    // The sink's failure comes first, since cairo's status would show it only as a general write
    // error.
    if (sink_.Failed) return "the document could not be written";
    const cairo_status_t status = cairo_surface_status(surface_.get());
    if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status);
    if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(cairo_status(cr_.get()));
    return {};
}

}  // namespace zenovaris
