#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ChartPicture.h"
#include "Drawing.h"
#include "Paper.h"
#include "PaperCards.h"
#include "SafeFile.h"

namespace zenovaris {

namespace {

// When the run's PDF says it was made: SOURCE_DATE_EPOCH where it is set (a build that must give
// the same bytes every time), else the moment the run opens it.
long long CreationTime()
{
    const char* given = std::getenv("SOURCE_DATE_EPOCH");
    if (given != nullptr && *given != '\0') {
        long long seconds = 0;
        const char* end = given + std::strlen(given);
        const auto [stop, error] = std::from_chars(given, end, seconds);
        if (error == std::errc() && stop == end && seconds >= 0) return seconds;
    }
    return static_cast<long long>(std::time(nullptr));
}

// The PDF, the cards and the chart are drawn straight into the one writer of every output file
// (SafeFile.h): they take their names only complete, and replace an old file keeping all it was.
// `Document` is what the drawing module writes (the sheets' PDF or the cards'); `Sink` is the
// run's side of it.
template <typename Sink, typename Document>
class FileSink : public Sink {
public:
    // Opens the file, then the document through `open(page, sink)`. Returns "" or why not.
    template <typename OpenDocument>
    std::string Open(const std::string& path, OpenDocument open)
    {
        std::string error, reason;
        file_ = SafeFile::Open(path, error, &reason);
        if (!file_) return reason;
        Paper page;
        page.Created = CreationTime();
        pdf_ = open(page, [this](const char* data, std::size_t size) { return file_->Write(data, size); });
        return {};
    }

    std::string Finish() override
    {
        if (!pdf_->Finish()) return Error();
        // The PDF writer is gone before the commit, so it can send nothing more to the file. Add
        // must not be called after this.
        pdf_.reset();
        return file_->Commit().empty() ? std::string() : file_->Reason();
    }

    std::string Error() const override
    {
        // The file's reason comes first, since a failed write is the cause and the PDF's own error
        // only its consequence.
        if (!file_->Reason().empty()) return file_->Reason();
        return pdf_ ? pdf_->Error() : std::string();
    }

protected:
    std::unique_ptr<SafeFile> file_;
    std::unique_ptr<Document> pdf_;  // writes into file_, so goes first
};

class FilePdfSink final : public FileSink<PdfSink, SheetPdf> {
public:
    bool Add(std::string_view sheetText) override { return pdf_->AddSheet(sheetText); }
};

class FileCardSink final : public FileSink<CardSink, CardPdf> {
public:
    bool Add(const Card& card) override { return pdf_->AddCard(card); }
};

// Loads the drawing module's part through `load` (LoadPaper, LoadCards); nullptr and the run's
// words for it when it cannot be had.
template <typename Part>
const Part* Module(const Part* (*load)(std::string&), std::string& error)
{
    std::string reason;
    const Part* part = load(reason);
    if (part == nullptr) error = "the drawing part of the program could not be loaded (" + reason + ")";
    return part;
}

}  // namespace

std::unique_ptr<PdfSink> OpenPdfSink(const std::string& path, std::string& error)
{
    const PaperModule* paper = Module(LoadPaper, error);
    if (paper == nullptr) return nullptr;
    auto sink = std::make_unique<FilePdfSink>();
    if (std::string reason = sink->Open(path, [paper](const Paper& page, ByteSink bytes) {
            return paper->OpenSheetPdf(page, std::move(bytes));
        });
        !reason.empty()) {
        error = std::move(reason);
        return nullptr;
    }
    return sink;
}

std::unique_ptr<CardSink> OpenCardSink(const std::string& path, std::string& error)
{
    const CardModule* cards = Module(LoadCards, error);
    if (cards == nullptr) return nullptr;
    auto sink = std::make_unique<FileCardSink>();
    if (std::string failed = sink->Open(path, [cards](const Paper& page, ByteSink bytes) {
            return cards->OpenCardPdf(page, std::move(bytes));
        });
        !failed.empty()) {
        error = std::move(failed);
        return nullptr;
    }
    return sink;
}

std::string DrawSurvivalChart(const SurvivalChart& chart, const std::string& path)
{
    std::string error, reason;
    const std::unique_ptr<SafeFile> file = SafeFile::Open(path, error, &reason);
    if (!file) return reason;
    const PaperModule* paper = Module(LoadPaper, error);
    if (paper == nullptr) return error;
    const PictureFormat format = path.ends_with(".svg") ? PictureFormat::Svg : PictureFormat::Png;
    if (std::string drawn = paper->DrawChart(ChartPictureOf(chart), format,
                                             [&file](const char* data, std::size_t size) { return file->Write(data, size); });
        !drawn.empty())
        return file->Reason().empty() ? drawn : file->Reason();
    return file->Commit().empty() ? std::string() : file->Reason();
}

}  // namespace zenovaris
