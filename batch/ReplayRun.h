#pragma once

#include <cstdio>

#include "Names.h"
#include "Options.h"

namespace zenovaris {

// Makes the one character that options.Replay names: its sheet on `out`, or its JSON line, PDF
// or card where the options say. A code that cannot be played is told on `err` in one line, with
// exit status 2. Returns the exit status.
int RunReplay(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err);

}  // namespace zenovaris
