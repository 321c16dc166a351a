#pragma once

#include <cstdint>
#include <optional>
#include <random>

#include "RandomSource.h"
#include "StreamSource.h"

namespace zenovaris {

// The program's dice: the standard 64-bit Mersenne twister from a 64-bit seed, or the batch
// program's stream that a replay code names. A source made for a place (the window's clock, the
// page's random numbers) says where a fresh seed comes from.
class EngineSource : public RandomSource {
public:
    // 53 random bits scaled by 2^-53: never 1.0, unlike std::generate_canonical in some libraries.
    double Next() override
    {
        if (stream_) return stream_->Next();
        return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    }
    bool Reseed(const DiceSeed& seed) override;
    std::optional<DiceSeed> LastSeed() const override { return seed_; }

protected:
    // Reseeds the engine from a fresh seed.
    void ReseedEngine(std::uint64_t seed) { Reseed(DiceSeed{DiceSeed::Kind::Engine, seed}); }

private:
    std::mt19937_64 engine_;
    std::optional<StreamSource> stream_;
    std::optional<DiceSeed> seed_;
};

}  // namespace zenovaris
