#pragma once

#include "CareerStats.h"
#include "Paper.h"

namespace zenovaris {

// The survival chart in words and numbers, as the drawing module draws it: title, axes, one
// line per service with the careers it counts.
LineChart ChartPictureOf(const SurvivalChart& chart);

}  // namespace zenovaris
