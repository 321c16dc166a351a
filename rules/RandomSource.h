#pragma once

#include <memory>

// The one place chance enters the program.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Returns a draw uniform on [0, 1).
    virtual double Next() = 0;
    // Reseeds from the system clock.
    virtual void ReseedFromClock() = 0;
};

// Returns the program's source: a standard engine seeded from the clock, never from a fixed value.
std::unique_ptr<RandomSource> MakeClockSource();
