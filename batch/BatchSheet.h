#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CharacterRecord.h"
#include "Player.h"

// Plays sheet `number` (1, 2, ...) of a run with this seed: characters from its own dice and
// choice streams until one lives through its career, named `name`. Returns how many died first.
int PlaySheet(std::uint64_t seed, long long number, const PlayerPolicy& policy, std::string name,
              CharacterRecord& record, PlayWatcher* watcher = nullptr);

// Returns the sheet of a finished, named record, built from its skills text as the window builds
// it from the skills box.
std::string SheetOf(const CharacterRecord& record);

// Returns the bytes the window's Save writes for a sheet: the text and one CRLF.
std::string SavedBytes(std::string_view sheetText);

// Returns the file name of sheet `number` among `count`: "character-007.txt", the number padded
// so that the files sort in order.
std::string SheetFileName(long long number, long long count);
