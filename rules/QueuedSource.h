#pragma once

#include <deque>

#include "RandomSource.h"

namespace zenovaris {

// A random source that returns the draws queued in it, so a test can reach any table row on
// purpose, natively or in the page. Running dry is a test fault: it is counted, and the draw
// returned is 0.
class QueuedSource : public RandomSource {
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

}  // namespace zenovaris
