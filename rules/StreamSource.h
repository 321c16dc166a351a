#pragma once

#include <cstdint>

#include "RandomSource.h"

namespace zenovaris {

// What a stream is read for: the dice of the rules, or the choices the player makes.
enum class Stream : std::uint64_t { Dice = 1, Choices = 2 };

// One repeatable stream of draws. Sheet k of a run with seed S reads only the streams (S, k,
// Dice) and (S, k, Choices), so it comes out the same whoever plays it and however many jobs
// share the run, and the first sheets of a run do not depend on its count.
class StreamSource final : public RandomSource {
public:
    StreamSource(std::uint64_t seed, std::uint64_t sheet, Stream stream);

    // 53 random bits scaled by 2^-53: uniform on [0, 1), never 1.0.
    double Next() override
    {
        ++drawn_;
        return static_cast<double>(NextBits() >> 11) * 0x1.0p-53;
    }
    // A seeded run stays repeatable: New Character does not reseed it, and takes the stream where
    // it stands. A character played after one who died draws on from there.
    void ReseedFromClock() override { taken_ = drawn_; }
    // Takes a place in a dice stream: the stream of its run and sheet, past the draws it skips.
    bool Reseed(const DiceSeed& seed) override;
    // The dice stream's place at the last New Character; nothing for a stream of choices.
    std::optional<DiceSeed> LastSeed() const override;

private:
    std::uint64_t NextBits();

    std::uint64_t state_[4];
    std::uint64_t seed_, sheet_;
    Stream stream_;
    std::uint64_t drawn_ = 0, taken_ = 0;
};

}  // namespace zenovaris
