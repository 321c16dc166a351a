#pragma once

#include "CharacterRecord.h"
#include "Dice.h"

// Returns 1 when the service and rank earn the benefits modifier, else 0.
int BenefitsModifier(const CharacterRecord& record);

// Returns 1 when Gambling is held, else 0.
int CashModifier(const CharacterRecord& record);

// Spends one mustering-out roll on the benefits table: Roll := die + modifier, then the cell of
// the service and roll is applied (a weapon row sets WeaponBenefit). Roll keeps its value.
void RollBenefit(CharacterRecord& record, Dice& dice);

// Spends one mustering-out roll and one cash roll on the cash table, if a cash roll is left.
// Returns whether a roll was made. Roll keeps its value.
bool RollCash(CharacterRecord& record, Dice& dice);
