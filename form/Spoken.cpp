#include "Spoken.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "Benefits.h"
#include "SkillCatalogue.h"

namespace zenovaris {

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

// What the benefits table gave for the roll, from its cell: a passage or a membership rolled a
// second time changes nothing in the record, and is told all the same.
void SayBenefit(std::string& line, const ActionFacts& facts)
{
    const BenefitResult benefit = BenefitFor(facts.Before.Service, facts.BenefitRoll);
    constexpr std::string_view kPassages[] = {"Low Passage", "Middle Passage", "High Passage"};
    switch (benefit.Kind) {
    case BenefitKind::Nothing:
        Say(line, "Benefit: nothing.");
        break;
    case BenefitKind::Passage:
        Say(line, benefit.Value >= 1 && benefit.Value <= 3 ? Concat({"Benefit: ", kPassages[benefit.Value - 1], "."})
                                                           : std::string("Benefit: a passage."));
        break;
    case BenefitKind::Characteristic:
        Say(line, Concat({"Benefit: ", NameOf(benefit.Of), benefit.Value > 0 ? " raised to " : " lowered to ",
                          std::to_string(ValueOf(facts.After, benefit.Of)), "."}));
        break;
    case BenefitKind::Weapon:
        Say(line, "Benefit: a weapon.");
        break;
    case BenefitKind::AidSociety:
        Say(line, "Benefit: Aid Society membership.");
        break;
    case BenefitKind::ScoutShip:
        Say(line, "Benefit: a Scout Starship (type S).");
        break;
    case BenefitKind::FreeTrader:
        Say(line, "Benefit: a Free Trader Starship (type A).");
        break;
    }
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

}  // namespace zenovaris
