/*
 * Scales one draw from [0, 1) and truncates it, so the faces of a die are equally likely.
 */
#include "Dice.h"

namespace zenovaris {

int Dice::RollTwoToTwelve() { return static_cast<int>(source_.Next() * 11) + 2; }
int Dice::RollOneToSix() { return static_cast<int>(source_.Next() * 6) + 1; }
int Dice::RollOneToEleven() { return static_cast<int>(source_.Next() * 11) + 1; }

}  // namespace zenovaris
