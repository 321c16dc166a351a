#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "CareerLog.h"
#include "CareerPlay.h"
#include "CharacterRecord.h"
#include "RandomSource.h"

namespace zenovaris {

// A replay code names a character: the seed its New Character took and every choice made since,
// so the rules rebuild it die for die. It holds no die: a shared character's dice cannot be
// edited one by one, only a whole seed picked. What is typed into the boxes (the name, edits of
// the skills or the sheet) is not in it.
//
// Its characters are those of base64url (A-Z, a-z, 0-9, "-", "_"), each standing for 6 bits:
//   1. the version, 1 ("B");
//   2. the code's length in characters, modulo 64, so a code cut short is told as such;
//   3. the payload: 1 bit for the kind of seed, then a seed of the engine in 64 bits, or a batch
//      run's seed, sheet and draws skipped, each as 7 bits of length and the bits below its top
//      one; then each choice as its item's place among what the window offers there, in 3 bits
//      for a service, 2 for a skill table, 4 for a cascade item, 1 for Yes or No and 1 for
//      Benefits or Cash; then a 1 bit and 0 bits up to the character's end;
//   4. a check character over all before it (Luhn's algorithm modulo 64, which catches every
//      single changed character and every swap of two neighbours but "A_" for "_A"); other
//      damage slips through it once in 64 times, and is then most often a choice the rules
//      refuse.
// A seven-term career needs at most 64 characters.

inline constexpr int kReplayCodeVersion = 1;

// A choice as a code holds it: where it was made, and the item's place among what is offered
// there (the log's item number: the service in kServices, the table among the four, the item in
// its cascade list, Yes 0 and No 1, Benefits 0 and Cash 1).
struct CodedChoice {
    Waiting Where;
    unsigned Item;
};

// Returns the code of these choices from New Character, the dice drawn from `seed`. The choices
// are not checked against the rules; an item too large for its place gives "".
std::string EncodeReplayCode(const DiceSeed& seed, std::span<const CodedChoice> choices);

// Returns the code of a character whose New Character took `seed`: its seed and every choice in
// its log. "" when the log does not start with New Character.
std::string ReplayCode(const DiceSeed& seed, const CareerLog& log);

// One choice of a replayed career, as the window offers it.
struct ReplayStep {
    Waiting Where;
    std::size_t Index;      // its place among the items offered
    std::string_view Item;  // the item, as the window lists or captions it
};

struct ReplayedCareer {
    DiceSeed Seed;
    std::vector<ReplayStep> Steps;
    Waiting Now = Waiting::NewCharacter;  // where the career waits after the last choice
};

// Plays a code through the rules into `record`: New Character with the code's seed, then each of
// its choices in turn. With `career`, keeps the seed and the choices there. Returns "", or for a
// code that is damaged, cut short, of another version or names a choice the rules do not allow
// there, why, in one sentence starting in lower case; the record is then of no use.
std::string PlayReplayCode(std::string_view code, CharacterRecord& record, ReplayedCareer* career = nullptr);

}  // namespace zenovaris
