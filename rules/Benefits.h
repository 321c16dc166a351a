#pragma once

#include <string_view>

#include "CharacterRecord.h"
#include "Dice.h"

namespace zenovaris {

// Returns 1 when the service and rank earn the benefits modifier, else 0.
int BenefitsModifier(const CharacterRecord& record);

// Returns 1 when Gambling is held, else 0.
int CashModifier(const CharacterRecord& record);

// The two mustering-out choices, as the log numbers them.
inline constexpr int kChoseBenefits = 0;
inline constexpr int kChoseCash = 1;

// What a cell of the benefits table gives.
enum class BenefitKind { Nothing, Passage, Characteristic, Weapon, AidSociety, ScoutShip, FreeTrader };
struct BenefitResult {
    BenefitKind Kind = BenefitKind::Nothing;
    int Value = 0;  // the passage, the change of the characteristic, or the cascade (kBladeCascade, kGunCascade)
    Characteristic Of = Characteristic::Strength;
};

// Returns the cell of the benefits table for a service and a modified roll.
BenefitResult BenefitFor(std::string_view service, int roll);

// Spends one mustering-out roll on the benefits table: Roll := die + modifier, then the cell of
// the service and roll is applied (a weapon row sets WeaponBenefit). Roll keeps its value.
void RollBenefit(CharacterRecord& record, Dice& dice);

// Spends one mustering-out roll and one cash roll on the cash table, if a cash roll is left.
// Returns whether a roll was made. Roll keeps its value.
bool RollCash(CharacterRecord& record, Dice& dice);

}  // namespace zenovaris
