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

Player::Player(RandomSource& dice, RandomSource& choices, PlayerPolicy policy, PlayWatcher* watcher)
    : dice_(dice), choices_(choices), policy_(std::move(policy)), watcher_(watcher)
{
}

std::string_view Player::Pick(std::span<const std::string_view> items)
{
    // Only a real choice reads the choice stream.
    if (items.size() == 1) return items.front();
    return items[static_cast<std::size_t>(choices_.Next() * static_cast<double>(items.size()))];
}

void Player::Tell(Choice where, std::string_view item)
{
    if (watcher_ != nullptr) watcher_->Chose(where, item);
}

CareerNotes Player::PlayCareer(CharacterRecord& record)
{
    CareerNotes notes;
    if (watcher_ != nullptr) watcher_->NewCharacter();
    StartCharacter(record, dice_);
    const std::string_view service = policy_.Service.empty() ? Pick(kServices) : std::string_view(policy_.Service);
    Tell(Choice::Service, service);
    notes.Enlisted = EnlistOrDraft(record, dice_, service);
    ServeTerm(record, dice_);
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
    for (PlayCareer(record); record.Dead != 0; PlayCareer(record)) ++deaths;
    return deaths;
}

// The skill tables are offered at the start of the term and again after a cascade choice; a
// change of Education in between shows only at the next offer, as in the window's list.
void Player::SpendSkillRolls(CharacterRecord& record)
{
    std::vector<std::string_view> offered = OfferedSkillTables(record.Education);
    while (!TermDecisionDue(record)) {
        const std::string_view table = Pick(offered);
        Tell(Choice::SkillTable, table);
        const SkillRoll roll = RollOnSkillTable(record, dice_, table);
        if (roll.CascadeItems.empty()) continue;
        const std::string_view item = Pick(roll.CascadeItems);
        Tell(Choice::Cascade, item);
        ChooseCascade(record, item);
        if (!TermDecisionDue(record)) offered = OfferedSkillTables(record.Education);
    }
}

// The end-of-term decision: from 7 terms on the retirement roll, before that the question.
bool Player::ServeAnotherTerm(CharacterRecord& record)
{
    if (RetirementRollDue(record)) return RollMandatoryReenlistment(record, dice_);
    constexpr std::string_view kAnswers[] = {kYes, kNo};
    std::string_view answer = kYes;
    switch (policy_.Reenlist) {
    case ReenlistPolicy::Random: answer = Pick(kAnswers); break;
    case ReenlistPolicy::Always: answer = kYes; break;
    case ReenlistPolicy::Never: answer = kNo; break;
    }
    Tell(Choice::Reenlist, answer);
    return answer == kYes ? RollReenlistment(record, dice_) : RollMandatoryReenlistment(record, dice_);
}

void Player::MusterOut(CharacterRecord& record, CareerNotes& notes)
{
    BeginMusteringOut(record);
    while (MusteringOutRollLeft(record)) {
        constexpr std::string_view kBoth[] = {kBenefits, kCash};
        const std::string_view table = CashRollLeft(record) ? Pick(kBoth) : kBenefits;
        Tell(Choice::MusteringOut, table);
        if (table == kCash) {
            RollCash(record, dice_);
            continue;
        }
        RollBenefit(record, dice_);
        const std::vector<std::string_view> weapons = TakePendingCascade(record);
        if (weapons.empty()) continue;
        ++notes.WeaponBenefits;
        const std::string_view item = Pick(weapons);
        Tell(Choice::Cascade, item);
        ChooseCascade(record, item);
    }
}
