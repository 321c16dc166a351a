/*
 * Plays the career a replay code names and writes that one character to the JSON, PDF and card
 * files asked for, or its sheet to standard output when there are none. All checks of the input
 * come first, so a bad code or clashing file names end the run before an output is opened. The
 * outputs are then written one after the other, and the first that fails ends the run with those
 * before it already complete.
 */
#include "ReplayRun.h"

#include <cerrno>
#include <memory>
#include <string>

#include "BatchSheet.h"
#include "CardText.h"
#include "Career.h"
#include "CareerPlay.h"
#include "CharacterJson.h"
#include "Drawing.h"
#include "JsonLinesFile.h"
#include "ReplayCode.h"
#include "RunSupport.h"
#include "SafeFile.h"
#include "RunFiles.h"

namespace zenovaris {

int RunReplay(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err)
{
    // For --json, "-" means standard output and not a file, so it is passed as an empty name, just
    // as an option not given is.
    if (const std::string problem = SharedFileProblem({{"--names", options.NamesFile}, {"--pdf", options.PdfFile},
                                                       {"--cards", options.CardsFile},
                                                       {"--json", options.JsonFile == "-" ? std::string() : options.JsonFile}},
                                                      {}, 0);
        !problem.empty()) {
        Tell(err, problem);
        return kExitBadInput;
    }
    CharacterRecord record;
    ReplayedCareer career;
    if (const std::string problem = PlayReplayCode(options.Replay, record, &career); !problem.empty()) {
        Tell(err, problem);
        return kExitBadInput;
    }
    // A sheet is made of a finished career only, as the window's View is open only then.
    if (career.Now == Waiting::Dead) {
        Tell(err, "the replay code names a character who died in service, and only a finished career has a sheet");
        return kExitBadInput;
    }
    // A dead character is told apart above, so what is left here is a career still waiting for a
    // choice. Steps holds the choices made so far, and their number shows the user how far the
    // code got.
    if (career.Now != Waiting::Name) {
        Tell(err, "the replay code stops before the career's end (" +
                      Plural(static_cast<long long>(career.Steps.size()), "choice", "choices") +
                      "), and only a finished career has a sheet");
        return kExitBadInput;
    }
    // The name is not in the code: a batch sheet's number names it as the batch did.
    const long long number =
        career.Seed.From == DiceSeed::Kind::BatchStream && career.Seed.Sheet > 0 ? static_cast<long long>(career.Seed.Sheet) : 1;
    // A batch stream's sheet 7 gets the name of number 7; any other seed gets that of number 1.
    // The name must be set before the sheet, the JSON and the card are made from the record.
    NameCharacter(record, NameFor(names, number));
    const std::string sheet = SheetOf(record);
    const std::string code = ReplayCode(career.Seed, record.Log);

    if (!options.JsonFile.empty()) {
        std::string reason;
        const std::unique_ptr<JsonLinesFile> json = JsonLinesFile::Open(options.JsonFile, out, reason);
        const std::string name = options.JsonFile == "-" ? "standard output" : "the JSON file \"" + options.JsonFile + "\"";
        if (!json) return CannotWrite(err, name, options.JsonFile, reason);
        if (!json->Write(CharacterJson(record, SavedBytes(sheet), code) + '\n')) reason = json->Error();
        // Runs only while no reason is set, so a line that could not be written is not committed.
        // The PDF and the cards below follow the same pattern with Finish.
        if (reason.empty()) reason = json->Commit();
        if (!reason.empty()) {
            Tell(err, "could not write " + name + ": " + reason);
            return kExitWriteFailed;
        }
    }
    if (!options.PdfFile.empty()) {
        std::string reason;
        std::unique_ptr<PdfSink> pdf = OpenPdfSink(options.PdfFile, reason);
        if (!pdf) return CannotWrite(err, "the PDF \"" + options.PdfFile + "\"", options.PdfFile, reason);
        if (!pdf->Add(sheet)) reason = pdf->Error();
        if (reason.empty()) reason = pdf->Finish();
        if (!reason.empty()) {
            Tell(err, "could not write the PDF \"" + options.PdfFile + "\": " + reason);
            return kExitWriteFailed;
        }
    }
    if (!options.CardsFile.empty()) {
        std::string reason;
        std::unique_ptr<CardSink> cards = OpenCardSink(options.CardsFile, reason);
        if (!cards) return CannotWrite(err, "the cards \"" + options.CardsFile + "\"", options.CardsFile, reason);
        if (!cards->Add(CardOf(record, code))) reason = cards->Error();
        if (reason.empty()) reason = cards->Finish();
        if (!reason.empty()) {
            Tell(err, "could not write the cards \"" + options.CardsFile + "\": " + reason);
            return kExitWriteFailed;
        }
    }
    // "--json -" counts as an output too, so the sheet is not mixed into the JSON on standard
    // output.
    if (options.JsonFile.empty() && options.PdfFile.empty() && options.CardsFile.empty()) {
        const std::string bytes = SavedBytes(sheet);
        // fwrite may only fill the buffer, so the flush is needed to notice an error such as a
        // full disk before success is reported.
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fflush(out) != 0) {
            Tell(err, "could not write to standard output: " + FileErrorReason(errno, "."));
            return kExitWriteFailed;
        }
    }
    return kExitDone;
}

}  // namespace zenovaris
