#pragma once

// The referee's cards: characters four to a page, drawn by the drawing module (Paper.h) beside its
// sheets and charts, and exported by it under an entry of their own. Plain C++, like Paper.h.

#include <memory>
#include <string>
#include <vector>

#include "Paper.h"

namespace zenovaris {

// A line of a card: a label and its text, the text wrapped beside the label on at most
// `MostLines` lines (the last one cut with an ellipsis when it is longer).
struct CardLine {
    std::string Label, Text;
    int MostLines = 1;
};

// One character on a card. Texts are UTF-8; any script is shaped and set as on the sheet.
struct Card {
    std::string Name;     // the heading, on at most two lines
    std::string Profile;  // the profile code, printed large
    std::vector<CardLine> Lines;
    std::string Code;     // the replay code, on one line in a fixed face
    std::string CodeNote; // a word on the code under it, small
};

// Streams cards into one PDF, four to a page (two across, two down, with cutting lines between).
// Every page is written out as soon as it is full, so memory stays flat however many cards go in.
class CardPdf {
public:
    virtual ~CardPdf() = default;
    // Adds one card. Returns false once the sink has failed.
    virtual bool AddCard(const Card& card) = 0;
    // Ends the document. Returns false when the sink failed at any point.
    virtual bool Finish() = 0;
    // Says why the document failed, "" while it has not (the sink's own reason is the caller's).
    virtual std::string Error() const = 0;
};

struct CardModule {
    // Starts a PDF of cards on `paper` (its margins are the page's), written into `sink`.
    std::unique_ptr<CardPdf> (*OpenCardPdf)(const Paper& paper, ByteSink sink);
};
using CardEntry = const CardModule* (*)();
inline constexpr char kCardEntryName[] = "ZenovarisCardsV1";

// Loads the drawing module as LoadPaper does and returns its cards. Returns nullptr and sets
// `error` to the reason.
const CardModule* LoadCards(std::string& error);

}  // namespace zenovaris
