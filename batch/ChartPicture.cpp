#include "ChartPicture.h"

#include <algorithm>

namespace zenovaris {

namespace {

// The last term worth a place on the axis: where the longest line has fallen below half a
// percent, and never fewer than the seven terms before the retirement roll.
int LastTerm(const SurvivalChart& chart)
{
    int last = 7;
    for (const SurvivalLine& line : chart.Lines)
        for (int term = 0; term < static_cast<int>(line.AliveAfter.size()); ++term)
            if (line.AliveAfter[static_cast<std::size_t>(term)] >= 0.005) last = std::max(last, term + 1);
    return std::min(last, 20);
}

}  // namespace

LineChart ChartPictureOf(const SurvivalChart& chart)
{
    LineChart picture;
    picture.Title = "Alive and still serving after each term";
    picture.Subtitle = std::to_string(chart.Careers) + " careers, " + chart.Policy +
                       "; each line counts the careers that ended in that service";
    picture.XTitle = "terms served";
    picture.YTitle = "share alive and serving";
    picture.LastStep = LastTerm(chart);
    for (const SurvivalLine& line : chart.Lines)
        picture.Lines.push_back({line.Service, std::to_string(line.Careers) + " careers", line.AliveAfter});
    return picture;
}

}  // namespace zenovaris
