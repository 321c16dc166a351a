/*
 * Switches a source between its own engine and a batch stream, remembers the last seed given, and
 * builds the source that seeds itself from the clock.
 */
#include "RandomSource.h"

#include <chrono>
#include <cstdint>

#include "EngineSource.h"

namespace zenovaris {

bool EngineSource::Reseed(const DiceSeed& seed)
{
    if (seed.From == DiceSeed::Kind::BatchStream) {
        stream_.emplace(seed.Seed, seed.Sheet, Stream::Dice);
        // The constructor gets only the run's seed and the sheet; this call passes the whole seed,
        // Skipped included.
        stream_->Reseed(seed);
    } else {
        // Next() prefers a stream while one exists, so it has to go first.
        stream_.reset();
        // Both halves of the seed count: a seed sequence takes 32 bits from each value.
        std::seed_seq sequence{static_cast<std::uint32_t>(seed.Seed), static_cast<std::uint32_t>(seed.Seed >> 32)};
        engine_.seed(sequence);
    }
    seed_ = seed;
    return true;
}

namespace {

std::uint64_t ClockSeed()
{
    return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

class ClockSource final : public EngineSource {
public:
    ClockSource() { ReseedFromClock(); }
    void ReseedFromClock() override { ReseedEngine(ClockSeed()); }
};

}  // namespace

std::unique_ptr<RandomSource> MakeClockSource()
{
    return std::make_unique<ClockSource>();
}

}  // namespace zenovaris
