#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"
#include "SkillCatalogue.h"

inline constexpr std::string_view kPersonalDevelopment = "Personal Development";
inline constexpr std::string_view kServiceSkills = "Service Skills";
inline constexpr std::string_view kAdvancedEducation = "Advanced Education";
inline constexpr std::string_view kAdvancedEducation8 = "Advanced Education(8+)";

enum class EffectKind { Characteristic, Skill, BladeCascade, GunCascade, VehicleCascade };

struct Effect {
    EffectKind Kind;
    std::string_view Target;  // characteristic name or skill name (label without hyphen)
    int Amount;               // change of a characteristic; 1 for a skill
};

// Returns the cell of a skill table for a service and a die 1..6, if the table has one.
std::optional<Effect> LookUpSkillTable(std::string_view table, std::string_view service, int die);

// Applies one effect to the record: a characteristic change, a skill gain with its heading flag,
// or a pending cascade (assigned, not added).
void ApplyEffect(CharacterRecord& record, const Effect& effect);

// Returns the skill table names offered for this Education, in list order.
std::vector<std::string_view> OfferedSkillTables(int education);

// Takes the pending cascade, if any: returns the items to offer (empty when none is pending),
// clears WeaponBenefit and VehicleCascade and sets CascadeOpen when something was pending.
std::vector<std::string_view> TakePendingCascade(CharacterRecord& record);

// Raises the skill a cascade item stands for, with its heading flag; an unknown item raises
// nothing. Returns whether an item matched.
bool ChooseCascadeItem(CharacterRecord& record, std::string_view item);
