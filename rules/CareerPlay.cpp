/*
 * Walks a career as a state machine: each choice runs the rule steps that follow from it on the
 * shared record and dice, then stops at the next offer. Terms pass through ServeTerm and AfterTerm
 * until death, or until a failed re-enlistment roll leads to mustering out and the name. The order
 * of the calls fixes which draw each rule gets, so moving one changes the career a seed produces.
 */
#include "CareerPlay.h"

#include <algorithm>

#include "Benefits.h"
#include "Career.h"
#include "SkillTables.h"

namespace zenovaris {

namespace {

constexpr std::string_view kAnswers[] = {"Yes", "No"};
constexpr std::string_view kMusteringOut[] = {"Benefits", "Cash"};

}  // namespace

void CareerPlay::Offer(Waiting now, std::span<const std::string_view> items)
{
    now_ = now;
    // Items beyond the array's 11 places are dropped. Only the views are copied, so the text must
    // outlive the list passed in.
    count_ = std::min(items.size(), offered_.size());
    std::copy_n(items.begin(), count_, offered_.begin());
}

void CareerPlay::NewCharacter()
{
    StartCharacter(record_, dice_);
    Offer(Waiting::Service, kServices);
}

// The tables on offer are those of the Education at the offer: a change within the term shows
// only at the next offer, as in the window's list.
void CareerPlay::OfferSkillTables()
{
    // Education 8 opens the fourth table; 7 still gives three.
    const std::size_t tables = record_.Education > 7 ? 4 : 3;
    Offer(Waiting::SkillTable, std::span<const std::string_view>(kSkillTables, tables));
}

void CareerPlay::AfterTerm()
{
    if (record_.Dead != 0) {
        Offer(Waiting::Dead, {});
        return;
    }
    OfferSkillTables();
}

void CareerPlay::DecideNextTerm()
{
    if (RetirementRollDue(record_)) {
        GoOn(RollMandatoryReenlistment(record_, dice_));
        return;
    }
    Offer(Waiting::Reenlist, kAnswers);
}

void CareerPlay::GoOn(bool anotherTerm)
{
    if (anotherTerm) {
        ServeTerm(record_, dice_);
        AfterTerm();
        return;
    }
    BeginMusteringOut(record_);
    OfferMusteringOut();
}

void CareerPlay::OfferMusteringOut()
{
    if (!MusteringOutRollLeft(record_)) {
        Offer(Waiting::Name, {});
        return;
    }
    // Benefits comes first, so cutting the list to one drops Cash and leaves index 0 unchanged.
    Offer(Waiting::MusteringOut, std::span<const std::string_view>(kMusteringOut, CashRollLeft(record_) ? 2 : 1));
}

void CareerPlay::Choose(std::size_t index)
{
    const std::string_view item = offered_[index];
    switch (now_) {
    case Waiting::Service:
        EnlistOrDraft(record_, dice_, item);
        ServeTerm(record_, dice_);
        AfterTerm();
        return;
    case Waiting::SkillTable: {
        const SkillRoll roll = RollOnSkillTable(record_, dice_, item);
        // With neither a cascade nor a decision due, the same tables stay on offer for the next
        // roll.
        if (!roll.CascadeItems.empty())
            Offer(Waiting::Cascade, roll.CascadeItems);
        else if (TermDecisionDue(record_))
            DecideNextTerm();
        return;
    }
    case Waiting::Cascade:
        ChooseCascade(record_, item);
        // MusteredOut tells a benefit weapon's cascade from one met during a term.
        if (record_.MusteredOut == 1)
            OfferMusteringOut();
        else if (record_.SkillRolls > 0)
            OfferSkillTables();
        else
            DecideNextTerm();
        return;
    case Waiting::Reenlist:
        // Both answers roll: a Yes can be refused, and a No still serves on a 12.
        GoOn(index == 0 ? RollReenlistment(record_, dice_) : RollMandatoryReenlistment(record_, dice_));
        return;
    case Waiting::MusteringOut: {
        if (index == 1) {
            RollCash(record_, dice_);
            OfferMusteringOut();
            return;
        }
        RollBenefit(record_, dice_);
        const std::vector<std::string_view> weapons = TakePendingCascade(record_);
        if (weapons.empty())
            OfferMusteringOut();
        else
            Offer(Waiting::Cascade, weapons);
        return;
    }
    case Waiting::NewCharacter:
    case Waiting::Name:
    case Waiting::Dead:
        return;
    }
}

}  // namespace zenovaris
