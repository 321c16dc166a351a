/*
 * Turns a finished record into the labelled lines of a card. Rank and pension lines appear only
 * when there is something to tell, while skills and benefits say "none" when empty, so those lines
 * are present on each card.
 */
#include "CardText.h"

#include "CharacterJson.h"
#include "SkillCatalogue.h"

namespace zenovaris {

namespace {

// "a, b and c"
std::string Listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The joiner goes in front of an item: " and " before the last, ", " before the others.
        // Two items give "a and b"; a single item gets no joiner.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

Card CardOf(const CharacterRecord& record, std::string_view replayCode)
{
    Card card;
    card.Name = record.CharacterName;
    if (!record.Title.empty()) card.Name += " (" + record.Title + ")";
    card.Profile = ProfileCode(record);
    card.Lines.push_back({"Service", record.Service});
    card.Lines.push_back({"Terms", std::to_string(record.Terms)});
    if (record.Rank != "None") card.Lines.push_back({"Rank", record.Rank});
    card.Lines.push_back({"Age", std::to_string(record.Age) + " years"});

    // The skills as the sheet lists them, in catalogue order, on one paragraph.
    std::string skills;
    for (const SkillEntry& entry : SkillCatalogue) {
        // Entry indexes count from 1 and the level array from 0, so entry 1 reads slot 0.
        const int level = record.SkillLevel[static_cast<std::size_t>(entry.Index - 1)];
        if (level <= 0) continue;
        if (!skills.empty()) skills += ", ";
        // The label already ends in the hyphen, so the level follows it directly.
        skills += std::string(entry.Label) + std::to_string(level);
    }
    card.Lines.push_back({"Skills", skills.empty() ? "none" : skills, 9});

    std::vector<std::string> benefits;
    if (record.AidSociety == 1) benefits.push_back("Aid Society membership");
    if (record.ScoutShip == 1) benefits.push_back("Scout Starship (type S)");
    if (record.FreeTrader == 1) benefits.push_back("Free Trader Starship (type A)");
    if (record.Passage > 0) benefits.push_back("passage " + std::to_string(record.Passage));
    // Weapons are skill indexes, again from 1. One outside 1 to kSkillCount is skipped rather than
    // read past the catalogue, and a weapon received twice is listed twice.
    for (int index : record.BenefitWeapons)
        if (index >= 1 && index <= kSkillCount)
            benefits.push_back(std::string(SkillCatalogue[static_cast<std::size_t>(index - 1)].CascadeItem));
    card.Lines.push_back({"Benefits", benefits.empty() ? "none" : Listed(benefits), 3});
    card.Lines.push_back({"Cash", std::to_string(record.Cash) + " credits"});
    if (record.RetirementPay > 3999) card.Lines.push_back({"Pension", std::to_string(record.RetirementPay) + " credits/year"});

    card.Code = std::string(replayCode);
    card.CodeNote = "Replay code: zenovaris-batch --replay rebuilds this career, die for die. "
                    "The name is not in it, nor anything typed in.";
    return card;
}

}  // namespace zenovaris
