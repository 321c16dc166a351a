#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "CharacterRecord.h"
#include "Dice.h"

namespace zenovaris {

// Where a career waits for the user, as the window asks.
enum class Waiting : std::uint8_t {
    NewCharacter,  // nothing played yet
    Service,       // the service list
    SkillTable,    // the skill-table list
    Cascade,       // the cascade list
    Reenlist,      // "Yes" or "No"
    MusteringOut,  // "Benefits" or "Cash" (Cash only while a cash roll is left)
    Name,          // the career is over: the name is asked for
    Dead,          // the character died: only New Character is left
};

// A career played in the window's order of rule steps, with no window: New Character, then each
// choice the window offers, until the character dies or is asked for its name. The batch
// program's player and the replay of a code both walk it, so both make the careers the window
// makes from the same draws and choices.
class CareerPlay {
public:
    CareerPlay(CharacterRecord& record, Dice& dice) : record_(record), dice_(dice) {}

    // New Character: the record reset and its characteristics rolled; the services are offered.
    // Reseeding the dice is the caller's.
    void NewCharacter();
    Waiting Now() const { return now_; }
    // The items on offer now, in the window's order: the list's items, or the captions of the
    // buttons that are on. Empty when nothing is asked.
    std::span<const std::string_view> Offered() const { return {offered_.data(), count_}; }
    // Takes the item at `index` of Offered() (which must be below its size) and runs the rule
    // steps it leads to, up to the next choice.
    void Choose(std::size_t index);

private:
    void Offer(Waiting now, std::span<const std::string_view> items);
    void OfferSkillTables();
    void AfterTerm();
    void DecideNextTerm();
    void GoOn(bool anotherTerm);
    void OfferMusteringOut();

    CharacterRecord& record_;
    Dice& dice_;
    Waiting now_ = Waiting::NewCharacter;
    std::array<std::string_view, 11> offered_{};  // the longest list is the blade cascade's
    std::size_t count_ = 0;
};

}  // namespace zenovaris
