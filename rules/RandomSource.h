#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace zenovaris {

// The seed a character's dice are drawn from, as a replay code names it: a seed of the program's
// engine (taken from the clock in the window, from the browser's random numbers in the page), or
// a place in one of the batch program's streams.
struct DiceSeed {
    enum class Kind : std::uint8_t { Engine, BatchStream };
    Kind From = Kind::Engine;
    std::uint64_t Seed = 0;     // the engine's seed, or the batch run's seed
    std::uint64_t Sheet = 0;    // BatchStream: the sheet's number in the run
    std::uint64_t Skipped = 0;  // BatchStream: the draws the characters before it on that sheet took

    friend bool operator==(const DiceSeed&, const DiceSeed&) = default;
};

// The one place chance enters the program.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Returns a draw uniform on [0, 1).
    virtual double Next() = 0;
    // Reseeds from the system clock (or what stands for it): New Character's reseed.
    virtual void ReseedFromClock() = 0;
    // Reseeds from the seed a replay code names, in New Character's place. Returns false when
    // this source cannot draw from it.
    virtual bool Reseed(const DiceSeed& /*seed*/) { return false; }
    // Returns the seed of the last reseed, or nothing when no replay code can name the draws.
    virtual std::optional<DiceSeed> LastSeed() const { return std::nullopt; }
};

// Returns the program's source: its engine, seeded from the clock, never from a fixed value, and
// able to draw from any seed a replay code names.
std::unique_ptr<RandomSource> MakeClockSource();

}  // namespace zenovaris
