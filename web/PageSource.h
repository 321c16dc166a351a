#pragma once

#include <cstdint>
#include <random>

#include "QueuedSource.h"
#include "RandomSource.h"

// The page's random source: the desktop's engine, reseeded at every New Character from the
// browser's cryptographic random numbers (there is no clock worth the name to seed from in a page).
class PageSource final : public RandomSource {
public:
    PageSource() { ReseedFromClock(); }
    // 53 random bits scaled by 2^-53, as the desktop's source: never 1.0.
    double Next() override { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    void ReseedFromClock() override;

private:
    std::mt19937_64 engine_;
};

