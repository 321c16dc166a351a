#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CharacterRecord.h"
#include "Player.h"
#include "SavedBytes.h"
#include "StreamSource.h"

namespace zenovaris {

// The dice and choice streams of sheet `number` (1, 2, ...) of a run with this seed.
struct SheetStreams {
    SheetStreams(std::uint64_t seed, long long number);
    StreamSource Dice;
    StreamSource Choices;
};

// Plays characters from these streams until one lives through its career (and serves the
// policy's MinTerms), and names it `name`. Returns how many died first, and adds to `tooShort`
// those who lived but served fewer terms.
int PlaySheet(RandomSource& dice, RandomSource& choices, const PlayerPolicy& policy, std::string name,
              CharacterRecord& record, PlayWatcher* watcher = nullptr, long long* tooShort = nullptr);

// Returns the sheet of a finished, named record, built from its skills text as the window builds
// it from the skills box.
std::string SheetOf(const CharacterRecord& record);


// Returns the file name of sheet `number` among `count`: "character-007.txt", the number padded
// so that the files sort in order.
std::string SheetFileName(long long number, long long count);

}  // namespace zenovaris
