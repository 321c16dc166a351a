#pragma once

#include <chrono>
#include <functional>

#include <QString>
#include <QStringList>

#include "SheetPrintModule.h"

class QObject;

namespace zenovaris {

// How long Print waits for the print system to take a sheet, all its answers together. A print
// system that has not answered by then is told as not answering, with whether the sheet may still
// print; the sheet is never sent a second time.
inline constexpr std::chrono::seconds kPrintAnswerWithin{15};
// How long a job the print system took is watched for its printer stopping it with an error.
inline constexpr std::chrono::seconds kPrintWatchFor{5};

struct PrintOptions {
    std::chrono::milliseconds AnswerWithin = kPrintAnswerWithin;
    std::chrono::milliseconds WatchFor = kPrintWatchFor;
    // Told at each stage, on the printing thread (tests stop the print system there).
    std::function<void(PrintStage)> OnStage;
};

// Prints the sheet on the print system's default printer, with its default paper: the pages of
// SheetPdfWriter, handed over as a PDF; no dialog. Returns once the print system has taken the
// sheet and the job was watched, or the print was given up: "" when it printed or prints,
// otherwise one sentence for the user naming the printer and the reason (also when the sheet
// waits in the queue of a paused printer, or its printer stopped it with an error). The print
// system's side lives in the print module (SheetPrintModule.h), loaded on the first call; without
// it, the sentence says so.
QString PrintSheetOnDefaultPrinter(const QString& sheetText, const PrintOptions& options = {});

// The folders the print module is looked for in: the program's module folder (ModuleLoader.h),
// beside the drawing module.
QStringList PrintModuleFolders();

// Prints as PrintSheetOnDefaultPrinter does, with the print module of the first of `folders` that
// holds one.
QString PrintSheetWithModuleIn(const QStringList& folders, const QString& sheetText, const PrintOptions& options = {});

// Prints as PrintSheetOnDefaultPrinter does on a thread of its own, so that the caller's thread
// goes on at once. `done` is then called with the message on `receiver`'s thread, unless
// `receiver` is gone by then.
void PrintSheetInBackground(const QString& sheetText, QObject* receiver, std::function<void(const QString& message)> done,
                            const PrintOptions& options = {});

// Waits, for a program that ends, until every print started in the background has handed its
// sheet over or given up (at most its AnswerWithin); the jobs are no longer watched.
void FinishPrintsInBackground();

}  // namespace zenovaris
