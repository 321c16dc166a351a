#include "Spoken.h"

#include <algorithm>
#include <utility>

#include "Benefits.h"
#include "Dice.h"
#include "QueuedSource.h"
#include "SkillCatalogue.h"

namespace {

void Say(std::string& line, std::string_view sentence)
{
    if (sentence.empty()) return;
    if (!line.empty()) line += ' ';
    line += sentence;
}

std::string Concat(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

// "Strength raised to 9." for each characteristic that changed, in profile order.
void SayCharacteristics(std::string& line, const CharacterRecord& before, const CharacterRecord& after,
                        std::string_view prefix = {})
{
    for (Characteristic characteristic : kCharacteristics) {
        const int was = ValueOf(before, characteristic);
        const int now = ValueOf(after, characteristic);
        if (was == now) continue;
        Say(line, Concat({prefix, NameOf(characteristic), now > was ? " raised to " : " lowered to ",
                          std::to_string(now), "."}));
    }
}

// "Pilot-1 gained." for each skill whose level rose, in catalogue order, spelt as the skills box
// spells it.
void SaySkills(std::string& line, const CharacterRecord& before, const CharacterRecord& after)
{
    for (const SkillEntry& entry : SkillCatalogue) {
        const int now = after.SkillLevel[static_cast<std::size_t>(entry.Index - 1)];
        if (now > before.SkillLevel[static_cast<std::size_t>(entry.Index - 1)])
            Say(line, Concat({entry.Label, std::to_string(now), " gained."}));
    }
}

// The cascade list just opened, in a word: its items are the user's next choice, and the list
// that holds them takes the focus.
void SayCascade(std::string& line, const std::vector<std::string>& offered)
{
    if (offered.empty()) return;
    constexpr std::pair<CascadeList, std::string_view> kWords[] = {
        {CascadeList::Blade, "a blade"}, {CascadeList::Gun, "a gun"}, {CascadeList::Vehicle, "a vehicle"}};
    std::string_view word = "one";
    for (const auto& [list, name] : kWords) {
        const auto items = CascadeItems(list);
        if (std::find(items.begin(), items.end(), offered.front()) != items.end()) word = name;
    }
    Say(line, Concat({"Choose ", word, " in the Cascade Skills Table."}));
}

// What a term or the end of a career changed: the figures under Other Info and the service, then
// the profile (aging), the skills a service or a rank gives, and the retirement pay.
void SayCareer(std::string& line, const ActionFacts& facts)
{
    const CharacterRecord& before = facts.Before;
    const CharacterRecord& after = facts.After;
    if (after.Service != before.Service) Say(line, Concat({"Service: ", after.Service, "."}));
    if (after.Terms != before.Terms) Say(line, Concat({"Terms: ", std::to_string(after.Terms), "."}));
    if (after.Age != before.Age) Say(line, Concat({"Age: ", std::to_string(after.Age), " years."}));
    if (after.Rank != before.Rank) Say(line, Concat({"Rank: ", after.Rank, "."}));
    SayCharacteristics(line, before, after);
    SaySkills(line, before, after);
    // The sheet shows a pension from 4000 credits on; so does this line.
    if (after.RetirementPay != before.RetirementPay && after.RetirementPay > 3999)
        Say(line, Concat({"Retirement pay: ", std::to_string(after.RetirementPay), " credits a year."}));
    SayCascade(line, facts.CascadeOffered);
}

// What the benefits table gave for the roll: the roll is made again on a copy of the record that
// holds none of the table's benefits yet, so a passage or a membership rolled a second time, which
// changes nothing in the record, is still told.
void SayBenefit(std::string& line, const ActionFacts& facts)
{
    CharacterRecord given = facts.Before;
    given.Passage = given.AidSociety = given.ScoutShip = given.FreeTrader = 0;
    given.BenefitRolls = std::max(given.BenefitRolls, 1);
    const CharacterRecord held = given;
    QueuedSource die;
    die.Queue((facts.BenefitRoll - BenefitsModifier(facts.Before) - 1 + 0.5) / 6.0);
    Dice dice(die);
    RollBenefit(given, dice);

    constexpr std::string_view kPassages[] = {"Low Passage", "Middle Passage", "High Passage"};
    std::string benefit;
    if (given.Passage >= 1 && given.Passage <= 3) Say(benefit, Concat({"Benefit: ", kPassages[given.Passage - 1], "."}));
    SayCharacteristics(benefit, held, given, "Benefit: ");
    if (given.WeaponBenefit != kNoCascade) Say(benefit, "Benefit: a weapon.");
    if (given.AidSociety != 0) Say(benefit, "Benefit: Aid Society membership.");
    if (given.ScoutShip != 0) Say(benefit, "Benefit: a Scout Starship (type S).");
    if (given.FreeTrader != 0) Say(benefit, "Benefit: a Free Trader Starship (type A).");
    Say(line, benefit.empty() ? std::string("Benefit: nothing.") : benefit);
    SayCascade(line, facts.CascadeOffered);
}

}  // namespace

std::string ResultLine(const ActionFacts& facts)
{
    const CharacterRecord& after = facts.After;
    std::string line;
    switch (facts.Kind) {
    case ActionKind::None:
        break;
    case ActionKind::NewCharacter: {
        std::string profile;
        for (Characteristic characteristic : kCharacteristics) {
            if (!profile.empty()) profile += ", ";
            profile += Concat({NameOf(characteristic), " ", std::to_string(ValueOf(after, characteristic))});
        }
        Say(line, "New character: " + profile + ".");
        break;
    }
    case ActionKind::Service:
    case ActionKind::SkillTable:
    case ActionKind::Cascade:
    case ActionKind::Reenlistment:
        SayCareer(line, facts);
        break;
    case ActionKind::Benefit:
        SayBenefit(line, facts);
        break;
    case ActionKind::Cash: {
        const int gained = after.Cash - facts.Before.Cash;
        if (gained <= 0) break;
        Say(line, Concat({"Cash: ", std::to_string(gained), " credits"}));
        if (facts.Before.Cash > 0) line += Concat({", ", std::to_string(after.Cash), " credits in all"});
        line += '.';
        break;
    }
    case ActionKind::View:
        Say(line, facts.SheetShown ? "The character sheet is shown." : "The name box is empty.");
        break;
    case ActionKind::Print:
        Say(line, "Printing the sheet.");
        break;
    case ActionKind::Saved:
        Say(line, "The sheet is saved.");
        break;
    case ActionKind::Printed:
        Say(line, "The sheet is sent to the printer.");
        break;
    }
    return line;
}

std::string SpokenText(std::string_view result, const std::vector<std::string>& promptLines)
{
    std::string text(result);
    for (const std::string& prompt : promptLines) Say(text, prompt);
    return text;
}
