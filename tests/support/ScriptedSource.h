#pragma once

#include <cstdint>
#include <random>

#include "QueuedSource.h"
#include "RandomSource.h"

namespace zenovaris {

// Queued draws asked for by the value a roll must give, so any table row can be reached on purpose.
class ScriptedSource final : public QueuedSource {
public:
    // Queues the draw that makes RollTwoToTwelve give `value` (2..12).
    ScriptedSource& TwoToTwelve(int value) { return Queue((value - 2 + 0.5) / 11.0); }
    // Queues the draw that makes RollOneToSix give `value` (1..6).
    ScriptedSource& OneToSix(int value) { return Queue((value - 1 + 0.5) / 6.0); }
    // Queues the draw that makes RollOneToEleven give `value` (1..11).
    ScriptedSource& OneToEleven(int value) { return Queue((value - 1 + 0.5) / 11.0); }
    ScriptedSource& Queue(double draw)
    {
        QueuedSource::Queue(draw);
        return *this;
    }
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

}  // namespace zenovaris
