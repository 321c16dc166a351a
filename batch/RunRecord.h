#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Names.h"
#include "Player.h"

namespace zenovaris {

// What a run of the batch program keeps in its --out folder: which runs wrote there and each sheet
// file they left, with its size and SHA-256, so that a later run replaces or removes only files
// that this program wrote and that nobody has changed since.

inline constexpr const char* kRecordName = ".zenovaris-run";

using Digest = std::array<std::uint8_t, 32>;
Digest Sha256(std::string_view bytes);

// What makes a run's sheets: runs with equal identities write the same files, byte for byte.
struct RunIdentity {
    std::uint64_t Seed = 0;
    long long Count = 0;
    PlayerPolicy Policy;
    std::string Names;  // "numbered", or the SHA-256 of the names list in hexadecimal

    bool operator==(const RunIdentity& other) const;
};

// The names part of an identity.
std::string NamesIdentity(const NameList& names);

enum class RunState {
    Writing,   // at work, or killed: its sheets may be under any of its names, unlisted
    Stopped,   // interrupted or failed: every sheet it wrote is listed
    Finished,  // complete: every sheet it wrote is listed
};

struct RecordedRun {
    RunIdentity Identity;
    RunState State = RunState::Writing;
};

struct RecordedSheet {
    std::string Name;
    long long Size = 0;
    Digest Hash{};
    std::size_t Run = 0;  // index into RunRecord::Runs
};

struct RunRecord {
    std::vector<RecordedRun> Runs;
    std::vector<RecordedSheet> Sheets;  // a name may be listed more than once while a run replaces it

    std::string Text() const;
    // Reads a record's text; nothing when it is not one, or is damaged.
    static std::optional<RunRecord> Parse(std::string_view text);
};

// The record once the run that is its last ends: the sheets it wrote (`own`) named with what they
// hold, in place of whatever the names held before, the `removed` ones gone, and runs no sheet is
// left of forgotten.
RunRecord RecordAfterRun(RunRecord record, std::vector<RecordedSheet> own, const std::vector<std::string>& removed,
                         bool finished);

// Whether `name` is named as a sheet: "character-", digits, ".txt".
bool IsSheetName(std::string_view name);

}  // namespace zenovaris
