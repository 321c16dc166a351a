#pragma once

#include <cstdint>
#include <deque>
#include <random>

#include "RandomSource.h"

// A random source that returns the draws a test queues, so any table row can be reached on
// purpose. Running dry is a test fault: it is counted, and the draw returned is 0.
class ScriptedSource final : public RandomSource {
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

    // Queues the draw that makes RollTwoToTwelve give `value` (2..12).
    ScriptedSource& TwoToTwelve(int value) { return Queue((value - 2 + 0.5) / 11.0); }
    // Queues the draw that makes RollOneToSix give `value` (1..6).
    ScriptedSource& OneToSix(int value) { return Queue((value - 1 + 0.5) / 6.0); }
    // Queues the draw that makes RollOneToEleven give `value` (1..11).
    ScriptedSource& OneToEleven(int value) { return Queue((value - 1 + 0.5) / 11.0); }
    ScriptedSource& Queue(double draw)
    {
        draws_.push_back(draw);
        return *this;
    }

    int Pending() const { return static_cast<int>(draws_.size()); }
    int Overruns() const { return overruns_; }
    int Reseeds() const { return reseeds_; }

private:
    std::deque<double> draws_;
    int overruns_ = 0;
    int reseeds_ = 0;
};

// Dice that are random but replayable from a seed: a clock seed would make a failing run
// impossible to replay, so reseeding does nothing.
class SeededSource final : public RandomSource {
public:
    explicit SeededSource(std::uint64_t seed) : engine_(seed) {}
    double Next() override { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    void ReseedFromClock() override {}

private:
    std::mt19937_64 engine_;
};
