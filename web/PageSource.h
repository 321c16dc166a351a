#pragma once

#include <cstdint>
#include <deque>
#include <random>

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

// Draws a test queues from the page, so a career in the browser can be played with the same dice
// as a native one. Only the test build of the module has it.
class QueuedSource final : public RandomSource {
public:
    double Next() override
    {
        if (draws_.empty()) {
            ++overruns_;
            return 0.0;
        }
        const double draw = draws_.front();
        draws_.pop_front();
        return draw;
    }
    void ReseedFromClock() override { ++reseeds_; }
    void Queue(double draw) { draws_.push_back(draw); }
    int Pending() const { return static_cast<int>(draws_.size()); }
    int Overruns() const { return overruns_; }
    int Reseeds() const { return reseeds_; }

private:
    std::deque<double> draws_;
    int overruns_ = 0;
    int reseeds_ = 0;
};
