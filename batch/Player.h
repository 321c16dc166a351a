#pragma once

#include <span>
#include <string>
#include <string_view>

#include "CharacterRecord.h"
#include "Dice.h"
#include "RandomSource.h"

namespace zenovaris {

// Where the user makes a choice in the window.
enum class Choice {
    Service,       // an item of the service list
    SkillTable,    // an item of the skill-table list
    Cascade,       // an item of the cascade list
    Reenlist,      // "Yes" or "No"
    MusteringOut,  // "Benefits" or "Cash"
};

// How the player answers "Do you want to re-enlist for another term?".
enum class ReenlistPolicy { Random, Always, Never };

struct PlayerPolicy {
    std::string Service;  // the service applied to, one of the six; "" for any of them, at random
    ReenlistPolicy Reenlist = ReenlistPolicy::Random;
    // A sheet's character lives through its career and serves at least this many terms: the
    // player starts a new character until one does.
    int MinTerms = 1;
};

// Hears what the player does, in the order the window would see it.
class PlayWatcher {
public:
    virtual ~PlayWatcher() = default;
    // New Character, before the characteristics are rolled.
    virtual void NewCharacter() {}
    // A choice, before the rule steps it leads to: what the window offers there (the list's
    // items, or the captions of the buttons that are on) and the item clicked or the caption.
    virtual void Chose(Choice where, std::span<const std::string_view> offered, std::string_view item) = 0;
};

// What a career did that its record does not keep.
struct CareerNotes {
    std::string AppliedTo;   // the service applied to
    bool Enlisted = false;   // accepted where it applied; false when drafted
    int WeaponBenefits = 0;  // benefits that were a weapon
};

// Plays characters as a user plays them in the window: every choice the user would make is made
// from the choice stream, every rule step is the window's own, called in the window's order
// (CareerPlay.h), so a career is one the window could have made from the same draws and choices.
class Player {
public:
    Player(RandomSource& dice, RandomSource& choices, PlayerPolicy policy, PlayWatcher* watcher = nullptr);

    // Plays one character from New Character until it dies or has spent every mustering-out
    // roll. The record is left unnamed.
    CareerNotes PlayCareer(CharacterRecord& record);

    // Plays characters until one lives through its career and has served the policy's MinTerms,
    // as a user clicks New Character again after a death (or a career too short). Returns how
    // many died first, and adds to `tooShort` those who lived but served fewer terms.
    int PlayUntilAlive(CharacterRecord& record, long long* tooShort = nullptr);

private:
    std::size_t Choose(Choice where, std::span<const std::string_view> offered);
    void Tell(Choice where, std::span<const std::string_view> offered, std::size_t index);

    RandomSource& diceSource_;
    Dice dice_;
    RandomSource& choices_;
    PlayerPolicy policy_;
    PlayWatcher* watcher_;
};

}  // namespace zenovaris
