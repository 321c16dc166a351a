#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QPageLayout>
#include <QString>

namespace zenovaris {

// The print module holds the print system's side of printing. Only it links the print system's
// library, which pulls in encryption, service discovery and Kerberos libraries of its own: every
// start of the window would load and relocate them although only Print uses them. SheetPrinter.cpp
// loads the module on the first print.

// Lays a sheet's pages out on a printer's paper into `pdf`; returns false, with the reason, when
// they could not be made.
using SheetPagesMaker = std::function<bool(const QPageLayout& paper, QByteArray& pdf, QString& reason)>;

// How far a print has gone.
enum class PrintStage {
    JobMade,       // the print system made the job; from here on the sheet may print
    DocumentSent,  // the whole sheet went out to the print system, which has not yet said it took it
};

struct PrintRequest {
    const SheetPagesMaker* MakePages = nullptr;
    // How long the print system may take, all its answers together, to take the sheet; past it
    // the print is given up, and the message says whether the sheet may still print.
    std::chrono::milliseconds AnswerWithin{15000};
    // How long the job is watched, once handed over, for the printer stopping it with an error.
    std::chrono::milliseconds WatchFor{5000};
    // Told at each stage, on the printing thread (may be empty).
    std::function<void(PrintStage)> OnStage;
    // Says the watch is no longer wanted (the program is ending); may be empty.
    std::function<bool()> StopWatching;
};

// The module's one entry: prints the pages the request lays out on the default printer's default
// paper, then watches the job. Sets `message` to "" once the print system has taken them and the
// job has not stopped with an error, otherwise to what the user is told, naming the printer and
// the reason (also when they wait in the queue of a paused printer). The name carries the
// interface's version: a module of another version is refused, not called wrongly.
using PrintPagesEntry = void (*)(const PrintRequest* request, QString* message);
inline constexpr char kPrintPagesEntryName[] = "ZenovarisPrintPagesV2";

}  // namespace zenovaris
