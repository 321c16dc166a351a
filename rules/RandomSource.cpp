/*
 * Supplies uniform draws from a 64-bit Mersenne Twister that takes its seed from the clock, once
 * on construction and again at each reseed.
 */
#include "RandomSource.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace {

std::uint64_t ClockSeed()
{
    return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

class ClockSource final : public RandomSource {
public:
    ClockSource() { ReseedFromClock(); }
    // 53 random bits scaled by 2^-53: never 1.0, unlike std::generate_canonical in some libraries.
    double Next() override { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    void ReseedFromClock() override
    {
        std::seed_seq seq{ClockSeed()};
        // Seeding replaces the whole engine state, so draws after a reseed do not continue the
        // earlier series.
        engine_.seed(seq);
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace

std::unique_ptr<RandomSource> MakeClockSource()
{
    return std::make_unique<ClockSource>();
}
