/*
 * Rolls up one character from a seed and a sheet number, then gives its sheet text and file name.
 * Both streams take the same two numbers and differ only in the Stream tag; the name goes on after
 * play has ended.
 */
#include "BatchSheet.h"

#include "Career.h"
#include "CharacterSheet.h"

namespace zenovaris {

SheetStreams::SheetStreams(std::uint64_t seed, long long number)
    : Dice(seed, static_cast<std::uint64_t>(number), Stream::Dice),
      Choices(seed, static_cast<std::uint64_t>(number), Stream::Choices)
{
}

int PlaySheet(RandomSource& dice, RandomSource& choices, const PlayerPolicy& policy, std::string name,
              CharacterRecord& record, PlayWatcher* watcher, long long* tooShort)
{
    Player player(dice, choices, policy, watcher);
    const int deaths = player.PlayUntilAlive(record, tooShort);
    NameCharacter(record, std::move(name));
    return deaths;
}

std::string SheetOf(const CharacterRecord& record) { return BuildCharacterSheet(record, record.SkillText); }

std::string SheetFileName(long long number, long long count)
{
    const std::string digits = std::to_string(number);
    const std::size_t width = std::to_string(count).size();
    // Number 7 of 120 has one digit against three, so two zeros go in front. The comparison keeps
    // the unsigned subtraction from wrapping.
    return "character-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits + ".txt";
}

}  // namespace zenovaris
