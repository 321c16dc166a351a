#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "CareerStats.h"
#include "PaperCards.h"

namespace zenovaris {

// The batch program's PDF of sheets and its survival chart, drawn by the drawing module
// (output/Paper.h), which only a run with a PDF or a chart loads: text runs load neither pango
// nor cairo.

// Streams sheets into one PDF file, one sheet per page, laid out as the printout.
class PdfSink {
public:
    // Without a successful Finish(), nothing is left under the file's name.
    virtual ~PdfSink() = default;
    // Adds one sheet (UTF-8, CRLF breaks) on new pages. Returns false once the file failed.
    virtual bool Add(std::string_view sheetText) = 0;
    // Completes the file and gives it its name. Returns "" or the reason it failed.
    virtual std::string Finish() = 0;
    // Returns why the file failed, once Add() has returned false.
    virtual std::string Error() const = 0;
};

// Loads the drawing module and opens `path`. Returns nullptr and sets `error` when the module
// or the file cannot be had.
std::unique_ptr<PdfSink> OpenPdfSink(const std::string& path, std::string& error);

// Streams the referee's cards into one PDF file, four to a page.
class CardSink {
public:
    // Without a successful Finish(), nothing is left under the file's name.
    virtual ~CardSink() = default;
    // Adds one card. Returns false once the file failed.
    virtual bool Add(const Card& card) = 0;
    // Completes the file and gives it its name. Returns "" or the reason it failed.
    virtual std::string Finish() = 0;
    // Returns why the file failed, once Add() has returned false.
    virtual std::string Error() const = 0;
};

// Loads the drawing module and opens `path` for cards, as OpenPdfSink does for sheets.
std::unique_ptr<CardSink> OpenCardSink(const std::string& path, std::string& error);

// Draws the chart into `path`, an .svg or a .png file, replacing it only once complete.
// Returns "" or the reason it failed.
std::string DrawSurvivalChart(const SurvivalChart& chart, const std::string& path);

}  // namespace zenovaris
