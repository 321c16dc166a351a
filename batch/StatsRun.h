#pragma once

#include <cstdio>

#include "Options.h"

namespace zenovaris {

// Plays the careers the options ask for, counts them, and prints the tables on `out` (and as
// CSV, and the chart, when asked). Tells the seed (when it came from the clock), progress (when
// `err` is a terminal) and any failure on `err`. Returns the exit status.
int RunStats(const BatchOptions& options, std::FILE* out, std::FILE* err);

}  // namespace zenovaris
