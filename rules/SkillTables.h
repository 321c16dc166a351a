#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CharacterRecord.h"
#include "Dice.h"
#include "SkillCatalogue.h"

namespace zenovaris {

inline constexpr std::string_view kPersonalDevelopment = "Personal Development";
inline constexpr std::string_view kServiceSkills = "Service Skills";
inline constexpr std::string_view kAdvancedEducation = "Advanced Education";
inline constexpr std::string_view kAdvancedEducation8 = "Advanced Education(8+)";
// The four tables in list order: the log numbers a table by its place here.
inline constexpr std::string_view kSkillTables[] = {kPersonalDevelopment, kServiceSkills, kAdvancedEducation,
                                                    kAdvancedEducation8};

enum class EffectKind { Characteristic, Skill, BladeCascade, GunCascade, VehicleCascade };

struct Effect {
    EffectKind Kind;
    std::string_view Target;  // the skill's name (label without hyphen); "" for other kinds
    int Amount;               // change of a characteristic; 1 for a skill
    Characteristic Of = Characteristic::Strength;  // the characteristic changed, for that kind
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

// What one roll on a skill table did.
struct SkillRoll {
    bool Rolled = false;          // false when no skill roll was left: nothing changed
    bool OnProfileTable = false;  // rolled on Personal Development, the table of the profile
    std::vector<std::string_view> CascadeItems;  // the cascade to choose from; empty when none
};

// Spends one skill roll on `table`: rolls one die, applies the service's cell and takes any
// pending cascade. While a cascade waits, CascadeOpen is 1 and Roll keeps the die; otherwise Roll
// ends at 0. SkillText is rebuilt. Does nothing when no skill roll is left.
SkillRoll RollOnSkillTable(CharacterRecord& record, Dice& dice, std::string_view table);

// Takes the choice of a waiting cascade: raises the item's skill (an unknown item raises
// nothing), closes the cascade and rebuilds SkillText. The choice costs no skill roll. A weapon
// chosen while mustering out is a benefit and joins BenefitWeapons. Returns whether an item matched.
bool ChooseCascade(CharacterRecord& record, std::string_view item);

}  // namespace zenovaris
