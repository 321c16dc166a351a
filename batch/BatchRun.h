#pragma once

#include <cstdio>

#include "Names.h"
#include "Options.h"
#include "RunSupport.h"

namespace zenovaris {

// Makes the sheets the options ask for and writes them to their files, the PDF or `out`. Tells
// the seed (when it came from the clock), progress (when `err` is a terminal), the summary and
// any failure on `err`. Returns the exit status.
int RunBatch(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err);

}  // namespace zenovaris
