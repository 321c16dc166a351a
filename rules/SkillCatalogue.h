#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "CharacterRecord.h"

namespace zenovaris {

enum class SkillGroup { Basic, Weapons, Transport };

struct SkillEntry {
    int Index;                     // 1..53, the order of every skill listing
    SkillGroup Group;
    std::string_view Label;        // printed before the level, e.g. "Large watercraft-"
    std::string_view CascadeItem;  // the item that stands for it in a cascade list; "" if none
};

// The 53 skills in catalogue order; SkillCatalogue[i - 1] has Index i.
extern const std::array<SkillEntry, kSkillCount> SkillCatalogue;

// Returns the catalogue index of the skill named by its label without the hyphen
// ("Gunnery", "Jack Of All Trades", "Large watercraft"), or 0 if there is none.
int SkillIndex(std::string_view name);

// Raises a skill by one level and sets its group's heading flag in the same step.
void RaiseSkill(CharacterRecord& record, int index);

enum class CascadeList { Blade, Gun, Vehicle };

// Returns the items of a cascade list in the order they are offered.
std::span<const std::string_view> CascadeItems(CascadeList list);

// Returns the skills text for the record's levels and heading flags: headings by flag, skill
// lines by level, CRLF after every line.
std::string BuildSkillText(const CharacterRecord& record);

// Rebuilds record.SkillText from scratch.
void RebuildSkillText(CharacterRecord& record);

}  // namespace zenovaris
