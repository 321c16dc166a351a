/*
 * Plays a whole career by calling the rule steps in a fixed order and supplying the choices
 * between them. Rule steps draw from the dice and choices from a separate stream, so the order and
 * number of draws on each decide the outcome: an added, dropped or moved draw changes what a seed
 * produces. Each choice, drawn or fixed by the policy, is reported to the watcher before the step
 * it leads to.
 */
#include "Player.h"

#include <vector>

#include "Benefits.h"
#include "Career.h"
#include "SkillTables.h"

namespace {

constexpr std::string_view kYes = "Yes";
constexpr std::string_view kNo = "No";
constexpr std::string_view kBenefits = "Benefits";
constexpr std::string_view kCash = "Cash";

}  // namespace

// The choice stream is held by reference and the watcher by plain pointer, so both must outlive
// the player. A null watcher means nobody listens.
Player::Player(RandomSource& dice, RandomSource& choices, PlayerPolicy policy, PlayWatcher* watcher)
    : dice_(dice), choices_(choices), policy_(std::move(policy)), watcher_(watcher)
{
}

// Picks one of the offered items at random; only a real choice reads the choice stream.
std::string_view Player::Choose(Choice where, std::span<const std::string_view> offered)
{
    // The offer must not be empty, and Next() must stay below 1 or the index runs past the end.
    // With six items a draw of 0.5 gives 0.5 * 6 = 3, the fourth item.
    const std::string_view item =
        offered.size() == 1 ? offered.front()
                            : offered[static_cast<std::size_t>(choices_.Next() * static_cast<double>(offered.size()))];
    Tell(where, offered, item);
    return item;
}

void Player::Tell(Choice where, std::span<const std::string_view> offered, std::string_view item)
{
    if (watcher_ != nullptr) watcher_->Chose(where, offered, item);
}

CareerNotes Player::PlayCareer(CharacterRecord& record)
{
    CareerNotes notes;
    if (watcher_ != nullptr) watcher_->NewCharacter();
    StartCharacter(record, dice_);
    std::string_view service = policy_.Service;
    // A service fixed by the policy uses no draw, but is still told to the watcher.
    if (service.empty())
        service = Choose(Choice::Service, kServices);
    else
        Tell(Choice::Service, kServices, service);
    notes.AppliedTo = std::string(service);
    notes.Enlisted = EnlistOrDraft(record, dice_, service);
    ServeTerm(record, dice_);
    // Death is tested after every term, so a character who dies in one gets neither its skill
    // rolls nor any mustering out.
    while (record.Dead == 0) {
        SpendSkillRolls(record);
        if (!ServeAnotherTerm(record)) {
            MusterOut(record, notes);
            break;
        }
        ServeTerm(record, dice_);
    }
    return notes;
}

int Player::PlayUntilAlive(CharacterRecord& record)
{
    int deaths = 0;
    // Both streams run on from one career to the next, so a retry is a new character and not the
    // same one again.
    for (PlayCareer(record); record.Dead != 0; PlayCareer(record)) ++deaths;
    return deaths;
}

// The skill tables are offered at the start of the term and again after a cascade choice; a
// change of Education in between shows only at the next offer, as in the window's list.
void Player::SpendSkillRolls(CharacterRecord& record)
{
    std::vector<std::string_view> offered = OfferedSkillTables(record.Education);
    while (!TermDecisionDue(record)) {
        const std::string_view table = Choose(Choice::SkillTable, offered);
        const SkillRoll roll = RollOnSkillTable(record, dice_, table);
        if (roll.CascadeItems.empty()) continue;
        ChooseCascade(record, Choose(Choice::Cascade, roll.CascadeItems));
        if (!TermDecisionDue(record)) offered = OfferedSkillTables(record.Education);
    }
}

// The end-of-term decision: from 7 terms on the retirement roll, before that the question.
bool Player::ServeAnotherTerm(CharacterRecord& record)
{
    // No question is asked here, so the policy has no say and the watcher hears nothing.
    if (RetirementRollDue(record)) return RollMandatoryReenlistment(record, dice_);
    constexpr std::string_view kAnswers[] = {kYes, kNo};
    std::string_view answer;
    switch (policy_.Reenlist) {
    case ReenlistPolicy::Random: answer = Choose(Choice::Reenlist, kAnswers); break;
    case ReenlistPolicy::Always: answer = kYes; break;
    case ReenlistPolicy::Never: answer = kNo; break;
    }
    // Choose has already told the watcher about a random answer; telling it again would report the
    // choice twice.
    if (policy_.Reenlist != ReenlistPolicy::Random) Tell(Choice::Reenlist, kAnswers, answer);
    // The answer does not settle the matter: "No" still rolls, and a true result keeps even a
    // ReenlistPolicy::Never character serving.
    return answer == kYes ? RollReenlistment(record, dice_) : RollMandatoryReenlistment(record, dice_);
}

void Player::MusterOut(CharacterRecord& record, CareerNotes& notes)
{
    BeginMusteringOut(record);
    while (MusteringOutRollLeft(record)) {
        // Cash is on only while a cash roll is left.
        constexpr std::string_view kBoth[] = {kBenefits, kCash};
        // The span covers the first one or two captions, so Benefits must stay first. Offered
        // alone, it is taken without a draw.
        const std::span<const std::string_view> offered(kBoth, CashRollLeft(record) ? 2 : 1);
        if (Choose(Choice::MusteringOut, offered) == kCash) {
            RollCash(record, dice_);
            continue;
        }
        RollBenefit(record, dice_);
        // The list is empty unless the benefit just rolled left a weapon to choose.
        const std::vector<std::string_view> weapons = TakePendingCascade(record);
        if (weapons.empty()) continue;
        ++notes.WeaponBenefits;
        ChooseCascade(record, Choose(Choice::Cascade, weapons));
    }
}
