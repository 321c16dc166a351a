/*
 * Plays characters by stepping a CareerPlay until it waits for a name or the character is dead. In
 * each round PlayCareer asks what the career waits for, picks an offered item by policy or from
 * the choice stream, tells the watcher, and only then lets the career act on it. Dice and choices
 * come from two sources, and a pick fixed by the policy draws from neither.
 */
#include "Player.h"

#include <algorithm>

#include "CareerPlay.h"

namespace zenovaris {

namespace {

Choice ChoiceAt(Waiting now)
{
    switch (now) {
    case Waiting::SkillTable: return Choice::SkillTable;
    case Waiting::Cascade: return Choice::Cascade;
    case Waiting::Reenlist: return Choice::Reenlist;
    case Waiting::MusteringOut: return Choice::MusteringOut;
    default: return Choice::Service;
    }
}

}  // namespace

Player::Player(RandomSource& dice, RandomSource& choices, PlayerPolicy policy, PlayWatcher* watcher)
    : diceSource_(dice), dice_(dice), choices_(choices), policy_(std::move(policy)), watcher_(watcher)
{
}

// Picks one of the offered items at random; only a real choice reads the choice stream.
std::size_t Player::Choose(Choice where, std::span<const std::string_view> offered)
{
    // Next() must stay below 1 for the index to stay in range: 0.5 with six items gives 3.
    const std::size_t index =
        offered.size() == 1 ? 0 : static_cast<std::size_t>(choices_.Next() * static_cast<double>(offered.size()));
    Tell(where, offered, index);
    return index;
}

void Player::Tell(Choice where, std::span<const std::string_view> offered, std::size_t index)
{
    if (watcher_ != nullptr) watcher_->Chose(where, offered, offered[index]);
}

CareerNotes Player::PlayCareer(CharacterRecord& record)
{
    CareerNotes notes;
    if (watcher_ != nullptr) watcher_->NewCharacter();
    diceSource_.ReseedFromClock();
    CareerPlay play(record, dice_);
    play.NewCharacter();
    for (;;) {
        const Waiting now = play.Now();
        if (now == Waiting::Name || now == Waiting::Dead) break;
        const std::span<const std::string_view> offered = play.Offered();
        const Choice where = ChoiceAt(now);
        std::size_t index = 0;
        if (now == Waiting::Service && !policy_.Service.empty()) {
            // The policy's service must equal an offered item exactly, or the index falls past the
            // end.
            index = static_cast<std::size_t>(std::find(offered.begin(), offered.end(), policy_.Service) - offered.begin());
            Tell(where, offered, index);
        } else if (now == Waiting::Reenlist && policy_.Reenlist != ReenlistPolicy::Random) {
            // Relies on "Yes" being offered before "No".
            index = policy_.Reenlist == ReenlistPolicy::Always ? 0 : 1;
            Tell(where, offered, index);
        } else {
            index = Choose(where, offered);
        }
        if (now == Waiting::Service) notes.AppliedTo = std::string(offered[index]);
        if (now == Waiting::Cascade && record.MusteredOut == 1) ++notes.WeaponBenefits;
        play.Choose(index);
        // Read after the choice is played, since that step logs the enlistment.
        if (now == Waiting::Service)
            for (const LogEntry& entry : record.Log)
                if (entry.Step == LogStep::Enlistment) notes.Enlisted = entry.Succeeded;
    }
    return notes;
}

int Player::PlayUntilAlive(CharacterRecord& record, long long* tooShort)
{
    int deaths = 0;
    for (;;) {
        PlayCareer(record);
        if (record.Dead != 0) {
            ++deaths;
            continue;
        }
        // With MinTerms 4, a death, a career of 2 terms and one of 5 return 1 and add 1 to
        // tooShort.
        if (record.Terms >= policy_.MinTerms) return deaths;
        if (tooShort != nullptr) ++*tooShort;
    }
}

}  // namespace zenovaris
