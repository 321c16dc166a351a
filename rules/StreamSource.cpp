#include "StreamSource.h"

namespace zenovaris {

namespace {

// SplitMix64's finaliser: spreads any input over all 64 bits.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

StreamSource::StreamSource(std::uint64_t seed, std::uint64_t sheet, Stream stream)
    : seed_(seed), sheet_(sheet), stream_(stream)
{
    // Seed, sheet and stream each pass through a full mix, so neighbouring sheets and seeds give
    // unrelated streams.
    std::uint64_t z = Mix(Mix(Mix(seed) ^ sheet) ^ static_cast<std::uint64_t>(stream));
    for (std::uint64_t& word : state_) word = z = Mix(z);
}

bool StreamSource::Reseed(const DiceSeed& seed)
{
    if (seed.From != DiceSeed::Kind::BatchStream) return false;
    *this = StreamSource(seed.Seed, seed.Sheet, Stream::Dice);
    for (std::uint64_t i = 0; i < seed.Skipped; ++i) NextBits();
    drawn_ = taken_ = seed.Skipped;
    return true;
}

std::optional<DiceSeed> StreamSource::LastSeed() const
{
    if (stream_ != Stream::Dice) return std::nullopt;
    return DiceSeed{DiceSeed::Kind::BatchStream, seed_, sheet_, taken_};
}

// xoshiro256**: small state, fast, and good enough for dice.
std::uint64_t StreamSource::NextBits()
{
    const std::uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = RotateLeft(state_[3], 45);
    return result;
}

}  // namespace zenovaris
