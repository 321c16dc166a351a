#pragma once

#include "RandomSource.h"

namespace zenovaris {

// The three dice of the rules. Each roll consumes exactly one draw.
class Dice {
public:
    explicit Dice(RandomSource& source) : source_(source) {}
    // One flat draw over 2..12, not two dice: 2 and 12 are as likely as 7.
    int RollTwoToTwelve();
    int RollOneToSix();
    // 1..11, not 2..12: the aging-crisis roll.
    int RollOneToEleven();

private:
    RandomSource& source_;
};

}  // namespace zenovaris
