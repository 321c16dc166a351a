#pragma once

#include <cstdio>

#include "Names.h"
#include "Options.h"

// Makes the sheets the options ask for and writes them to their files, the PDF or `out`. Tells
// the seed (when it came from the clock), progress (when `err` is a terminal), the summary and
// any failure on `err`. Returns the exit status.
int RunBatch(const BatchOptions& options, const NameList& names, std::FILE* out, std::FILE* err);

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitWriteFailed = 1;
inline constexpr int kExitBadInput = 2;
inline constexpr int kExitInterrupted = 130;
